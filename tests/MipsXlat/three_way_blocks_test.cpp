// Random straight-line blocks drawn from the integer rows of the operation tables, assembled with
// the MIPS assembler and run three ways: under qemu (o32, or n32 for the 64-bit rows), through the
// live generator, and through the C generator compiled by clang. Registers, hi, lo and the block's
// memory are compared after every block. The generator keeps clear of what three_way_tables.cpp
// accepts as a difference, naming the rule at each place.

#include "MipsXlat/c_generator.hpp"
#include "MipsXlat/live_generator.hpp"
#include "MipsXlat/recompiler.hpp"
#include "mips_asm.hpp"
#include "recomp.h"
#include "test_support/run_program.hpp"
#include "three_way.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace {

using namespace mipsxlat_test;
namespace fs = std::filesystem;

constexpr int kBlocks = 40;
constexpr int kLength = 28;
constexpr int kBase = 16;        // holds the block's data address; never written by a block
constexpr int kMemOffset = 0x100; // the block's memory: 256 bytes from base + 0x100
constexpr int kMemSize = 256;
constexpr uint32_t kGuestRegion = 0x80100000; // where live and C place a block's data

// One block's data as the qemu program lays it out: initial registers, memory, final registers.
constexpr int kRegion = 3 * 256;

struct Block {
    std::vector<std::string> lines; // assembly, ending with mfhi $26 and mflo $27
    std::array<uint64_t, 32> regs{};
    std::array<uint8_t, kMemSize> mem{}; // big-endian bytes as the guest sees them
};

struct Outcome {
    std::array<uint64_t, 32> regs{};
    std::array<uint8_t, kMemSize> mem{};
};

uint64_t sext32(uint64_t v) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v))); }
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
        b.regs[kBase] = 0;
        narrow_[0] = true;
        narrow_[kBase] = true;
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
            if (r != kBase) {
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
    const fs::path dir = fs::path(DWG_THREE_WAY_DIR) / (n32 ? "blocks-n32" : "blocks-o32");
    fs::create_directories(dir);
    return dir;
}

std::vector<std::string> as_flags(bool n32) {
    return {"-march=vr4300", n32 ? "-mabi=n32" : "-mabi=32", "-EB"};
}

// The qemu program: every block after the other, each with its registers loaded from its region
// and stored back to it; then the regions are written to standard output.
std::vector<Outcome> run_qemu(const std::vector<Block>& blocks, bool n32) {
    const fs::path dir = work_dir(n32);
    std::ostringstream s;
    s << header() << ".globl __start\n__start:\n";
    const char* load = n32 ? "ld" : "lw";
    const char* store = n32 ? "sd" : "sw";
    const int word = n32 ? 0 : 4; // o32 keeps the low word of each 8-byte slot
    for (size_t k = 0; k < blocks.size(); ++k) {
        s << "lui $16, %hi(region_" << k << ")\naddiu $16, $16, %lo(region_" << k << ")\n";
        for (int r = 1; r < 32; ++r) {
            if (r != kBase) s << load << " $" << r << ", " << 8 * r + word << "($16)\n";
        }
        for (const auto& line : blocks[k].lines) s << line << "\n";
        for (int r = 1; r < 32; ++r) {
            if (r != kBase) s << store << " $" << r << ", " << 512 + 8 * r + word << "($16)\n";
        }
    }
    s << "li $2, " << (n32 ? 6001 : 4004) << "\nli $4, 1\nlui $5, %hi(region_0)\naddiu $5, $5, %lo(region_0)\n"
      << "li $6, " << kRegion * blocks.size() << "\nsyscall\n"
      << "li $2, " << (n32 ? 6205 : 4246) << "\nli $4, 0\nsyscall\n.data\n.align 4\n";
    for (size_t k = 0; k < blocks.size(); ++k) {
        std::array<uint8_t, kRegion> region{};
        for (int r = 0; r < 32; ++r) write_be64(region.data() + 8 * r, blocks[k].regs[r]);
        std::memcpy(region.data() + kMemOffset + 0, blocks[k].mem.data(), kMemSize);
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
    const auto ran = dwg::test::run_program({n32 ? "qemu-mipsn32" : "qemu-mips", (dir / "program").string()});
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
            out[k].regs[r] = n32 ? v : sext32(v);
        }
        out[k].regs[kBase] = 0;
        std::memcpy(out[k].mem.data(), region + kMemOffset, kMemSize);
    }
    return out;
}

// The blocks as functions of one Context: each block, then jr $ra.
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
        const size_t count = blocks[k].lines.size() + 2;
        std::vector<uint32_t> words;
        for (size_t w = 0; w < count && at + 4 <= text.size(); ++w, at += 4) {
            const auto* p = reinterpret_cast<const uint8_t*>(text.data() + at);
            words.push_back((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]);
        }
        EXPECT_EQ(words.size(), count) << "an assembler macro expanded in block " << k;
        add_function(context, "block_" + std::to_string(k), mipsxlat_test::kBase + 0x100 * static_cast<uint32_t>(k), words);
    }
    return context;
}

void load_block(uint8_t* rdram, const Block& b, recomp_context& ctx) {
    std::memset(&ctx, 0, sizeof ctx);
    uint64_t* regs = &ctx.r0;
    for (int r = 1; r < 32; ++r) regs[r] = b.regs[r];
    regs[kBase] = sext32(kGuestRegion);
    for (int w = 0; w < kMemSize; w += 4) {
        const uint8_t* p = b.mem.data() + w;
        const uint32_t word = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
        std::memcpy(rdram + (kGuestRegion - 0x80000000u) + kMemOffset + w, &word, 4);
    }
}

Outcome read_block(const uint8_t* rdram, const recomp_context& ctx) {
    Outcome o;
    const uint64_t* regs = &ctx.r0;
    for (int r = 1; r < 32; ++r) o.regs[r] = r == kBase ? 0 : regs[r];
    for (int w = 0; w < kMemSize; w += 4) {
        uint32_t word;
        std::memcpy(&word, rdram + (kGuestRegion - 0x80000000u) + kMemOffset + w, 4);
        for (int k = 0; k < 4; ++k) o.mem[w + k] = static_cast<uint8_t>(word >> (24 - 8 * k));
    }
    return o;
}

std::vector<Outcome> run_live(const MipsXlat::Context& context, const std::vector<Block>& blocks) {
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
    for (size_t k = 0; k < blocks.size(); ++k) {
        recomp_context ctx;
        load_block(rdram.data(), blocks[k], ctx);
        output.function_entries[k](rdram.data(), reinterpret_cast<void*>(&ctx));
        out[k] = read_block(rdram.data(), ctx);
    }
    return out;
}

// The C path: the blocks translated to C, compiled by clang with a small driver that reads every
// block's registers and memory from standard input and writes the outcomes.
constexpr const char* kDriver = R"(
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
extern recomp_func_t* const blocks[];
extern const int block_count;
uint32_t get_cop1_cs(void) { return 0; }
void set_cop1_cs(uint32_t value) { (void)value; }
int main(void) {
    uint8_t* rdram = calloc(2u << 20, 1);
    for (int k = 0; k < block_count; ++k) {
        recomp_context ctx;
        memset(&ctx, 0, sizeof ctx);
        uint64_t* regs = &ctx.r0;
        uint8_t* mem = rdram + (REGION & 0x1FFFFFFFu) + MEM_OFFSET;
        if (fread(regs, 8, 32, stdin) != 32 || fread(mem, 1, MEM_SIZE, stdin) != MEM_SIZE) return 2;
        regs[16] = (uint64_t)(int64_t)(int32_t)REGION;
        blocks[k](rdram, &ctx);
        regs[16] = 0;
        fwrite(regs, 8, 32, stdout);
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
             << "u\n#define MEM_OFFSET " << kMemOffset << "\n#define MEM_SIZE " << kMemSize << "\n";
        for (const auto& f : context.functions) code << "void " << f.name << "(uint8_t* rdram, recomp_context* ctx);\n";
        std::vector<std::vector<uint32_t>> statics(context.sections.size());
        for (size_t k = 0; k < context.functions.size(); ++k) {
            EXPECT_TRUE(MipsXlat::recompile_function(context, k, code, statics, false)) << k;
        }
        code << "recomp_func_t* const blocks[] = {";
        for (const auto& f : context.functions) code << f.name << ", ";
        code << "};\nconst int block_count = " << context.functions.size() << ";\n" << kDriver;
    }
    const auto compiled = dwg::test::run_program({DWG_CLANG, "-std=c17", "-O2", "-fno-strict-aliasing", "-fwrapv",
                                                  "-I", DWG_GUEST_ABI_DIR, (dir / "blocks.c").string(), "-o",
                                                  (dir / "blocks").string()});
    EXPECT_EQ(compiled.status, 0) << compiled.err.substr(0, 3000);
    std::string input;
    for (const auto& b : blocks) {
        std::array<uint64_t, 32> regs = b.regs;
        std::array<uint8_t, kMemSize> mem{};
        for (int w = 0; w < kMemSize; w += 4) {
            const uint8_t* p = b.mem.data() + w;
            const uint32_t word = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
            std::memcpy(mem.data() + w, &word, 4);
        }
        input.append(reinterpret_cast<const char*>(regs.data()), sizeof regs);
        input.append(reinterpret_cast<const char*>(mem.data()), mem.size());
    }
    const auto ran = dwg::test::run_program({(dir / "blocks").string()}, input);
    EXPECT_EQ(ran.status, 0) << ran.err;
    std::vector<Outcome> out(blocks.size());
    const size_t each = 32 * 8 + kMemSize;
    if (ran.out.size() != each * blocks.size()) {
        ADD_FAILURE() << "the C program wrote " << ran.out.size() << " bytes";
        return out;
    }
    for (size_t k = 0; k < blocks.size(); ++k) {
        const char* p = ran.out.data() + each * k;
        std::memcpy(out[k].regs.data(), p, 32 * 8);
        for (int w = 0; w < kMemSize; w += 4) {
            uint32_t word;
            std::memcpy(&word, p + 32 * 8 + w, 4);
            for (int b = 0; b < 4; ++b) out[k].mem[w + b] = static_cast<uint8_t>(word >> (24 - 8 * b));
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
    if (got.mem != want.mem) {
        ADD_FAILURE() << what << ": block " << k << " memory differs\n" << describe(block);
    }
}

class ThreeWayBlocks : public testing::TestWithParam<bool> {};

TEST_P(ThreeWayBlocks, AgreeRegisterByRegister) {
    const bool n32 = GetParam();
    BlockMaker maker(n32, n32 ? 6464 : 3232);
    std::vector<Block> blocks;
    for (int k = 0; k < kBlocks; ++k) blocks.push_back(maker.make());
    const auto qemu = run_qemu(blocks, n32);
    const auto context = block_context(blocks, n32);
    testing::internal::CaptureStdout();
    const auto live = run_live(context, blocks);
    const auto c = run_c(context, blocks, n32);
    testing::internal::GetCapturedStdout();
    for (size_t k = 0; k < blocks.size(); ++k) {
        compare("live against C", live[k], c[k], blocks[k], k);
        compare("live against qemu", live[k], qemu[k], blocks[k], k);
        compare("C against qemu", c[k], qemu[k], blocks[k], k);
    }
}

INSTANTIATE_TEST_SUITE_P(Abi, ThreeWayBlocks, testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("n32") : std::string("o32"); });

} // namespace
