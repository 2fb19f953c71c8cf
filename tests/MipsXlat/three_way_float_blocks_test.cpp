// Random straight-line blocks drawn from the float rows of the operation tables (arithmetic,
// compares read back through bc1t/bc1f, conversions, moves, float loads and stores, the control
// register), run three ways in both float register modes: o32 with FR=0 under qemu-mips, n32 with
// FR=1 under qemu-mipsn32 on an R4000-family model. General and float registers and the block's
// memory are compared after every block. The maker follows every value on the host, so it keeps
// clear of what three_way_tables.cpp accepts as a difference, naming the rule at each place.

#include "block_runner.hpp"
#include "c_program_writer.hpp"
#include "three_way.hpp"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <random>

namespace three_way_float_blocks_test {

using namespace mipsxlat_test;
using namespace mipsxlat_test::blocks;

constexpr int kBlocks = 40;
constexpr int kLength = 24;
constexpr int kHostModes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};

float as_float(uint32_t u) { float f; std::memcpy(&f, &u, 4); return f; }
double as_double(uint64_t u) { double d; std::memcpy(&d, &u, 8); return d; }
uint32_t bits_of(float f) { uint32_t u; std::memcpy(&u, &f, 4); return u; }
uint64_t bits_of(double d) { uint64_t u; std::memcpy(&u, &d, 8); return u; }

// Host arithmetic in the guest's rounding mode, done at run time.
template <typename T>
T host_arith(int op, T a, T b, int mode) {
    std::fesetround(kHostModes[mode]);
    volatile T x = a, y = b;
    volatile T r;
    switch (op) {
    case 0: r = x + y; break;
    case 1: r = x - y; break;
    case 2: r = x * y; break;
    case 3: r = x / y; break;
    default: r = std::sqrt(static_cast<T>(x)); break;
    }
    const T out = r;
    std::fesetround(FE_TONEAREST);
    return out;
}

template <typename To, typename From>
To host_convert(From v, int mode) {
    std::fesetround(kHostModes[mode]);
    volatile From x = v;
    volatile To r = static_cast<To>(x);
    const To out = r;
    std::fesetround(FE_TONEAREST);
    return out;
}

double host_rint(double v, int mode) {
    std::fesetround(kHostModes[mode]);
    volatile double x = v;
    volatile double r = std::nearbyint(static_cast<double>(x));
    const double out = r;
    std::fesetround(FE_TONEAREST);
    return out;
}

class FloatBlockMaker {
public:
    FloatBlockMaker(bool n32, uint32_t seed) : n32_(n32), random_(seed) {}

    Block make() {
        Block b;
        for (int r = 1; r < 32; ++r) {
            b.regs[r] = n32_ ? random_() : sext32(random_());
        }
        b.regs[kBaseReg] = 0;
        for (int n = 0; n < 32; ++n) {
            if (!n32_ && n % 2 == 1) continue; // FR=0: the odd fields are not registers
            b.fields[n] = random_() % 2 ? bits_of(pick_double())
                                        : (uint64_t(bits_of(pick_single())) << 32) | bits_of(pick_single());
        }
        for (auto& byte : b.mem) byte = static_cast<uint8_t>(random_());
        for (int k = 0; k < 8; ++k) { // some float values in memory too
            const uint64_t v = bits_of(pick_double());
            const int at = 8 * static_cast<int>(random_() % (kMemSize / 8));
            for (int i = 0; i < 8; ++i) b.mem[at + i] = static_cast<uint8_t>(v >> (56 - 8 * i));
        }
        regs_ = b.regs;
        fields_ = b.fields;
        mem_ = b.mem;
        mode_ = 0;
        lines_.clear();
        instructions_ = 0;
        while (instructions_ < kLength) one();
        b.lines = lines_;
        return b;
    }

private:
    float pick_single() {
        static const float pool[] = {0.0f, -0.0f, 1.0f, -1.0f, 2.5f, -2.5f, 0.5f, 3.0f, 1e30f, -1e-30f,
                                     1.5e-40f, INFINITY, 2147483520.0f, 16777217.0f, 0.1f, -7.75f};
        if (random_() % 2) return pool[random_() % std::size(pool)];
        return static_cast<float>(static_cast<int32_t>(random_() % 2000001) - 1000000) / 64.0f;
    }
    double pick_double() {
        static const double pool[] = {0.0, -0.0, 1.0, -1.0, 2.5, -3.5, 0.5, 1e300, -1e-300, 4.9e-324,
                                      -INFINITY, 2147483647.0, 9007199254740993.0, 0.1, 1e20, 123456.125};
        if (random_() % 2) return pool[random_() % std::size(pool)];
        return static_cast<double>(static_cast<int64_t>(random_() % 20000001) - 10000000) / 1024.0;
    }

    static std::string reg(int r) { return "$" + std::to_string(r); }
    static std::string freg(int n) { return "$f" + std::to_string(n); }
    void emit(const std::string& line) {
        lines_.push_back(line);
        if (line.back() != ':') ++instructions_;
    }
    // A general register the block may write: not $0, not the base.
    int gpr_dest() {
        for (;;) {
            const int r = 1 + static_cast<int>(random_() % 31);
            if (r != kBaseReg) return r;
        }
    }
    // A general register the block may read: not the base, whose value differs between the runs.
    int gpr_any() {
        for (;;) {
            const int r = static_cast<int>(random_() % 32);
            if (r != kBaseReg) return r;
        }
    }
    int any_fpr() { return static_cast<int>(random_() % 32); }
    // Operands of arithmetic, compares and conversions: with FR=0 the C form stops on odd ones.
    int arith_fpr() { return n32_ ? any_fpr() : 2 * static_cast<int>(random_() % 16); }

    uint32_t get_s(int n) const {
        return n32_ || n % 2 == 0 ? static_cast<uint32_t>(fields_[n]) : static_cast<uint32_t>(fields_[n - 1] >> 32);
    }
    void set_s(int n, uint32_t v) {
        if (n32_ || n % 2 == 0) fields_[n] = (fields_[n] & 0xFFFFFFFF00000000ull) | v;
        else fields_[n - 1] = (fields_[n - 1] & 0xFFFFFFFFull) | (uint64_t(v) << 32);
    }
    void set_gpr(int r, uint64_t v) {
        if (r != 0) regs_[r] = n32_ ? v : sext32(v);
    }
    uint64_t mem_read(int at, int size) const {
        uint64_t v = 0;
        for (int i = 0; i < size; ++i) v = (v << 8) | mem_[at - kMemOffset + i];
        return v;
    }
    void mem_write(int at, int size, uint64_t v) {
        for (int i = size - 1; i >= 0; --i, v >>= 8) mem_[at - kMemOffset + i] = static_cast<uint8_t>(v);
    }
    int mem_offset(int align) { return kMemOffset + static_cast<int>(random_() % (kMemSize / align)) * align; }

    // NaN never enters an operation: its encodings and the answers that make one differ between
    // the processor and the host (rule unordered-compares covers the compares that fold).
    void one() {
        const bool dbl = random_() % 2;
        const char* fmt = dbl ? ".d" : ".s";
        auto value = [&](int n) { return dbl ? as_double(fields_[n]) : static_cast<double>(as_float(get_s(n))); };
        auto store = [&](int n, double v) {
            if (dbl) fields_[n] = bits_of(v);
            else set_s(n, bits_of(static_cast<float>(v)));
        };
        switch (random_() % 9) {
        case 0: { // add, sub, mul, div
            static const char* const ops[] = {"add", "sub", "mul", "div"};
            const int op = static_cast<int>(random_() % 4);
            const int d = arith_fpr(), s = arith_fpr(), t = arith_fpr();
            const double a = value(s), b = value(t);
            const double r = dbl ? host_arith<double>(op, a, b, mode_)
                                 : host_arith<float>(op, static_cast<float>(a), static_cast<float>(b), mode_);
            if (std::isnan(a) || std::isnan(b) || std::isnan(r)) return;
            emit(std::string(ops[op]) + fmt + " " + freg(d) + ", " + freg(s) + ", " + freg(t));
            store(d, r);
            return;
        }
        case 1: { // neg, abs, sqrt
            static const char* const ops[] = {"neg", "abs", "sqrt"};
            const int op = static_cast<int>(random_() % 3);
            const int d = arith_fpr(), s = arith_fpr();
            const double a = value(s);
            if (std::isnan(a) || (op == 2 && a < 0)) return;
            const double r = op == 0 ? -a : op == 1 ? std::fabs(a)
                           : dbl     ? host_arith<double>(4, a, 0, mode_)
                                     : host_arith<float>(4, static_cast<float>(a), 0, mode_);
            emit(std::string(ops[op]) + fmt + " " + freg(d) + ", " + freg(s));
            store(d, r);
            return;
        }
        case 2: { // moves; live mov.s carries the high word, so only where both agree (rule mov-s-high-word)
            (void)allowed_rule("mov-s-high-word");
            const int s = arith_fpr();
            int d = arith_fpr();
            if (std::isnan(value(s))) return;
            if (dbl) {
                fields_[d] = fields_[s];
            } else {
                d = s;
                for (int tries = 0; tries < 32; ++tries) {
                    const int n = arith_fpr();
                    if (n != s && (fields_[n] >> 32) == (fields_[s] >> 32)) {
                        d = n;
                        break;
                    }
                }
                set_s(d, get_s(s));
            }
            emit(std::string("mov") + fmt + " " + freg(d) + ", " + freg(s));
            return;
        }
        case 3: { // conversions into float formats
            const int d = arith_fpr(), s = arith_fpr();
            const int from = static_cast<int>(random_() % (n32_ ? 3 : 2)); // other precision, word, long
            if (from == 0) {
                const double a = dbl ? static_cast<double>(as_float(get_s(s))) : as_double(fields_[s]);
                if (std::isnan(a)) return;
                emit(std::string("cvt") + fmt + (dbl ? ".s " : ".d ") + freg(d) + ", " + freg(s));
                store(d, dbl ? a : host_convert<float>(a, mode_));
            } else if (from == 1) {
                const int32_t w = static_cast<int32_t>(get_s(s));
                emit(std::string("cvt") + fmt + ".w " + freg(d) + ", " + freg(s));
                store(d, dbl ? static_cast<double>(w) : host_convert<float>(w, mode_));
            } else {
                const int64_t l = static_cast<int64_t>(fields_[s]);
                emit(std::string("cvt") + fmt + ".l " + freg(d) + ", " + freg(s));
                store(d, dbl ? host_convert<double>(l, mode_) : host_convert<float>(l, mode_));
            }
            return;
        }
        case 4: { // conversions to integers: in range only (rule conversion-range), round.* never on a
                  // tie (rule round-ties)
            (void)allowed_rule("conversion-range");
            (void)allowed_rule("round-ties");
            static const char* const ops[] = {"cvt", "trunc", "round", "ceil", "floor"};
            const int op = static_cast<int>(random_() % 5);
            const bool wide = n32_ && op == 0 && random_() % 2;
            const int d = arith_fpr(), s = arith_fpr();
            const double a = value(s);
            if (std::isnan(a) || std::isinf(a)) return;
            if (op == 2 && a - std::floor(a) == 0.5) return;
            const double r = op == 0 ? host_rint(a, mode_) : op == 1 ? std::trunc(a)
                           : op == 2 ? std::round(a) : op == 3 ? std::ceil(a) : std::floor(a);
            if (wide ? std::fabs(r) >= 0x1p62 : (r < -2147483648.0 || r > 2147483647.0)) return;
            emit(std::string(ops[op]) + (wide ? ".l" : ".w") + fmt + " " + freg(d) + ", " + freg(s));
            if (wide) fields_[d] = static_cast<uint64_t>(static_cast<int64_t>(r));
            else set_s(d, static_cast<uint32_t>(static_cast<int32_t>(r)));
            return;
        }
        case 5: { // a compare, read back into a general register through one of the four branches
            const uint32_t cond = static_cast<uint32_t>(random_() % 16);
            static const char* const conds[] = {"f", "un", "eq", "ueq", "olt", "ult", "ole", "ule",
                                                "sf", "ngle", "seq", "ngl", "lt", "nge", "le", "ngt"};
            const int s = arith_fpr(), t = arith_fpr(), r = gpr_dest();
            const double a = value(s), b = value(t);
            if (std::isnan(a) || std::isnan(b)) return;
            (void)allowed_rule("unordered-compares");
            const bool flag = ((cond & 2) && a == b) || ((cond & 4) && a < b);
            emit(std::string("c.") + conds[cond] + fmt + " " + freg(s) + ", " + freg(t));
            static const char* const branches[] = {"bc1t", "bc1f", "bc1tl", "bc1fl"};
            const int k = static_cast<int>(random_() % 4);
            const bool on_true = k % 2 == 0;
            const std::string taken = on_true ? "1" : "0", not_taken = on_true ? "0" : "1";
            if (k < 2) { // the answer for a taken branch first, overwritten on the fall-through path
                emit("ori " + reg(r) + ", $0, " + taken);
                emit(std::string(branches[k]) + " 1f");
                emit("nop");
                emit("ori " + reg(r) + ", $0, " + not_taken);
            } else { // likely: the delay slot runs only when the branch is taken
                emit("ori " + reg(r) + ", $0, " + not_taken);
                emit(std::string(branches[k]) + " 1f");
                emit("ori " + reg(r) + ", $0, " + taken);
            }
            emit("1:");
            set_gpr(r, flag ? 1 : 0);
            return;
        }
        case 6: { // moves between general and float registers
            const int which = static_cast<int>(random_() % (n32_ ? 4 : 2));
            const int n = any_fpr();
            if (which == 0) {
                const int r = gpr_any();
                emit("mtc1 " + reg(r) + ", " + freg(n));
                set_s(n, static_cast<uint32_t>(regs_[r]));
            } else if (which == 1) {
                const int r = gpr_dest();
                emit("mfc1 " + reg(r) + ", " + freg(n));
                set_gpr(r, sext32(get_s(n)));
            } else if (which == 2) {
                const int r = gpr_any();
                emit("dmtc1 " + reg(r) + ", " + freg(n));
                fields_[n] = regs_[r];
            } else {
                const int r = gpr_dest();
                emit("dmfc1 " + reg(r) + ", " + freg(n));
                set_gpr(r, fields_[n]);
            }
            return;
        }
        case 7: { // float loads and stores
            const int which = static_cast<int>(random_() % 4);
            if (which < 2) {
                const int n = any_fpr(), at = mem_offset(4);
                const std::string address = std::to_string(at) + "($16)";
                if (which == 0) {
                    emit("lwc1 " + freg(n) + ", " + address);
                    set_s(n, static_cast<uint32_t>(mem_read(at, 4)));
                } else {
                    emit("swc1 " + freg(n) + ", " + address);
                    mem_write(at, 4, get_s(n));
                }
            } else {
                const int n = arith_fpr(), at = mem_offset(8);
                const std::string address = std::to_string(at) + "($16)";
                if (which == 2) {
                    emit("ldc1 " + freg(n) + ", " + address);
                    fields_[n] = mem_read(at, 8);
                } else {
                    emit("sdc1 " + freg(n) + ", " + address);
                    mem_write(at, 8, fields_[n]);
                }
            }
            return;
        }
        default: { // the control register: a rounding mode in, and the rounding field out (rule fcsr-bits)
            (void)allowed_rule("fcsr-bits");
            const int r = gpr_dest();
            if (random_() % 2) {
                mode_ = static_cast<int>(random_() % 4);
                emit("ori " + reg(r) + ", $0, " + std::to_string(mode_));
                emit("ctc1 " + reg(r) + ", $31");
                set_gpr(r, static_cast<uint64_t>(mode_));
            } else {
                emit("cfc1 " + reg(r) + ", $31");
                emit("andi " + reg(r) + ", " + reg(r) + ", 3");
                set_gpr(r, static_cast<uint64_t>(mode_));
            }
            return;
        }
        }
    }

    bool n32_;
    std::mt19937_64 random_;
    std::array<uint64_t, 32> regs_{};
    std::array<uint64_t, 32> fields_{};
    std::array<uint8_t, kMemSize> mem_{};
    int mode_ = 0;
    std::vector<std::string> lines_;
    int instructions_ = 0;
};

class ThreeWayFloatBlocks : public testing::TestWithParam<bool> {};

TEST_P(ThreeWayFloatBlocks, AgreeRegisterByRegister) {
    const bool n32 = GetParam();
    FloatBlockMaker maker(n32, n32 ? 6401 : 3201);
    std::vector<Block> blocks;
    for (int k = 0; k < kBlocks; ++k) blocks.push_back(maker.make());
    // The C path with the module build's flags.
    run_three_ways({n32, true, "float-blocks", 0x200, module_c_flags()}, blocks);
}

INSTANTIATE_TEST_SUITE_P(FloatMode, ThreeWayFloatBlocks, testing::Values(false, true), [](const auto& info) {
    return info.param ? std::string("n32_fr1") : std::string("o32_fr0");
});

} // namespace three_way_float_blocks_test
