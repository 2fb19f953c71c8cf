// Microcode assembled with the cross assembler, recompiled by the tool, built with clang and run.
#include "microcode_runner.hpp"

#include <gtest/gtest.h>

namespace {

using dwg::test::run_microcode;
using dwg::test::UcodeRun;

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
