// The microcode display-list walk: extents of the root and of the RDRAM window, command lengths,
// extended commands, dispatch, the command budget and every refusal.

#include "interpreter_fixture.hpp"

#include "re64/gbi/gbi_extended.hpp"

#include <functional>
#include <string>

namespace {

using namespace RE64;
using namespace re64_test;

constexpr uint32_t ListA = 0x200000;
constexpr uint32_t ListB = 0x210000;
constexpr uint32_t WindowEnd = 0x800000;

TEST_F(InterpreterTest, AnEmptyRootRunsNothingAndStillCountsOneList) {
    DisplayList root[1];
    state.taskFinal = true;
    const uint64_t samples = HealthOn::samples();
    interpreter.processDisplayLists(0x2468, root, root);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(state.displayListCounter, 1u);
    EXPECT_EQ(state.displayListAddress, 0x2468u);
    EXPECT_EQ(flushCount(), 0);
    EXPECT_EQ(submittedPairs(), 0u);
    EXPECT_FALSE(state.rdramCheckRequested) << "RDRAM was checked once";
    EXPECT_EQ(HealthOn::samples(), samples + 1);
    expectWalkClosed(state);
}

TEST_F(InterpreterTest, RootCommandsRunInOrderInsideAnOpenWalk) {
    std::vector<DisplayList> root = {command(op(OpRecord), 11), command(op(OpTwoWords), 12),
                                     command(op(OpFail), 13), // consumed by the one before
                                     command(op(OpZero), 14), command(op(OpEnd), 15),
                                     command(op(OpFail), 16)}; // after the end of the list
    walkRoot(root);
    ASSERT_EQ(callKinds(), "TTTT");
    const DisplayList* expected[] = {&root[0], &root[1], &root[3], &root[4]};
    for (size_t i = 0; i < calls().size(); ++i) {
        SCOPED_TRACE(i);
        const Call& call = calls()[i];
        EXPECT_EQ(call.state, &state);
        EXPECT_EQ(call.cursor, expected[i]);
        EXPECT_EQ(call.records[0].w1, expected[i]->w1);
        EXPECT_TRUE(call.timerRunning);
        EXPECT_EQ(call.healthActive, 1u);
        EXPECT_TRUE(call.rdramChecked); // before the first command
        EXPECT_EQ(call.flushesBefore, 0);
    }
    EXPECT_EQ(calls()[1].records[1].w1, 13u);
    EXPECT_EQ(interpreter.commandBudget.used(), 4u);
    EXPECT_EQ(state.displayListCounter, 1u);
    expectWalkClosed(state);
}

TEST_F(InterpreterTest, AThreeRecordExtendedCommandIsCheckedAgainstItsRegion) {
    interpreter.extendedOpcode = Prefix;
    const DisplayList ext = command(op(Prefix, ExtendedThree), 0x33);

    // Two records left in the root: refused before it runs.
    std::vector<DisplayList> cut = {command(op(OpRecord)), ext, command(op(OpRecord))};
    expectRuntimeError([&] { walkRoot(cut); }, "Truncated or invalid display-list command extent");
    EXPECT_EQ(callKinds(), "T");
    expectWalkClosed(state);

    // Three left: it runs, and the walk resumes behind its third record.
    calls().clear();
    std::vector<DisplayList> whole = {ext, command(op(OpFail)), command(op(OpFail)), command(op(OpEnd))};
    walkRoot(whole);
    ASSERT_EQ(callKinds(), "XT");
    EXPECT_EQ(calls()[0].cursor, &whole[0]);
    EXPECT_EQ(calls()[0].records.size(), 3u);
    EXPECT_EQ(calls()[1].cursor, &whole[3]);

    // Reached by a branch, the same command is measured against the RDRAM window, not the root.
    calls().clear();
    plant(ListA, {ext, command(op(OpFail)), command(op(OpFail)), command(op(OpEnd))});
    std::vector<DisplayList> branch = {command(op(OpJump), ListA)};
    walkRoot(branch);
    ASSERT_EQ(callKinds(), "TXT");
    EXPECT_EQ(calls()[1].cursor, at(ListA));

    calls().clear();
    plant(WindowEnd - 16, {ext, command(op(OpFail))});
    std::vector<DisplayList> nearEnd = {command(op(OpJump), WindowEnd - 16)};
    expectRuntimeError([&] { walkRoot(nearEnd); }, "Truncated or invalid display-list command extent");
    EXPECT_EQ(callKinds(), "T");
    expectWalkClosed(state);
}

TEST_F(InterpreterTest, CommandsAtFourModEightRunAndOtherMisalignmentsAreRefused) {
    plant(ListA + 4, {command(op(OpRecord), 0x44), command(op(OpEnd))});
    std::vector<DisplayList> root = {command(op(OpJump), ListA + 4)};
    walkRoot(root);
    ASSERT_EQ(callKinds(), "TTT");
    EXPECT_EQ(calls()[1].cursor, at(ListA + 4));
    EXPECT_EQ(calls()[1].records[0].w1, 0x44u);

    calls().clear();
    std::vector<DisplayList> odd = {command(op(OpJump), ListA + 2)};
    expectRuntimeError([&] { walkRoot(odd); }, "Truncated or invalid display-list command extent");
    EXPECT_EQ(callKinds(), "T");
}

TEST_F(InterpreterTest, WithoutAnEndOnlyTheWindowBoundsTheList) {
    plant(ListA, {command(op(OpRecord)), command(op(OpJump), ListB)});
    plant(ListB, {command(op(OpRecord)), command(op(OpEnd)), command(op(OpFail))});
    interpreter.processDisplayLists(ListA, at(ListA), nullptr);
    ASSERT_EQ(callKinds(), "TTTT");
    EXPECT_EQ(calls()[3].cursor, at(ListB + 8));
    EXPECT_EQ(state.displayListAddress, ListA);
    expectWalkClosed(state);

    // The last record of the window runs; the next position has no room left.
    calls().clear();
    plant(WindowEnd - 8, {command(op(OpRecord))});
    expectRuntimeError([&] { interpreter.processDisplayLists(0, at(WindowEnd - 8), nullptr); },
                       "Truncated or invalid display-list command extent");
    EXPECT_EQ(callKinds(), "T");

    // Below the image is outside the window too.
    calls().clear();
    plant(ListA, {command(op(OpWander))});
    std::vector<DisplayList> root = {command(op(OpJump), ListA)};
    expectRuntimeError([&] { walkRoot(root); }, "Truncated or invalid display-list command extent");
    EXPECT_EQ(callKinds(), "TT");
}

TEST_F(InterpreterTest, ExtendedCommandsExistOnlyWhileThePrefixIsNonZero) {
    table.map[Prefix] = table.map[OpRecord];
    std::vector<DisplayList> root = {command(op(OpZero)), command(op(Prefix, ExtendedTwo)), command(op(OpFail)),
                                     command(op(OpEnd))};
    // Prefix 0: opcode 0 and the would-be prefix both belong to the table.
    expectRuntimeError([&] { walkRoot(root); }, "recorded function failed");
    EXPECT_EQ(callKinds(), "TTT");

    calls().clear();
    interpreter.extendedOpcode = Prefix;
    walkRoot(root);
    ASSERT_EQ(callKinds(), "TXT");
    EXPECT_EQ(calls()[1].records.size(), 2u);
    EXPECT_EQ(calls()[2].cursor, &root[3]);
}

TEST_F(InterpreterTest, EveryWalkGetsTheWholeBudget) {
    interpreter.commandBudget = CommandBudget(4);
    std::vector<DisplayList> root = {command(op(OpRecord)), command(op(OpRecord)), command(op(OpRecord)),
                                     command(op(OpEnd))};
    walkRoot(root);
    walkRoot(root);
    EXPECT_EQ(calls().size(), 8u);
    EXPECT_EQ(state.displayListCounter, 2u);
}

TEST_F(InterpreterTest, CommandWordsFollowTheExtendedRuleOnlyWhenAllowed) {
    interpreter.extendedOpcode = Prefix;
    const DisplayList ext = command(op(Prefix, ExtendedThree));
    const DisplayList plain = command(op(OpRecord));
    const DisplayList missing = command(op(0x30));
    struct Case {
        const char* name;
        const DisplayList* command;
        const GBI* table;
        bool allowExtended;
        uint32_t words; // 0: refused
    };
    const Case cases[] = {
        {"extended", &ext, &table, true, 3},
        {"extended without a table", &ext, nullptr, true, 3},
        {"prefix byte as a table opcode", &ext, &table, false, 0},
        {"table function", &plain, &table, true, 1},
        {"no table", &plain, nullptr, false, 0},
        {"no function", &missing, &table, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.words == 0) {
            expectRuntimeError([&] { interpreter.commandWords(c.command, c.table, c.allowExtended); },
                               "Unsupported display-list opcode");
        } else {
            EXPECT_EQ(interpreter.commandWords(c.command, c.table, c.allowExtended), c.words);
        }
    }
    const DisplayList unknown = command(op(Prefix, 57));
    expectRuntimeError([&] { interpreter.commandWords(&unknown, &table, true); },
                       "Unsupported extended display-list opcode");
}

// Each refusal from its condition; the walk is closed afterwards and the next task runs normally.
TEST_F(InterpreterTest, EachRefusalEndsTheWalkAndTheNextTaskRuns) {
    alignas(8) static uint8_t bytes[64];
    struct Case {
        const char* message;
        std::function<void()> prepare;
        std::vector<DisplayList> root;
        bool walkOpened;
        const char* ran;
    };
    const std::vector<Case> cases = {
        {"Display-list task has no supported graphics microcode",
         [this] { interpreter.currentGBI = nullptr; },
         {command(op(OpRecord))}, false, ""},
        {"Invalid graphics task root extent", nullptr, {}, false, ""},
        {"Truncated or invalid display-list command extent", nullptr, {command(op(OpJump), WindowEnd)}, true, "T"},
        {"Unsupported display-list opcode", nullptr, {command(op(OpRecord)), command(op(0x30))}, true, "T"},
        {"Unsupported graphics display-list opcode",
         [this] {
             interpreter.extendedOpcode = Prefix;
             interpreter.extendedFunction = nullptr;
         },
         {command(op(Prefix, ExtendedTwo)), command(op(OpRecord))}, true, ""},
        {"Unsupported extended display-list opcode",
         [this] { interpreter.extendedOpcode = Prefix; },
         {command(op(Prefix, 57))}, true, ""},
        {"Display-list command budget exceeded",
         [this] { interpreter.commandBudget = CommandBudget(50); },
         {command(op(OpStay))}, true, nullptr},
        {"recorded function failed", nullptr, {command(op(OpRecord)), command(op(OpFail))}, true, "TT"},
    };
    const GBIFunction extended = interpreter.extendedFunction;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        calls().clear();
        if (c.prepare) {
            c.prepare();
        }
        const uint64_t samples = HealthOn::samples();
        const uint64_t counter = state.displayListCounter;
        std::vector<DisplayList> root = c.root;
        if (root.empty()) {
            // A root that ends before it starts.
            expectRuntimeError(
                [&] {
                    interpreter.processDisplayLists(0, reinterpret_cast<DisplayList*>(bytes + 8),
                                                    reinterpret_cast<DisplayList*>(bytes));
                },
                c.message);
            expectRuntimeError([&] { interpreter.processDisplayLists(0, nullptr, nullptr); }, c.message);
        } else {
            expectRuntimeError([&] { walkRoot(root); }, c.message);
        }
        if (c.ran != nullptr) {
            EXPECT_EQ(callKinds(), c.ran);
        } else {
            EXPECT_EQ(calls().size(), 50u); // the budget: every charged command ran, the next one did not
        }
        expectWalkClosed(state);
        EXPECT_EQ(HealthOn::samples(), samples + (c.walkOpened ? 1 : 0));
        EXPECT_EQ(state.displayListCounter, counter + (c.walkOpened ? 1 : 0));

        interpreter.currentGBI = &table;
        interpreter.extendedOpcode = 0;
        interpreter.extendedFunction = extended;
        interpreter.commandBudget = CommandBudget();
        calls().clear();
        std::vector<DisplayList> next = {command(op(OpRecord)), command(op(OpEnd))};
        walkRoot(next);
        EXPECT_EQ(callKinds(), "TT");
    }

    // A root that starts at a misaligned host address is refused at its first command.
    calls().clear();
    expectRuntimeError(
        [&] {
            interpreter.processDisplayLists(0, reinterpret_cast<DisplayList*>(bytes + 2),
                                            reinterpret_cast<DisplayList*>(bytes + 18));
        },
        "Truncated or invalid display-list command extent");
    EXPECT_TRUE(calls().empty());
}

} // namespace
