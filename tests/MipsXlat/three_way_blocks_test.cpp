// Random straight-line blocks drawn from the integer rows of the operation tables, assembled with
// the MIPS assembler and run three ways: under qemu (o32, or n32 for the 64-bit rows), through the
// live generator, and through the C generator compiled by clang. Registers, hi, lo and the block's
// memory are compared after every block. The generator keeps clear of what three_way_tables.cpp
// accepts as a difference, naming the rule at each place.

#include "block_runner.hpp"
#include "three_way.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace {

using namespace mipsxlat_test;
using namespace mipsxlat_test::blocks;

constexpr int kBlocks = 40;
constexpr int kLength = 28;

bool is_narrow(uint64_t v) { return sext32(v) == v; }

class BlockMaker {
public:
    BlockMaker(bool n32, uint32_t seed) : n32_(n32), random_(seed) {}

    Block make() {
        Block b;
        for (int r = 1; r < 32; ++r) {
            uint64_t v = pick_value();
            if (!n32_) {
                v = sext32(v);
            }
            b.regs[r] = v;
            narrow_[r] = is_narrow(v);
        }
        b.regs[kBaseReg] = 0;
        narrow_[0] = true;
        narrow_[kBaseReg] = true;
        for (auto& byte : b.mem) {
            byte = static_cast<uint8_t>(random_());
        }
        lines_.clear();
        // hi and lo are undefined at entry in live code (rule hi-lo-at-entry): set them first.
        (void)allowed_rule("hi-lo-at-entry");
        emit("mthi", {reg(src_narrow())});
        hi_narrow_ = true;
        emit("mtlo", {reg(src_narrow())});
        lo_narrow_ = true;
        while (static_cast<int>(lines_.size()) < kLength) {
            one();
        }
        lines_.push_back("mfhi $26");
        lines_.push_back("mflo $27");
        b.lines = lines_;
        return b;
    }

private:
    uint64_t pick_value() {
        switch (random_() % 6) {
        case 0: return random_() % 64;
        case 1: return ~0ull - random_() % 64;
        case 2: return 0x80000000ull + random_() % 4;
        case 3: return 0x7FFFFFFFull - random_() % 4;
        default: return random_();
        }
    }
    static std::string reg(int r) {
        char name[8];
        std::snprintf(name, sizeof name, "$%d", r);
        return name;
    }
    // Any register but the base, whose value differs between the three runs.
    int any_reg() {
        for (;;) {
            const int r = static_cast<int>(random_() % 32);
            if (r != kBaseReg) {
                return r;
            }
        }
    }
    int src_narrow() {
        for (;;) {
            const int r = any_reg();
            if (narrow_[r]) {
                return r;
            }
        }
    }
    int dest() { return any_reg(); }
    void emit(const std::string& mnemonic, const std::vector<std::string>& operands) {
        std::string line = mnemonic;
        for (size_t k = 0; k < operands.size(); ++k) {
            line += (k == 0 ? " " : ", ") + operands[k];
        }
        lines_.push_back(line);
    }
    void set(int r, bool narrow) {
        if (r != 0) {
            narrow_[r] = narrow;
        }
    }
    int mem_offset(int align) { return kMemOffset + static_cast<int>(random_() % (kMemSize / align)) * align; }

    // The 32-bit rows read only sign-extended words: other inputs are unpredictable on the
    // processor, so under n32 their sources are chosen among the registers that hold one.
    void one() {
        const int kinds = n32_ ? 14 : 9;
        switch (random_() % kinds) {
        case 0: { // three-register 32-bit rows (add and sub trap on overflow: rule overflow-traps)
            (void)allowed_rule("overflow-traps");
            static const char* const ops[] = {"addu", "subu", "sllv", "srlv", "srav"};
            const std::string op = ops[random_() % 5];
            const int d = dest(), s = src_narrow(), t = src_narrow();
            if (op == "addu" || op == "subu") emit(op, {reg(d), reg(s), reg(t)});
            else emit(op, {reg(d), reg(t), reg(s)});
            set(d, true);
            break;
        }
        case 1: { // logic and compares over 64 bits
            static const char* const ops[] = {"and", "or", "xor", "nor", "slt", "sltu"};
            const std::string op = ops[random_() % 6];
            const int d = dest(), s = any_reg(), t = any_reg();
            emit(op, {reg(d), reg(s), reg(t)});
            set(d, op == "slt" || op == "sltu" || (narrow_[s] && narrow_[t]));
            break;
        }
        case 2: { // immediate rows
            static const char* const ops[] = {"addiu", "slti", "sltiu", "andi", "ori", "xori", "lui"};
            const std::string op = ops[random_() % 7];
            const int t = dest();
            if (op == "lui") {
                emit(op, {reg(t), std::to_string(random_() % 65536)});
                set(t, true);
                break;
            }
            const bool is_signed = op == "addiu" || op == "slti" || op == "sltiu";
            const int imm = is_signed ? static_cast<int>(random_() % 65536) - 32768 : static_cast<int>(random_() % 65536);
            const int s = op == "addiu" ? src_narrow() : any_reg();
            emit(op, {reg(t), reg(s), std::to_string(imm)});
            set(t, op == "addiu" || op == "slti" || op == "sltiu" || op == "andi" || narrow_[s]);
            break;
        }
        case 3: { // shifts by an amount
            static const char* const ops[] = {"sll", "srl", "sra"};
            const int d = dest(), t = src_narrow();
            emit(ops[random_() % 3], {reg(d), reg(t), std::to_string(random_() % 32)});
            set(d, true);
            break;
        }
        case 4: { // multiply and divide; a divisor is made odd first (rule division-by-zero)
            (void)allowed_rule("division-by-zero");
            static const char* const ops[] = {"mult", "multu", "div", "divu"};
            const std::string op = ops[random_() % 4];
            int s = src_narrow(), t = src_narrow();
            if (op[0] == 'd') {
                t = dest();
                if (t == 0) break;
                if (!narrow_[t]) break;
                emit("ori", {reg(t), reg(t), "1"});
                emit(op, {"$0", reg(s), reg(t)}); // the instruction, not the checking macro
            } else {
                emit(op, {reg(s), reg(t)});
            }
            hi_narrow_ = lo_narrow_ = true;
            break;
        }
        case 5: { // hi and lo
            const int r = random_() % 4;
            if (r < 2) {
                const int d = dest();
                emit(r == 0 ? "mfhi" : "mflo", {reg(d)});
                set(d, r == 0 ? hi_narrow_ : lo_narrow_);
            } else {
                const int s = any_reg();
                emit(r == 2 ? "mthi" : "mtlo", {reg(s)});
                (r == 2 ? hi_narrow_ : lo_narrow_) = narrow_[s];
            }
            break;
        }
        case 6: { // aligned loads
            static const char* const ops[] = {"lb", "lbu", "lh", "lhu", "lw"};
            const int which = static_cast<int>(random_() % 5);
            const int align = which < 2 ? 1 : which < 4 ? 2 : 4;
            const int t = dest();
            emit(ops[which], {reg(t), std::to_string(mem_offset(align)) + "($16)"});
            set(t, true);
            break;
        }
        case 7: { // aligned stores
            static const char* const ops[] = {"sb", "sh", "sw"};
            const int which = static_cast<int>(random_() % 3);
            const int align = 1 << which;
            emit(ops[which], {reg(any_reg()), std::to_string(mem_offset(align)) + "($16)"});
            break;
        }
        case 8: { // unaligned words; lwr writes only registers holding a word (rule lwr-upper-bits)
            (void)allowed_rule("lwr-upper-bits");
            static const char* const ops[] = {"lwl", "lwr", "swl", "swr"};
            const int which = static_cast<int>(random_() % 4);
            const std::string address = std::to_string(mem_offset(1)) + "($16)";
            if (which < 2) {
                const int t = which == 0 ? dest() : src_narrow();
                emit(ops[which], {reg(t), address});
                set(t, true);
            } else {
                emit(ops[which], {reg(any_reg()), address});
            }
            break;
        }
        case 9: { // 64-bit three-register rows
            static const char* const ops[] = {"daddu", "dsubu", "dsllv", "dsrlv", "dsrav"};
            const std::string op = ops[random_() % 5];
            const int d = dest(), s = any_reg(), t = any_reg();
            if (op == "daddu" || op == "dsubu") emit(op, {reg(d), reg(s), reg(t)});
            else emit(op, {reg(d), reg(t), reg(s)});
            set(d, false);
            break;
        }
        case 10: { // 64-bit shifts by an amount, and daddiu
            static const char* const ops[] = {"dsll", "dsrl", "dsra", "dsll32", "dsrl32", "dsra32", "daddiu"};
            const std::string op = ops[random_() % 7];
            const int d = dest(), t = any_reg();
            if (op == "daddiu") emit(op, {reg(d), reg(t), std::to_string(static_cast<int>(random_() % 65536) - 32768)});
            else emit(op, {reg(d), reg(t), std::to_string(random_() % 32)});
            set(d, false);
            break;
        }
        case 11: { // 64-bit multiply and divide
            static const char* const ops[] = {"dmult", "dmultu", "ddiv", "ddivu"};
            const std::string op = ops[random_() % 4];
            const int s = any_reg();
            int t = any_reg();
            if (op[1] == 'd') {
                t = dest();
                if (t == 0) break;
                emit("ori", {reg(t), reg(t), "1"});
                emit(op, {"$0", reg(s), reg(t)});
            } else {
                emit(op, {reg(s), reg(t)});
            }
            hi_narrow_ = lo_narrow_ = false;
            break;
        }
        case 12: { // doubleword loads and stores, aligned
            static const char* const ops[] = {"ld", "sd", "lwu"};
            const int which = static_cast<int>(random_() % 3);
            const int t = which == 1 ? any_reg() : dest();
            emit(ops[which], {reg(t), std::to_string(mem_offset(which == 2 ? 4 : 8)) + "($16)"});
            if (which != 1) set(t, false);
            break;
        }
        default: { // unaligned doublewords
            static const char* const ops[] = {"ldl", "ldr", "sdl", "sdr"};
            const int which = static_cast<int>(random_() % 4);
            const int t = which < 2 ? dest() : any_reg();
            emit(ops[which], {reg(t), std::to_string(mem_offset(1)) + "($16)"});
            if (which < 2) set(t, false);
            break;
        }
        }
    }

    bool n32_;
    std::mt19937_64 random_;
    std::array<bool, 32> narrow_{};
    bool hi_narrow_ = true, lo_narrow_ = true;
    std::vector<std::string> lines_;
};

class ThreeWayBlocks : public testing::TestWithParam<bool> {};

TEST_P(ThreeWayBlocks, AgreeRegisterByRegister) {
    const bool n32 = GetParam();
    BlockMaker maker(n32, n32 ? 6464 : 3232);
    std::vector<Block> blocks;
    for (int k = 0; k < kBlocks; ++k) blocks.push_back(maker.make());
    run_three_ways({n32, false, "blocks", 0x100, {"-std=c17", "-O2", "-fno-strict-aliasing", "-fwrapv"}}, blocks);
}

INSTANTIATE_TEST_SUITE_P(Abi, ThreeWayBlocks, testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("n32") : std::string("o32"); });

} // namespace
