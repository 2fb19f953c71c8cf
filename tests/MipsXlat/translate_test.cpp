// The translation driver and process_instruction over hand-assembled functions: the order of
// delay slots, likely branches, calls and tail calls, labels, jump tables, the coprocessor
// controls, static functions, and every message.

#include "mips_asm.hpp"
#include "translate_support.hpp"

#include <gtest/gtest.h>

namespace translate_test {

using namespace mipsxlat_test;
using namespace mipsxlat_test::enc;
using MipsXlat::Context;
using Shape = std::vector<std::string>;

constexpr uint32_t F = kBase + 0x100; // the function under test
constexpr uint32_t G = kBase + 0x400; // a second function, the callee

Context with_callee() {
    Context context;
    add_function(context, "callee", G, {jr(31), nop});
    return context;
}

TEST(Translate, ReturnTranslatesItsDelaySlotFirstAndTheDriverRepeatsIt) {
    Context context;
    add_function(context, "f", F, {jr(31), nop});
    const auto t = translate(context, 0);
    ASSERT_TRUE(t.ok) << t.err;
    EXPECT_EQ(shape(t.calls), (Shape{"function_start f", "comment 0x80000100", "comment 0x80000104", "return 0",
                                     "comment 0x80000104", "function_end"}));
    EXPECT_EQ(t.calls[1], "comment 0x80000100: jr         $ra");
}

TEST(Translate, CallEmitsItsDelaySlotBeforeTheCallAndLandsBehindTheSecondCopy) {
    Context context = with_callee();
    add_function(context, "f", F, {jal(G), addiu(4, 0, 7), jr(31), nop});
    const auto t = translate(context, 1);
    ASSERT_TRUE(t.ok) << t.err;
    EXPECT_EQ(shape(t.calls),
              (Shape{"function_start f", "comment 0x80000100", "comment 0x80000104", "binary Add32", "call 0",
                     "goto after_0", "comment 0x80000104", "binary Add32", "label after_0", "comment 0x80000108",
                     "comment 0x8000010C", "return 1", "comment 0x8000010C", "function_end"}));
    EXPECT_EQ(t.calls[1], "comment 0x80000100: jal        0x80000400");
}

TEST(Translate, LikelyBranchRunsItsDelaySlotOnlyWhenTaken) {
    Context context;
    // beql $a0, $a1, +2 -> 0x8000010C; delay slot addiu; then two more instructions.
    add_function(context, "f", F, {beql(4, 5, 2), addiu(2, 0, 1), addiu(2, 0, 2), jr(31), nop});
    const auto t = translate(context, 0);
    ASSERT_TRUE(t.ok) << t.err;
    EXPECT_EQ(shape(t.calls),
              (Shape{"function_start f", "comment 0x80000100", "branch_condition Equal", "comment 0x80000104",
                     "binary Add32", "goto L_8000010C", "branch_close", "goto skip_0", "comment 0x80000104",
                     "binary Add32", "label skip_0", "comment 0x80000108", "binary Add32", "label L_8000010C",
                     "comment 0x8000010C", "comment 0x80000110", "return 0", "comment 0x80000110", "function_end"}));
    EXPECT_NE(t.calls[2].find(" likely"), std::string::npos);
    EXPECT_EQ(t.calls[1], "comment 0x80000100: beql       $a0, $a1, L_8000010C");
    // The condition block's delay slot is indented twice, the normal flow once.
    EXPECT_NE(t.text.find("        "), std::string::npos);
}

TEST(Translate, PlainBranchRepeatsItsDelaySlotInTheFallThrough) {
    Context context;
    add_function(context, "f", F, {bne(4, 0, -1), addiu(4, 4, -1), jr(31), nop});
    const auto t = translate(context, 0);
    ASSERT_TRUE(t.ok) << t.err;
    EXPECT_EQ(shape(t.calls),
              (Shape{"function_start f", "label L_80000100", "comment 0x80000100", "branch_condition NotEqual",
                     "comment 0x80000104", "binary Add32", "goto L_80000100", "branch_close", "comment 0x80000104",
                     "binary Add32", "comment 0x80000108", "comment 0x8000010C", "return 0", "comment 0x8000010C",
                     "function_end"}));
}

TEST(Translate, LinkingBranchCallsInsideItsConditionBlock) {
    Context context = with_callee();
    // bgezal $a0 to G: offset from the delay slot (F + 4).
    const int32_t offset = static_cast<int32_t>((G - (F + 4)) / 4);
    add_function(context, "f", F, {bgezal(4, offset), addiu(4, 0, 3), jr(31), nop});
    const auto t = translate(context, 1);
    ASSERT_TRUE(t.ok) << t.err;
    EXPECT_EQ(shape(t.calls),
              (Shape{"function_start f", "comment 0x80000100", "branch_condition GreaterEq", "comment 0x80000104",
                     "binary Add32", "call 0", "goto after_0", "branch_close", "comment 0x80000104", "binary Add32",
                     "label after_0", "comment 0x80000108", "comment 0x8000010C", "return 1", "comment 0x8000010C",
                     "function_end"}));
    EXPECT_NE(t.calls[2].find(" link"), std::string::npos);
}

TEST(Translate, JalrAndTwoCallsCountTheirAfterLabels) {
    Context context = with_callee();
    add_function(context, "f", F, {jalr(31, 25), nop, jal(G), nop, jr(31), nop});
    const auto t = translate(context, 1);
    ASSERT_TRUE(t.ok) << t.err;
    EXPECT_EQ(shape(t.calls),
              (Shape{"function_start f", "comment 0x80000100", "comment 0x80000104", "call_register 25",
                     "goto after_0", "comment 0x80000104", "label after_0", "comment 0x80000108",
                     "comment 0x8000010C", "call 0", "goto after_1", "comment 0x8000010C", "label after_1",
                     "comment 0x80000110", "comment 0x80000114", "return 1", "comment 0x80000114", "function_end"}));
}

TEST(Translate, JumpsToOtherFunctionsAreTailCallsAndASelfJumpPauses) {
    Context context = with_callee();
    add_function(context, "f", F, {j(G), addiu(4, 0, 1), b(-1), nop});
    const auto t = translate(context, 1);
    ASSERT_TRUE(t.ok) << t.err;
    EXPECT_EQ(shape(t.calls),
              (Shape{"function_start f", "comment 0x80000100", "comment 0x80000104", "binary Add32", "call 0",
                     "return 1", "comment 0x80000104", "binary Add32", "label L_80000108", "comment 0x80000108",
                     "pause_self", "comment 0x8000010C", "function_end"}));
    EXPECT_EQ(t.out, "[Info] Tail call in f to 0x80000400\n");
    EXPECT_EQ(t.calls[1], "comment 0x80000100: j          L_80000400");
}

TEST(Translate, ConditionalTailCallAndIndirectTailCall) {
    Context context = with_callee();
    const int32_t offset = static_cast<int32_t>((G - (F + 4)) / 4);
    add_function(context, "f", F, {beq(4, 0, offset), nop, jr(25), nop});
    const auto t = translate(context, 1);
    ASSERT_TRUE(t.ok) << t.err;
    EXPECT_EQ(shape(t.calls),
              (Shape{"function_start f", "comment 0x80000100", "branch_condition Equal", "comment 0x80000104",
                     "call 0", "return 1", "branch_close", "comment 0x80000104", "comment 0x80000108",
                     "comment 0x8000010C", "call_register 25", "return 1", "comment 0x8000010C", "function_end"}));
    EXPECT_EQ(t.out, "Tail call in f to 0x80000400\n[Info] Indirect tail call in f\n");
}

TEST(Translate, LabelsDueAtTheStartAllLandBeforeTheFirstInstruction) {
    Context context;
    // A branch back below the start, one to the start itself and one 16 bytes in.
    add_function(context, "f", F,
                 {beq(4, 0, -2), nop, beq(4, 0, -3), nop, beq(4, 0, -1), nop, jr(31), nop});
    const auto t = translate(context, 0);
    ASSERT_TRUE(t.ok) << t.err;
    const auto s = shape(t.calls);
    ASSERT_GE(s.size(), 4u);
    EXPECT_EQ(s[1], "label L_800000FC");
    EXPECT_EQ(s[2], "label L_80000100");
    EXPECT_EQ(s[3], "comment 0x80000100");
    const auto at = std::find(s.begin(), s.end(), "label L_80000110");
    ASSERT_NE(at, s.end());
    EXPECT_EQ(*(at + 1), "comment 0x80000110");
    EXPECT_EQ(t.err, "[Warn] Function f is branching outside of the function (to 0x800000FC)\n");
}

TEST(Translate, LikelyBranchAsLastInstructionSetsNoSkip) {
    Context context;
    add_function(context, "f", F, {beql(4, 0, -1)});
    const auto t = translate(context, 0);
    ASSERT_TRUE(t.ok) << t.err;
    for (const auto& call : t.calls) {
        EXPECT_EQ(call.find("skip_"), std::string::npos) << call;
    }
    EXPECT_EQ(shape(t.calls).back(), "function_end");
}

TEST(Translate, EmptyStubbedAndEndCallFunctions) {
    Context context;
    context.trace_mode = true;
    add_function(context, "empty", F, {});
    add_function(context, "stub", F + 0x40, {teq(0, 0)}); // never decoded when stubbed
    context.functions[1].stubbed = true;
    context.functions[1].end_call = 0;
    context.functions[1].instruction_hooks[-1] = "never written";
    auto t = translate(context, 0);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.calls, (std::vector<std::string>{"function_start empty 0", "function_end"}));
    EXPECT_EQ(t.text, "    TRACE_ENTRY()\n");
    t = translate(context, 1);
    ASSERT_TRUE(t.ok) << t.err;
    EXPECT_EQ(t.calls, (std::vector<std::string>{"function_start stub 1", "call 0", "function_end"}));
    EXPECT_EQ(t.text, "    TRACE_ENTRY()\n");
}

TEST(Translate, TextHooksGoToTheOutputStream) {
    Context context;
    add_function(context, "f", F, {sw(4, 0, 29), jr(31), nop});
    context.functions[0].instruction_hooks[-1] = "entry_hook();";
    context.functions[0].instruction_hooks[1] = "before_return();";
    context.functions[0].store_completion_hooks[0] = "after_store();";
    const auto t = translate(context, 0);
    ASSERT_TRUE(t.ok) << t.err;
    EXPECT_EQ(t.text.find("    entry_hook();\n"), 0u);
    const auto store = t.text.find("    after_store();\n");
    const auto before = t.text.find("    before_return();\n");
    EXPECT_NE(store, std::string::npos);
    EXPECT_NE(before, std::string::npos);
    EXPECT_LT(store, before);
}

TEST(Translate, CoprocessorControlAndSystemInstructions) {
    Context context;
    add_function(context, "f", F,
                 {mfc0(8, 12), mtc0(9, 12), cfc1(10, 31), ctc1(11, 31), mult(4, 5), syscall_, break_, jr(31), nop});
    const auto t = translate(context, 0);
    ASSERT_TRUE(t.ok) << t.err;
    std::vector<std::string> emitted;
    for (const auto& call : t.calls) {
        if (call.rfind("comment", 0) != 0) {
            emitted.push_back(call);
        }
    }
    EXPECT_EQ(emitted, (std::vector<std::string>{"function_start f 0", "cop0_status_read 8", "cop0_status_write 9",
                                                 "cop1_cs_read 10", "cop1_cs_write 11", "muldiv mult 4 5",
                                                 "syscall 0x80000114", "return 0", "break 0x80000118", "return 0",
                                                 "function_end"}));
}

TEST(Translate, FloatingPointChecksPrecedeTheirOperation) {
    Context context;
    add_function(context, "f", F, {add_s(2, 4, 6), sdc1(8, 16, 29), swc1(9, 20, 29), jr(31), nop});
    const auto t = translate(context, 0);
    ASSERT_TRUE(t.ok) << t.err;
    EXPECT_EQ(shape(t.calls),
              (Shape{"function_start f", "comment 0x80000100", "check_fr 2", "check_fr 4", "check_fr 6",
                     "check_nan 4", "check_nan 6", "binary AddS", "comment 0x80000104", "check_fr 8", "store Sdc1",
                     "comment 0x80000108", "store Swc1", "comment 0x8000010C", "comment 0x80000110", "return 0",
                     "comment 0x80000110", "function_end"}));
    EXPECT_EQ(t.calls[6], "check_nan 6 s");
}

TEST(Translate, JumpTableBecomesASwitchOverItsEntries) {
    Context context;
    // sltiu-free form of the assembler's macro: lui $at; addu $at, $at, $t7; lw $t7, lo($at); jr $t7.
    const uint32_t table = kBase + 0x2000;
    add_function(context, "f", F,
                 {lui(1, table >> 16), addu(1, 1, 15), lw(15, int32_t(table & 0xFFFF), 1), jr(15), nop,
                  addiu(2, 0, 1), jr(31), nop, addiu(2, 0, 2), jr(31), nop});
    const uint32_t entries[] = {F + 0x14, F + 0x20, F + 0x14};
    for (size_t k = 0; k < 3; ++k) {
        for (int byte = 0; byte < 4; ++byte) {
            context.rom[0x2000 + 4 * k + byte] = uint8_t(entries[k] >> (24 - 8 * byte));
        }
    }
    const auto t = translate(context, 0);
    ASSERT_TRUE(t.ok) << t.err;
    EXPECT_EQ(shape(t.calls),
              (Shape{"function_start f", "comment 0x80000100", "unary Lui", "comment 0x80000104", "jtbl_addend 0x8000010C",
                     "binary Add32", "comment 0x80000108", "binary Add32", "comment 0x8000010C", "comment 0x80000110",
                     "switch 0x8000010C", "case 0", "case 1", "case 2", "switch_error 0x8000010C",
                     "switch_close", "comment 0x80000110", "label L_80000114", "comment 0x80000114",
                     "binary Add32", "comment 0x80000118", "comment 0x8000011C", "return 0", "comment 0x8000011C",
                     "label L_80000120", "comment 0x80000120", "binary Add32", "comment 0x80000124",
                     "comment 0x80000128", "return 0", "comment 0x80000128", "function_end"}));
    // The entry load reads the entry's address: the lw is translated as addiu.
    EXPECT_EQ(t.calls[7], "binary Add32 Rt None(Rs),None(ImmS16) rd=4 rs=1 rt=15 sa=0 fd=0 fs=4 ft=15 cs=4 imm=0x2000");
    EXPECT_EQ(t.calls[4], "jtbl_addend 0x8000010C 15");
    EXPECT_EQ(t.calls[12], "case 1 L_80000120");
    EXPECT_EQ(t.calls[14], "switch_error 0x8000010C 0x80002000");
}

TEST(Translate, StaticFunctionsAreNamedAndListedAndNeedAList) {
    Context context;
    add_function(context, "f", F, {jal(kBase + 0x800), nop, jr(31), nop});
    auto t = translate(context, 0);
    ASSERT_TRUE(t.ok) << t.err;
    EXPECT_NE(std::find(t.calls.begin(), t.calls.end(), "call_named static_0_80000800"), t.calls.end());
    ASSERT_EQ(t.statics.size(), 1u);
    EXPECT_EQ(t.statics[0], (std::vector<uint32_t>{kBase + 0x800}));

    // The live path passes no lists: the function fails instead of writing through a missing vector.
    t = translate(context, 0, true);
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.err, "Static function 0x80000800 called from f cannot be created: no static function list for "
                     "section 0\nError in recompiling f, clearing output file\n");
    EXPECT_EQ(shape(t.calls).back(), "comment 0x80000100");
}

// Every failure: the instruction words, the message of process_instruction or the analysis, and
// the driver's line that follows.
struct FailureCase {
    const char* name;
    std::vector<uint32_t> words;
    std::string err;
    std::string out;
};

class TranslateFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(TranslateFailure, PrintsItsMessageAndStops) {
    const auto& c = GetParam();
    Context context;
    add_function(context, "f", F, c.words);
    const auto t = translate(context, 0);
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.err, c.err);
    EXPECT_EQ(t.out, c.out);
    EXPECT_NE(shape(t.calls).back(), "function_end");
}

const std::string kDriver = "Error in recompiling f, clearing output file\n";

INSTANTIATE_TEST_SUITE_P(
    Messages, TranslateFailure,
    testing::Values(
        FailureCase{"mfc0", {mfc0(8, 13)}, "Unhandled cop0 register in mfc0: 13\n" + kDriver, ""},
        FailureCase{"mtc0", {mtc0(8, 9)}, "Unhandled cop0 register in mtc0: 9\n" + kDriver, ""},
        FailureCase{"cfc1", {cfc1(8, 0)}, "Invalid FP control register for cfc1: 0\n" + kDriver, ""},
        FailureCase{"ctc1", {ctc1(8, 30)}, "Invalid FP control register for ctc1: 30\n" + kDriver, ""},
        FailureCase{"jalr", {jalr(30, 25), nop}, "Invalid return address reg for jalr: f30\n" + kDriver, ""},
        FailureCase{"teq", {teq(4, 5)}, "Unhandled instruction: teq\n" + kDriver, ""},
        FailureCase{"branch", {j(kBase + 0x20000), nop},
                    "Unhandled branch in f at 0x80000100 to 0x80020000\n" + kDriver, ""},
        FailureCase{"jal", {jal(kBase + 0x20000), nop}, "No function found for jal target: 0x80020000\n" + kDriver, ""},
        FailureCase{"delay slot", {jr(31), teq(0, 0)}, "Unhandled instruction: teq\n" + kDriver, ""},
        FailureCase{"lw alignment", {lw(8, 6, 29)},
                    "Invalid alignment on offset for lw from stack: 6\nFailed to analyze f\n", ""},
        FailureCase{"lw misaligned negative", {lw(8, -3, 29)},
                    "Invalid alignment on offset for lw from stack: -3\nFailed to analyze f\n", ""},
        FailureCase{"lw negative", {lw(8, -4, 29)}, "Negative offset for lw from stack: -4\nFailed to analyze f\n", ""},
        FailureCase{"sw alignment", {sw(8, 2, 29)},
                    "Invalid alignment on offset for sw to stack: 2\nFailed to analyze f\n", ""},
        FailureCase{"sw negative", {sw(8, -8, 29)}, "Negative offset for sw to stack: -8\nFailed to analyze f\n", ""},
        FailureCase{"table outside",
                    {lui(1, 0x8000), addu(1, 1, 15), lw(15, 0x3000, 1), jr(15), nop},
                    "Failed to analyze f\n",
                    "Failed to determine size of jump table at 0x80003000 for instruction at 0x8000010C\n"}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(Translate, StoreCompletionHookOnANonStoreFailsBeforeEmitting) {
    Context context;
    add_function(context, "f", F, {addiu(2, 0, 1), jr(31), nop});
    context.functions[0].store_completion_hooks[0] = "x";
    const auto t = translate(context, 0);
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.err, "Store-completion hook targets non-store instruction at 0x80000100 in f\n" + kDriver);
    EXPECT_EQ(t.calls, (std::vector<std::string>{"function_start f 0"}));
}

} // namespace translate_test
