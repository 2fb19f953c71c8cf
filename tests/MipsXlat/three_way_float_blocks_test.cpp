// Random straight-line blocks drawn from the float rows of the operation tables (arithmetic,
// compares read back through bc1t/bc1f, conversions, moves, float loads and stores, the control
// register), run three ways in both float register modes: o32 with FR=0 under qemu-mips, n32 with
// FR=1 under qemu-mipsn32 on an R4000-family model. General and float registers and the block's
// memory are compared after every block. The maker follows every value on the host, so it keeps
// clear of what three_way_tables.cpp accepts as a difference, naming the rule at each place.

#include "MipsXlat/c_generator.hpp"
#include "MipsXlat/live_generator.hpp"
#include "MipsXlat/recompiler.hpp"
#include "c_program_writer.hpp"
#include "mips_asm.hpp"
#include "recomp.h"
#include "test_support/run_program.hpp"
#include "three_way.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

using namespace mipsxlat_test;
namespace fs = std::filesystem;

constexpr int kBlocks = 40;
constexpr int kLength = 24;
constexpr int kBaseReg = 16;      // holds the block's data address; never written by a block
constexpr int kMemOffset = 0x100; // the block's memory: 256 bytes from base + 0x100
constexpr int kMemSize = 256;
constexpr uint32_t kGuestRegion = 0x80100000;
// A block's region in the qemu program: initial general registers, memory, final general
// registers, initial float fields, final float fields.
constexpr int kFprIn = 768, kFprOut = 1024, kRegion = 1280;
constexpr int kHostModes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};

struct Block {
    std::vector<std::string> lines; // assembly; labels end with ':'
    std::array<uint64_t, 32> regs{};
    std::array<uint64_t, 32> fields{}; // the 8-byte float fields of the register file
    std::array<uint8_t, kMemSize> mem{}; // big-endian bytes as the guest sees them
};

struct Outcome {
    std::array<uint64_t, 32> regs{};
    std::array<uint64_t, 32> fields{};
    std::array<uint8_t, kMemSize> mem{};
};

uint64_t sext32(uint64_t v) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v))); }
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

uint32_t read_be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

uint64_t read_be64(const uint8_t* p) {
    uint64_t v = 0;
    for (int k = 0; k < 8; ++k) v = (v << 8) | p[k];
    return v;
}

void write_be64(uint8_t* p, uint64_t v) {
    for (int k = 7; k >= 0; --k, v >>= 8) p[k] = static_cast<uint8_t>(v);
}

std::string header() { return ".set noreorder\n.set noat\n.text\n"; }

fs::path work_dir(bool n32) {
    const fs::path dir = fs::path(DWG_THREE_WAY_DIR) / (n32 ? "float-blocks-n32" : "float-blocks-o32");
    fs::create_directories(dir);
    return dir;
}

std::vector<std::string> as_flags(bool n32) {
    return {"-march=vr4300", n32 ? "-mabi=n32" : "-mabi=32", "-EB"};
}

bool fields_used(bool n32, int n) { return n32 || n % 2 == 0; }

int instruction_count(const Block& b) {
    int n = 0;
    for (const auto& line : b.lines) n += line.back() == ':' ? 0 : 1;
    return n;
}

std::vector<Outcome> run_qemu(const std::vector<Block>& blocks, bool n32) {
    const fs::path dir = work_dir(n32);
    std::ostringstream s;
    s << header() << ".globl __start\n__start:\n";
    const char* load = n32 ? "ld" : "lw";
    const char* store = n32 ? "sd" : "sw";
    const int word = n32 ? 0 : 4; // o32 keeps the low word of each 8-byte slot
    for (size_t k = 0; k < blocks.size(); ++k) {
        s << "lui $16, %hi(region_" << k << ")\naddiu $16, $16, %lo(region_" << k << ")\nctc1 $0, $31\n";
        for (int n = 0; n < 32; ++n) {
            if (fields_used(n32, n)) s << "ldc1 $f" << n << ", " << kFprIn + 8 * n << "($16)\n";
        }
        for (int r = 1; r < 32; ++r) {
            if (r != kBaseReg) s << load << " $" << r << ", " << 8 * r + word << "($16)\n";
        }
        for (const auto& line : blocks[k].lines) s << line << "\n";
        for (int r = 1; r < 32; ++r) {
            if (r != kBaseReg) s << store << " $" << r << ", " << 512 + 8 * r + word << "($16)\n";
        }
        for (int n = 0; n < 32; ++n) {
            if (fields_used(n32, n)) s << "sdc1 $f" << n << ", " << kFprOut + 8 * n << "($16)\n";
        }
    }
    s << "li $2, " << (n32 ? 6001 : 4004) << "\nli $4, 1\nlui $5, %hi(region_0)\naddiu $5, $5, %lo(region_0)\n"
      << "li $6, " << kRegion * blocks.size() << "\nsyscall\n"
      << "li $2, " << (n32 ? 6205 : 4246) << "\nli $4, 0\nsyscall\n.data\n.align 4\n";
    for (size_t k = 0; k < blocks.size(); ++k) {
        std::array<uint8_t, kRegion> region{};
        for (int r = 0; r < 32; ++r) write_be64(region.data() + 8 * r, blocks[k].regs[r]);
        std::memcpy(region.data() + kMemOffset, blocks[k].mem.data(), kMemSize);
        for (int n = 0; n < 32; ++n) write_be64(region.data() + kFprIn + 8 * n, blocks[k].fields[n]);
        s << "region_" << k << ":\n";
        for (uint8_t byte : region) s << ".byte " << int(byte) << "\n";
    }
    std::ofstream(dir / "program.s") << s.str();
    std::vector<std::string> assemble = {DWG_MIPS_AS};
    for (const auto& f : as_flags(n32)) assemble.push_back(f);
    assemble.insert(assemble.end(), {"-o", (dir / "program.o").string(), (dir / "program.s").string()});
    const auto assembled = dwg::test::run_program(assemble);
    EXPECT_EQ(assembled.status, 0) << assembled.err.substr(0, 2000);
    const auto linked = dwg::test::run_program(
        {DWG_MIPS_LD, n32 ? "-melf32btsmipn32" : "-melf32btsmip", "-static", "-e", "__start", "-o",
         (dir / "program").string(), (dir / "program.o").string()});
    EXPECT_EQ(linked.status, 0) << linked.err;
    std::vector<std::string> run = {n32 ? "qemu-mipsn32" : "qemu-mips"};
    if (n32) run.insert(run.end(), {"-cpu", "R4000"}); // FR=1 and a rounding field that ctc1 sets
    run.push_back((dir / "program").string());
    const auto ran = dwg::test::run_program(run);
    EXPECT_EQ(ran.status, 0) << ran.err;
    std::vector<Outcome> out(blocks.size());
    if (ran.out.size() != kRegion * blocks.size()) {
        ADD_FAILURE() << "qemu wrote " << ran.out.size() << " bytes";
        return out;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(ran.out.data());
    for (size_t k = 0; k < blocks.size(); ++k) {
        const uint8_t* region = bytes + kRegion * k;
        for (int r = 1; r < 32; ++r) {
            const uint64_t v = read_be64(region + 512 + 8 * r);
            out[k].regs[r] = r == kBaseReg ? 0 : n32 ? v : sext32(v);
        }
        for (int n = 0; n < 32; ++n) {
            out[k].fields[n] = fields_used(n32, n) ? read_be64(region + kFprOut + 8 * n) : 0;
        }
        std::memcpy(out[k].mem.data(), region + kMemOffset, kMemSize);
    }
    return out;
}

MipsXlat::Context block_context(const std::vector<Block>& blocks, bool n32) {
    const fs::path dir = work_dir(n32);
    std::ostringstream s;
    s << header();
    for (const auto& b : blocks) {
        for (const auto& line : b.lines) s << line << "\n";
        s << "jr $31\nnop\n";
    }
    std::ofstream(dir / "blocks.s") << s.str();
    std::vector<std::string> assemble = {DWG_MIPS_AS};
    for (const auto& f : as_flags(n32)) assemble.push_back(f);
    assemble.insert(assemble.end(), {"-o", (dir / "blocks.o").string(), (dir / "blocks.s").string()});
    const auto assembled = dwg::test::run_program(assemble);
    EXPECT_EQ(assembled.status, 0) << assembled.err.substr(0, 2000);
    const auto copied = dwg::test::run_program(
        {DWG_MIPS_OBJCOPY, "-O", "binary", "-j", ".text", (dir / "blocks.o").string(), (dir / "blocks.bin").string()});
    EXPECT_EQ(copied.status, 0) << copied.err;
    std::ifstream in(dir / "blocks.bin", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    MipsXlat::Context context;
    size_t at = 0;
    for (size_t k = 0; k < blocks.size(); ++k) {
        const size_t count = static_cast<size_t>(instruction_count(blocks[k])) + 2;
        std::vector<uint32_t> words;
        for (size_t w = 0; w < count && at + 4 <= text.size(); ++w, at += 4) {
            const auto* p = reinterpret_cast<const uint8_t*>(text.data() + at);
            words.push_back((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]);
        }
        EXPECT_EQ(words.size(), count) << "an assembler macro expanded in block " << k;
        add_function(context, "block_" + std::to_string(k), mipsxlat_test::kBase + 0x200 * static_cast<uint32_t>(k), words);
    }
    return context;
}

void set_mode(recomp_context& ctx, bool fr) {
    ctx.mips3_float_mode = fr ? 1 : 0;
    ctx.status_reg = fr ? RECOMP_STATUS_FR : 0;
    ctx.f_odd = fr ? &ctx.f1.u32l : &ctx.f0.u32h;
}

std::vector<Outcome> run_live(const MipsXlat::Context& context, const std::vector<Block>& blocks, bool n32) {
    MipsXlat::LiveGenerator generator(context.functions.size(), {});
    std::ostringstream scratch;
    for (size_t k = 0; k < context.functions.size(); ++k) {
        EXPECT_TRUE(MipsXlat::recompile_function_live(generator, context, k, scratch, {}, false)) << k;
    }
    const auto output = generator.finish();
    std::vector<Outcome> out(blocks.size());
    if (!output.good) {
        ADD_FAILURE() << "the live batch did not finish";
        return out;
    }
    std::vector<uint8_t> rdram(2u << 20);
    uint8_t* mem = rdram.data() + (kGuestRegion - 0x80000000u) + kMemOffset;
    for (size_t k = 0; k < blocks.size(); ++k) {
        recomp_context ctx{};
        set_mode(ctx, n32);
        uint64_t* regs = &ctx.r0;
        for (int r = 1; r < 32; ++r) regs[r] = blocks[k].regs[r];
        regs[kBaseReg] = sext32(kGuestRegion);
        for (int n = 0; n < 32; ++n) (&ctx.f0)[n].u64 = blocks[k].fields[n];
        for (int w = 0; w < kMemSize; w += 4) {
            const uint32_t word = read_be32(blocks[k].mem.data() + w);
            std::memcpy(mem + w, &word, 4);
        }
        output.function_entries[k](rdram.data(), reinterpret_cast<void*>(&ctx));
        std::fesetround(FE_TONEAREST); // ctc1 set this thread's mode
        for (int r = 1; r < 32; ++r) out[k].regs[r] = r == kBaseReg ? 0 : regs[r];
        for (int n = 0; n < 32; ++n) out[k].fields[n] = fields_used(n32, n) ? (&ctx.f0)[n].u64 : 0;
        for (int w = 0; w < kMemSize; w += 4) {
            uint32_t word;
            std::memcpy(&word, mem + w, 4);
            for (int i = 0; i < 4; ++i) out[k].mem[w + i] = static_cast<uint8_t>(word >> (24 - 8 * i));
        }
    }
    return out;
}

// The C path: the blocks translated to C and compiled by clang with the module build's flags; a
// small driver reads every block's registers and memory from standard input and writes outcomes.
constexpr const char* kDriver = R"(
#include <fenv.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
extern recomp_func_t* const blocks[];
extern const int block_count;
uint32_t get_cop1_cs(void) {
    switch (fegetround()) {
    case FE_TOWARDZERO: return 1;
    case FE_UPWARD: return 2;
    case FE_DOWNWARD: return 3;
    default: return 0;
    }
}
void set_cop1_cs(uint32_t value) {
    static const int modes[] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
    fesetround(modes[value & 3u]);
}
int64_t do_cvt_l_d(double value) { return llrint(value); }
int64_t do_cvt_l_s(float value) { return llrint((double)value); }
int32_t do_cvt_w_d(double value) { return (int32_t)llrint(value); }
int32_t do_cvt_w_s(float value) { return (int32_t)llrint((double)value); }
void recomp_check_fr_failed(recomp_context* ctx, int reg) {
    (void)ctx;
    fprintf(stderr, "odd float register %d used with the FR bit clear\n", reg);
    exit(3);
}
int main(void) {
    uint8_t* rdram = calloc(2u << 20, 1);
    for (int k = 0; k < block_count; ++k) {
        recomp_context ctx;
        memset(&ctx, 0, sizeof ctx);
        ctx.mips3_float_mode = FR;
        ctx.f_odd = FR ? &ctx.f1.u32l : &ctx.f0.u32h;
        uint64_t* regs = &ctx.r0;
        uint8_t* mem = rdram + (REGION & 0x1FFFFFFFu) + MEM_OFFSET;
        if (fread(regs, 8, 32, stdin) != 32 || fread(&ctx.f0, 8, 32, stdin) != 32 ||
            fread(mem, 1, MEM_SIZE, stdin) != MEM_SIZE) return 2;
        regs[16] = (uint64_t)(int64_t)(int32_t)REGION;
        fesetround(FE_TONEAREST);
        blocks[k](rdram, &ctx);
        regs[16] = 0;
        fwrite(regs, 8, 32, stdout);
        fwrite(&ctx.f0, 8, 32, stdout);
        fwrite(mem, 1, MEM_SIZE, stdout);
    }
    free(rdram);
    return 0;
}
)";

std::vector<Outcome> run_c(const MipsXlat::Context& context, const std::vector<Block>& blocks, bool n32) {
    const fs::path dir = work_dir(n32);
    {
        std::ofstream code(dir / "blocks.c");
        code << "#include \"recomp.h\"\n#define REGION 0x" << std::hex << kGuestRegion << std::dec
             << "u\n#define MEM_OFFSET " << kMemOffset << "\n#define MEM_SIZE " << kMemSize << "\n#define FR "
             << (n32 ? 1 : 0) << "\n";
        for (const auto& f : context.functions) code << "void " << f.name << "(uint8_t* rdram, recomp_context* ctx);\n";
        std::vector<std::vector<uint32_t>> statics(context.sections.size());
        for (size_t k = 0; k < context.functions.size(); ++k) {
            EXPECT_TRUE(MipsXlat::recompile_function(context, k, code, statics, false)) << k;
        }
        code << "recomp_func_t* const blocks[] = {";
        for (const auto& f : context.functions) code << f.name << ", ";
        code << "};\nconst int block_count = " << context.functions.size() << ";\n" << kDriver;
    }
    std::vector<std::string> compile = {DWG_CLANG};
    compile.insert(compile.end(), module_c_flags().begin(), module_c_flags().end());
    compile.insert(compile.end(), {"-I", DWG_GUEST_ABI_DIR, (dir / "blocks.c").string(), "-lm", "-o",
                                   (dir / "blocks").string()});
    const auto compiled = dwg::test::run_program(compile);
    EXPECT_EQ(compiled.status, 0) << compiled.err.substr(0, 3000);
    std::string input;
    for (const auto& b : blocks) {
        std::array<uint8_t, kMemSize> mem{};
        for (int w = 0; w < kMemSize; w += 4) {
            const uint32_t word = read_be32(b.mem.data() + w);
            std::memcpy(mem.data() + w, &word, 4);
        }
        input.append(reinterpret_cast<const char*>(b.regs.data()), sizeof b.regs);
        input.append(reinterpret_cast<const char*>(b.fields.data()), sizeof b.fields);
        input.append(reinterpret_cast<const char*>(mem.data()), mem.size());
    }
    const auto ran = dwg::test::run_program({(dir / "blocks").string()}, input);
    EXPECT_EQ(ran.status, 0) << ran.err;
    std::vector<Outcome> out(blocks.size());
    const size_t each = 2 * 32 * 8 + kMemSize;
    if (ran.out.size() != each * blocks.size()) {
        ADD_FAILURE() << "the C program wrote " << ran.out.size() << " bytes";
        return out;
    }
    for (size_t k = 0; k < blocks.size(); ++k) {
        const char* p = ran.out.data() + each * k;
        std::memcpy(out[k].regs.data(), p, 32 * 8);
        std::memcpy(out[k].fields.data(), p + 32 * 8, 32 * 8);
        for (int n = 0; n < 32; ++n) {
            if (!fields_used(n32, n)) out[k].fields[n] = 0;
        }
        for (int w = 0; w < kMemSize; w += 4) {
            uint32_t word;
            std::memcpy(&word, p + 2 * 32 * 8 + w, 4);
            for (int i = 0; i < 4; ++i) out[k].mem[w + i] = static_cast<uint8_t>(word >> (24 - 8 * i));
        }
    }
    return out;
}

std::string describe(const Block& b) {
    std::string s;
    for (const auto& line : b.lines) s += "  " + line + "\n";
    return s;
}

void compare(const char* what, const Outcome& got, const Outcome& want, const Block& block, size_t k) {
    for (int r = 1; r < 32; ++r) {
        if (got.regs[r] != want.regs[r]) {
            ADD_FAILURE() << what << ": block " << k << " register $" << r << " is 0x" << std::hex << got.regs[r]
                          << ", expected 0x" << want.regs[r] << "\n" << describe(block);
            return;
        }
    }
    for (int n = 0; n < 32; ++n) {
        if (got.fields[n] != want.fields[n]) {
            ADD_FAILURE() << what << ": block " << k << " float register $f" << n << " is 0x" << std::hex
                          << got.fields[n] << ", expected 0x" << want.fields[n] << "\n" << describe(block);
            return;
        }
    }
    if (got.mem != want.mem) {
        ADD_FAILURE() << what << ": block " << k << " memory differs\n" << describe(block);
    }
}

class ThreeWayFloatBlocks : public testing::TestWithParam<bool> {};

TEST_P(ThreeWayFloatBlocks, AgreeRegisterByRegister) {
    const bool n32 = GetParam();
    FloatBlockMaker maker(n32, n32 ? 6401 : 3201);
    std::vector<Block> blocks;
    for (int k = 0; k < kBlocks; ++k) blocks.push_back(maker.make());
    const auto qemu = run_qemu(blocks, n32);
    const auto context = block_context(blocks, n32);
    testing::internal::CaptureStdout();
    const auto live = run_live(context, blocks, n32);
    const auto c = run_c(context, blocks, n32);
    testing::internal::GetCapturedStdout();
    for (size_t k = 0; k < blocks.size(); ++k) {
        compare("live against C", live[k], c[k], blocks[k], k);
        compare("live against qemu", live[k], qemu[k], blocks[k], k);
        compare("C against qemu", c[k], qemu[k], blocks[k], k);
    }
}

INSTANTIATE_TEST_SUITE_P(FloatMode, ThreeWayFloatBlocks, testing::Values(false, true), [](const auto& info) {
    return info.param ? std::string("n32_fr1") : std::string("o32_fr0");
});

} // namespace
