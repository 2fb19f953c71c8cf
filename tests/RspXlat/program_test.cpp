// Microcode assembled with the cross assembler, recompiled by the tool, built with clang and run.
#include "RspXlat/config.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

const char* const harness = R"(#include "libruntime/rsp.hpp"
#include <cstdio>
extern "C" int ucode(uint8_t* rdram, uint32_t ucode_addr);
static uint8_t dmem_storage[4096];
static uint16_t tables[1024];
uint8_t* dmem = dmem_storage;
uint16_t* rspReciprocals = tables;
uint16_t* rspInverseSquareRoots = tables + 512;
static uint8_t rdram[0x1000];
int main() {
    for (unsigned a = 0; a < sizeof rdram; ++a) rdram[a ^ 3] = static_cast<uint8_t>(a);
    const int reason = ucode(rdram, 0x80100000u);
    std::printf("%d", reason);
    for (unsigned a = 0; a < 0x20; a += 4) std::printf(" %08X", rsp::load_u32(a));
    for (unsigned a = 0x800; a < 0x810; a += 4) {
        std::printf(" %02X%02X%02X%02X", rdram[a ^ 3], rdram[(a + 1) ^ 3], rdram[(a + 2) ^ 3], rdram[(a + 3) ^ 3]);
    }
    std::printf("\n");
}
)";

const std::vector<std::string> module_flags{"-O2", "-DNDEBUG", "-fno-strict-aliasing", "-fexceptions",
                                            "-funwind-tables", "-msse4.1", "-frounding-math",
                                            "-ffp-contract=off", "-fvisibility=hidden", "-fPIC"};

struct UcodeRun {
    int reason = -1;
    std::vector<std::string> words; // data memory 0x00..0x1C, then guest 0x800..0x80C
};

std::string must(const dwg::test::ProgramResult& result, const std::string& what) {
    EXPECT_TRUE(result.exited && result.status == 0) << what << ":\n" << result.out << result.err;
    return result.out;
}

// Assembles `source`, places it in a ROM at 0x40, recompiles it to run from `text_address`, and runs it.
UcodeRun run_microcode(const std::string& name, const std::string& source, uint32_t text_address = 0x04001000,
                  const std::string& extra_targets = "") {
    const fs::path dir = fs::path(DWG_RSP_PROGRAM_DIR) / name;
    fs::create_directories(dir);
    std::ofstream(dir / "code.s") << ".set noreorder\n.set noat\n.text\n" << source << "\n";
    must(dwg::test::run_program({"mips-linux-gnu-as", "-EB", "-mips1", "-no-pad-sections", "-o",
                                 (dir / "code.o").string(), (dir / "code.s").string()}),
         "assemble");
    must(dwg::test::run_program({"mips-linux-gnu-objcopy", "-O", "binary", "-j", ".text", (dir / "code.o").string(),
                                 (dir / "code.bin").string()}),
         "extract");
    std::ifstream bin(dir / "code.bin", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(bin)), std::istreambuf_iterator<char>());
    std::ofstream(dir / "rom.bin", std::ios::binary) << std::string(0x40, '\x55') << text << std::string(0x10, '\0');
    char config[512];
    std::snprintf(config, sizeof config,
                  "text_offset = 0x40\ntext_size = 0x%zX\ntext_address = 0x%X\nrom_file_path = \"rom.bin\"\n"
                  "output_file_path = \"ucode.cpp\"\noutput_function_name = \"ucode\"\n"
                  "extra_indirect_branch_targets = [%s]\n",
                  text.size(), text_address, extra_targets.c_str());
    std::ofstream(dir / "rsp.toml") << config;
    std::ofstream(dir / "harness.cpp") << harness;
    must(dwg::test::run_program({DWG_RSPXLAT_TOOL, (dir / "rsp.toml").string()}), "recompile");
    std::vector<std::string> compile{DWG_CLANGXX, "-std=c++20", "-Werror", "-I", DWG_BUNDLE_INCLUDE};
    compile.insert(compile.end(), module_flags.begin(), module_flags.end());
    compile.insert(compile.end(), {"-o", (dir / "run").string(), (dir / "ucode.cpp").string(),
                                   (dir / "harness.cpp").string()});
    const auto built = dwg::test::run_program(compile);
    must(built, "compile");
    EXPECT_EQ(built.err, "") << "clang warned";
    std::istringstream out(must(dwg::test::run_program({(dir / "run").string()}), "run"));
    UcodeRun run;
    out >> run.reason;
    for (std::string word; out >> word;) {
        run.words.push_back(word);
    }
    return run;
}

constexpr int broke = 1, imem_overrun = 2, unhandled_jump_target = 3, unsupported = 4;

TEST(RspProgram, ScalarAluShiftsAndLoopsWithDelaySlots) {
    const UcodeRun run = run_microcode("alu", R"(
        addiu $1, $0, 10        # loop count
        addu  $2, $0, $0        # sum
loop:   addu  $2, $2, $1
        addiu $1, $1, -1
        bne   $1, $0, loop
        sll   $3, $2, 2         # delay slot: runs every time, 55 * 4 at the end
        sw    $2, 0($0)
        sw    $3, 4($0)
        lui   $4, 0x8000
        ori   $4, $4, 0x00F0
        sra   $5, $4, 4
        srl   $6, $4, 4
        sw    $5, 8($0)
        sw    $6, 12($0)
        slt   $7, $4, $0        # signed: 1
        sltu  $8, $4, $0        # unsigned: 0
        addiu $9, $0, -1
        sltiu $10, $0, -1       # 0 < 0xFFFFFFFF: 1
        nor   $11, $4, $0
        xori  $12, $9, 0x1234
        sw    $11, 16($0)
        sw    $12, 20($0)
        addu  $13, $7, $8
        sll   $13, $13, 4
        addu  $13, $13, $10
        sw    $13, 24($0)
        beq   $0, $0, done
        addiu $0, $0, 5         # delay slot writing $zero: no effect
        sw    $9, 24($0)        # skipped
done:   sw    $0, 28($0)
        break
)");
    EXPECT_EQ(run.reason, broke);
    const std::vector<std::string> dmem{"00000037", "000000DC", "F800000F", "0800000F",
                                        "7FFFFF0F", "FFFFEDCB", "00000011", "00000000"};
    EXPECT_EQ(std::vector<std::string>(run.words.begin(), run.words.begin() + 8), dmem);
}

TEST(RspProgram, LoadsAndStoresWrapAndDmaRunsBothWays) {
    const UcodeRun run = run_microcode("dma", R"(
        lui   $1, 0x1234
        ori   $1, $1, 0x5678
        sw    $1, 0xFFE($0)     # crosses the end of data memory
        lhu   $2, 0($0)         # 0x5678, from the wrapped half
        lb    $3, 0xFFE($0)     # 0x12
        lh    $4, -2($0)        # address -2: 0x1234 again
        sw    $2, 4($0)
        sb    $3, 8($0)
        sh    $4, 10($0)
        addiu $5, $0, 0x10
        mtc0  $5, $0            # data memory 0x10
        lui   $6, 0xFF00
        ori   $6, $6, 0x0107    # guest 0x100 once masked
        mtc0  $6, $1
        addiu $7, $0, 7
        mtc0  $7, $2            # eight bytes in
        mfc0  $8, $1
        sw    $8, 12($0)
        addiu $5, $0, 0x10
        mtc0  $5, $0
        addiu $6, $0, 0x800
        mtc0  $6, $1
        addiu $7, $0, 0xB
        mtc0  $7, $3            # twelve bytes out to guest 0x800
        break
)");
    EXPECT_EQ(run.reason, broke);
    ASSERT_EQ(run.words.size(), 12u);
    EXPECT_EQ(run.words[0], "56780000"); // the store's wrapped half, then the lhu result is at 4
    EXPECT_EQ(run.words[1], "00005678");
    EXPECT_EQ(run.words[2], "12001234");
    EXPECT_EQ(run.words[3], "00000100");
    EXPECT_EQ(run.words[4], "00010203");
    EXPECT_EQ(run.words[5], "04050607");
    EXPECT_EQ(run.words[8], "00010203");
    EXPECT_EQ(run.words[9], "04050607");
    EXPECT_EQ(run.words[10], "00000000");
    EXPECT_EQ(run.words[11], "0C0D0E0F"); // past the twelve bytes: untouched
}

struct ExitCase {
    std::string name;
    std::string source;
    std::string extra_targets;
    int reason;
    std::string first_word; // data memory 0
};

TEST(RspProgram, JumpsDispatchAndEveryExitHasItsReason) {
    const std::vector<ExitCase> cases{
        {"jal_return", R"(
        jal   sub
        addiu $1, $0, 3
        sw    $1, 0($0)
        break
sub:    jr    $31
        addiu $1, $1, 4)", "", broke, "00000007"},
        {"extra_target", R"(
        addiu $2, $0, 0x1014
        jr    $2
        addiu $1, $0, 9
        break
        break
handler: sw   $1, 0($0)
        break)", "0x1014", broke, "00000009"},
        {"jalr_link", R"(
        addiu $2, $0, 0x1014
        jalr  $2
        nop
        sw    $1, 0($0)
        break
handler: jr   $31
        addiu $1, $0, 6)", "0x1014", broke, "00000006"},
        {"unknown_target", R"(
        addiu $2, $0, 0x1010
        jr    $2
        nop
        break
        break)", "", unhandled_jump_target, "00000000"},
        {"off_the_end", R"(
        addiu $1, $0, 1
        sw    $1, 0($0))", "", imem_overrun, "00000001"},
        {"untranslatable", R"(
        addiu $1, $0, 2
        sw    $1, 0($0)
        .word 0x4A000039        # a reserved vector operation
        break)", "", unsupported, "00000002"},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const UcodeRun run = run_microcode(c.name, c.source, 0x04001000, c.extra_targets);
        EXPECT_EQ(run.reason, c.reason);
        ASSERT_FALSE(run.words.empty());
        EXPECT_EQ(run.words[0], c.first_word);
    }
}

// Code placed 0x10 bytes before the end of instruction memory continues at its start.
TEST(RspProgram, CodeAcrossTheWrapPointRuns) {
    const UcodeRun run = run_microcode("wrap", R"(
        addiu $1, $0, 1
        addiu $1, $1, 2
        addiu $1, $1, 4
        j     0x1008
        addiu $1, $1, 8        # at 0x1000 after the wrap
        break
        sw    $1, 0($0)        # 0x1008
        break)",
                                  0x04001FF0);
    EXPECT_EQ(run.reason, broke);
    ASSERT_FALSE(run.words.empty());
    EXPECT_EQ(run.words[0], "0000000F");
}

} // namespace
