#include "block_runner.hpp"

#include "MipsXlat/c_generator.hpp"
#include "MipsXlat/live_generator.hpp"
#include "MipsXlat/recompiler.hpp"
#include "mips_asm.hpp"
#include "recomp.h"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace mipsxlat_test::blocks {

namespace {

namespace fs = std::filesystem;

// A block's region in the qemu program: initial general registers, memory, final general
// registers; float blocks add the initial and the final float fields.
constexpr int kGprOut = 512;
constexpr int kFprIn = 768, kFprOut = 1024;
int region_size(const BlockRun& run) { return run.floats ? 1280 : 768; }

struct Outcome {
    std::array<uint64_t, 32> regs{};
    std::array<uint64_t, 32> fields{};
    std::array<uint8_t, kMemSize> mem{};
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

// Guest memory holds host-order words: a block's big-endian bytes word by word, and back.
void to_host_words(const std::array<uint8_t, kMemSize>& guest, uint8_t* host) {
    for (int w = 0; w < kMemSize; w += 4) {
        const uint32_t word = read_be32(guest.data() + w);
        std::memcpy(host + w, &word, 4);
    }
}

void from_host_words(const uint8_t* host, std::array<uint8_t, kMemSize>& guest) {
    for (int w = 0; w < kMemSize; w += 4) {
        uint32_t word;
        std::memcpy(&word, host + w, 4);
        for (int i = 0; i < 4; ++i) guest[w + i] = static_cast<uint8_t>(word >> (24 - 8 * i));
    }
}

std::string header() { return ".set noreorder\n.set noat\n.text\n"; }

fs::path work_dir(const BlockRun& run) {
    const fs::path dir = fs::path(DWG_THREE_WAY_DIR) / (run.name + (run.n32 ? "-n32" : "-o32"));
    fs::create_directories(dir);
    return dir;
}

// With FR=0 the odd fields are not registers.
bool field_used(const BlockRun& run, int n) { return run.floats && (run.n32 || n % 2 == 0); }

int instruction_count(const Block& b) {
    int n = 0;
    for (const auto& line : b.lines) n += line.back() == ':' ? 0 : 1;
    return n;
}

void assemble(const BlockRun& run, const fs::path& dir, const std::string& name) {
    const auto assembled = dwg::test::run_program({DWG_MIPS_AS, "-march=vr4300", run.n32 ? "-mabi=n32" : "-mabi=32",
                                                   "-EB", "-o", (dir / (name + ".o")).string(),
                                                   (dir / (name + ".s")).string()});
    EXPECT_EQ(assembled.status, 0) << assembled.err.substr(0, 2000);
}

// The qemu program: every block after the other, each with its registers loaded from its region
// and stored back to it; then the regions are written to standard output.
std::vector<Outcome> run_qemu(const BlockRun& run, const std::vector<Block>& blocks) {
    const fs::path dir = work_dir(run);
    const bool n32 = run.n32;
    const int region_bytes = region_size(run);
    std::ostringstream s;
    s << header() << ".globl __start\n__start:\n";
    const char* load = n32 ? "ld" : "lw";
    const char* store = n32 ? "sd" : "sw";
    const int word = n32 ? 0 : 4; // o32 keeps the low word of each 8-byte slot
    for (size_t k = 0; k < blocks.size(); ++k) {
        s << "lui $16, %hi(region_" << k << ")\naddiu $16, $16, %lo(region_" << k << ")\n";
        if (run.floats) s << "ctc1 $0, $31\n";
        for (int n = 0; n < 32; ++n) {
            if (field_used(run, n)) s << "ldc1 $f" << n << ", " << kFprIn + 8 * n << "($16)\n";
        }
        for (int r = 1; r < 32; ++r) {
            if (r != kBaseReg) s << load << " $" << r << ", " << 8 * r + word << "($16)\n";
        }
        for (const auto& line : blocks[k].lines) s << line << "\n";
        for (int r = 1; r < 32; ++r) {
            if (r != kBaseReg) s << store << " $" << r << ", " << kGprOut + 8 * r + word << "($16)\n";
        }
        for (int n = 0; n < 32; ++n) {
            if (field_used(run, n)) s << "sdc1 $f" << n << ", " << kFprOut + 8 * n << "($16)\n";
        }
    }
    s << "li $2, " << (n32 ? 6001 : 4004) << "\nli $4, 1\nlui $5, %hi(region_0)\naddiu $5, $5, %lo(region_0)\n"
      << "li $6, " << region_bytes * blocks.size() << "\nsyscall\n"
      << "li $2, " << (n32 ? 6205 : 4246) << "\nli $4, 0\nsyscall\n.data\n.align 4\n";
    for (size_t k = 0; k < blocks.size(); ++k) {
        std::vector<uint8_t> region(static_cast<size_t>(region_bytes));
        for (int r = 0; r < 32; ++r) write_be64(region.data() + 8 * r, blocks[k].regs[r]);
        std::memcpy(region.data() + kMemOffset, blocks[k].mem.data(), kMemSize);
        if (run.floats) {
            for (int n = 0; n < 32; ++n) write_be64(region.data() + kFprIn + 8 * n, blocks[k].fields[n]);
        }
        s << "region_" << k << ":\n";
        for (uint8_t byte : region) s << ".byte " << int(byte) << "\n";
    }
    std::ofstream(dir / "program.s") << s.str();
    assemble(run, dir, "program");
    const auto linked = dwg::test::run_program(
        {DWG_MIPS_LD, n32 ? "-melf32btsmipn32" : "-melf32btsmip", "-static", "-e", "__start", "-o",
         (dir / "program").string(), (dir / "program.o").string()});
    EXPECT_EQ(linked.status, 0) << linked.err;
    std::vector<std::string> command = {n32 ? "qemu-mipsn32" : "qemu-mips"};
    // Float blocks under n32: FR=1 and a rounding field that ctc1 sets.
    if (n32 && run.floats) command.insert(command.end(), {"-cpu", "R4000"});
    command.push_back((dir / "program").string());
    const auto ran = dwg::test::run_program(command);
    EXPECT_EQ(ran.status, 0) << ran.err;
    std::vector<Outcome> out(blocks.size());
    if (ran.out.size() != static_cast<size_t>(region_bytes) * blocks.size()) {
        ADD_FAILURE() << "qemu wrote " << ran.out.size() << " bytes";
        return out;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(ran.out.data());
    for (size_t k = 0; k < blocks.size(); ++k) {
        const uint8_t* region = bytes + static_cast<size_t>(region_bytes) * k;
        for (int r = 1; r < 32; ++r) {
            const uint64_t v = read_be64(region + kGprOut + 8 * r);
            out[k].regs[r] = r == kBaseReg ? 0 : n32 ? v : sext32(v);
        }
        for (int n = 0; n < 32; ++n) {
            out[k].fields[n] = field_used(run, n) ? read_be64(region + kFprOut + 8 * n) : 0;
        }
        std::memcpy(out[k].mem.data(), region + kMemOffset, kMemSize);
    }
    return out;
}

// The blocks as functions of one Context: each block, then jr $ra.
MipsXlat::Context block_context(const BlockRun& run, const std::vector<Block>& blocks) {
    const fs::path dir = work_dir(run);
    std::ostringstream s;
    s << header();
    for (const auto& b : blocks) {
        for (const auto& line : b.lines) s << line << "\n";
        s << "jr $31\nnop\n";
    }
    std::ofstream(dir / "blocks.s") << s.str();
    assemble(run, dir, "blocks");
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
            words.push_back(read_be32(reinterpret_cast<const uint8_t*>(text.data() + at)));
        }
        EXPECT_EQ(words.size(), count) << "an assembler macro expanded in block " << k;
        add_function(context, "block_" + std::to_string(k), mipsxlat_test::kBase + run.spacing * static_cast<uint32_t>(k),
                     words);
    }
    return context;
}

void set_float_mode(recomp_context& ctx, bool fr) {
    ctx.mips3_float_mode = fr ? 1 : 0;
    ctx.status_reg = fr ? RECOMP_STATUS_FR : 0;
    ctx.f_odd = fr ? &ctx.f1.u32l : &ctx.f0.u32h;
}

std::vector<Outcome> run_live(const BlockRun& run, const MipsXlat::Context& context, const std::vector<Block>& blocks) {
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
        uint64_t* regs = &ctx.r0;
        for (int r = 1; r < 32; ++r) regs[r] = blocks[k].regs[r];
        regs[kBaseReg] = sext32(kGuestRegion);
        if (run.floats) {
            set_float_mode(ctx, run.n32);
            for (int n = 0; n < 32; ++n) (&ctx.f0)[n].u64 = blocks[k].fields[n];
        }
        to_host_words(blocks[k].mem, mem);
        output.function_entries[k](rdram.data(), reinterpret_cast<void*>(&ctx));
        std::fesetround(FE_TONEAREST); // a ctc1 set this thread's mode
        for (int r = 1; r < 32; ++r) out[k].regs[r] = r == kBaseReg ? 0 : regs[r];
        for (int n = 0; n < 32; ++n) out[k].fields[n] = field_used(run, n) ? (&ctx.f0)[n].u64 : 0;
        from_host_words(mem, out[k].mem);
    }
    return out;
}

// The C path's driver: reads every block's registers (and float fields) and memory from standard
// input, runs the block and writes them back. The float control register, the conversions and the
// traps come from the harness's shared part.
constexpr const char* kDriver = R"(
#include <fenv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
extern recomp_func_t* const blocks[];
extern const int block_count;
int main(void) {
    uint8_t* rdram = calloc(2u << 20, 1);
    for (int k = 0; k < block_count; ++k) {
        recomp_context ctx;
        memset(&ctx, 0, sizeof ctx);
#if FLOATS
        ctx.mips3_float_mode = FR;
        ctx.f_odd = FR ? &ctx.f1.u32l : &ctx.f0.u32h;
#endif
        uint64_t* regs = &ctx.r0;
        uint8_t* mem = rdram + (REGION & 0x1FFFFFFFu) + MEM_OFFSET;
        if (fread(regs, 8, 32, stdin) != 32) return 2;
#if FLOATS
        if (fread(&ctx.f0, 8, 32, stdin) != 32) return 2;
#endif
        if (fread(mem, 1, MEM_SIZE, stdin) != MEM_SIZE) return 2;
        regs[16] = (uint64_t)(int64_t)(int32_t)REGION;
        fesetround(FE_TONEAREST);
        blocks[k](rdram, &ctx);
        regs[16] = 0;
        fwrite(regs, 8, 32, stdout);
#if FLOATS
        fwrite(&ctx.f0, 8, 32, stdout);
#endif
        fwrite(mem, 1, MEM_SIZE, stdout);
    }
    free(rdram);
    return 0;
}
)";

std::vector<Outcome> run_c(const BlockRun& run, const MipsXlat::Context& context, const std::vector<Block>& blocks) {
    const fs::path dir = work_dir(run);
    {
        std::ofstream code(dir / "blocks.c");
        code << "#include \"recomp.h\"\n#define REGION 0x" << std::hex << kGuestRegion << std::dec
             << "u\n#define MEM_OFFSET " << kMemOffset << "\n#define MEM_SIZE " << kMemSize << "\n#define FLOATS "
             << (run.floats ? 1 : 0) << "\n#define FR " << (run.n32 ? 1 : 0) << "\n";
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
    compile.insert(compile.end(), run.c_flags.begin(), run.c_flags.end());
    compile.insert(compile.end(), {"-I", DWG_GUEST_ABI_DIR, (dir / "blocks.c").string(), DWG_C_HARNESS_COMMON, "-lm",
                                   "-o", (dir / "blocks").string()});
    const auto compiled = dwg::test::run_program(compile);
    EXPECT_EQ(compiled.status, 0) << compiled.err.substr(0, 3000);
    std::string input;
    for (const auto& b : blocks) {
        std::array<uint8_t, kMemSize> mem{};
        to_host_words(b.mem, mem.data());
        input.append(reinterpret_cast<const char*>(b.regs.data()), sizeof b.regs);
        if (run.floats) input.append(reinterpret_cast<const char*>(b.fields.data()), sizeof b.fields);
        input.append(reinterpret_cast<const char*>(mem.data()), mem.size());
    }
    const auto ran = dwg::test::run_program({(dir / "blocks").string()}, input);
    EXPECT_EQ(ran.status, 0) << ran.err;
    std::vector<Outcome> out(blocks.size());
    const size_t register_bytes = (run.floats ? 2 : 1) * 32 * 8;
    const size_t each = register_bytes + kMemSize;
    if (ran.out.size() != each * blocks.size()) {
        ADD_FAILURE() << "the C program wrote " << ran.out.size() << " bytes";
        return out;
    }
    for (size_t k = 0; k < blocks.size(); ++k) {
        const char* p = ran.out.data() + each * k;
        std::memcpy(out[k].regs.data(), p, 32 * 8);
        if (run.floats) std::memcpy(out[k].fields.data(), p + 32 * 8, 32 * 8);
        for (int n = 0; n < 32; ++n) {
            if (!field_used(run, n)) out[k].fields[n] = 0;
        }
        from_host_words(reinterpret_cast<const uint8_t*>(p + register_bytes), out[k].mem);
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

} // namespace

void run_three_ways(const BlockRun& run, const std::vector<Block>& blocks) {
    const auto qemu = run_qemu(run, blocks);
    const auto context = block_context(run, blocks);
    testing::internal::CaptureStdout();
    const auto live = run_live(run, context, blocks);
    const auto c = run_c(run, context, blocks);
    testing::internal::GetCapturedStdout();
    for (size_t k = 0; k < blocks.size(); ++k) {
        compare("live against C", live[k], c[k], blocks[k], k);
        compare("live against qemu", live[k], qemu[k], blocks[k], k);
        compare("C against qemu", c[k], qemu[k], blocks[k], k);
    }
}

} // namespace mipsxlat_test::blocks
