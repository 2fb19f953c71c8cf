// Selecting the command table of a task's microcode: one lookup per identified address pair, a new
// lookup at every task while a pair is unknown, the flush before a load from inside a list, and the
// task and load reset hooks.

#include "interpreter_fixture.hpp"

#include <gtest/gtest.h>

#include <xxhash.h>

#include <cstring>

namespace {

using namespace RE64;
using namespace re64_test;

constexpr uint32_t TextA = 0x300000, DataA = 0x310000;
constexpr uint32_t TextB = 0x320000, DataB = 0x330000;
constexpr uint32_t TextC = 0x340000, DataC = 0x350000;
constexpr uint32_t Unknown = 0x360000;

const GBIInstance rowA{"hooked build", static_cast<uint32_t>(GBIFamily::F3DEX2), 0, 1, 0, 0, 0};
const GBIInstance rowB{"plain build", static_cast<uint32_t>(GBIFamily::F3D), 0, 0, 0, 0, 0};
const GBIInstance rowC{"build without a table", static_cast<uint32_t>(GBIFamily::S2DEX), 0, 0, 0, 0, 0};

uint64_t digest(uint32_t address, uint32_t size) { return XXH3_64bits(sharedImage().data() + address, size); }

void noRDPCommands(GBI*, bool) {}

void hookedSetup(GBI* gbi) {
    fillRecordingTable(*gbi);
    gbi->resetHook = taskHook();
    gbi->loadHook = loadHook();
}

void plainSetup(GBI* gbi) { fillRecordingTable(*gbi); }

class MicrocodeTest : public InterpreterTest {
protected:
    static GBIDatabase& plantedDatabase() {
        static GBIDatabase db = [] {
            uint32_t seed = 40;
            for (uint32_t region : {TextA, DataA, TextB, DataB, TextC, DataC, Unknown}) {
                sharedImage().fillPattern(region, 0x400, seed++);
            }
            GBIDatabase planted;
            planted.textSegments = {{0x200, digest(TextA, 0x200), {&rowA}},
                                    {0x100, digest(TextB, 0x100), {&rowB}},
                                    {0x180, digest(TextC, 0x180), {&rowC}}};
            planted.dataSegments = {{0x80, digest(DataA, 0x80), {&rowA}},
                                    {0x88, digest(DataB, 0x88), {&rowB}},
                                    {0x90, digest(DataC, 0x90), {&rowC}}};
            return planted;
        }();
        return db;
    }
    static const GBISetups& plantedSetups() {
        static const GBISetups setups = [] {
            GBISetups s;
            s.rdp = &noRDPCommands;
            s.families[static_cast<uint32_t>(GBIFamily::F3DEX2)] = &hookedSetup;
            s.families[static_cast<uint32_t>(GBIFamily::F3D)] = &plainSetup;
            return s;
        }();
        return setups;
    }

    MicrocodeTest() { micro.setup(&state); }

    Interpreter micro{plantedDatabase(), plantedSetups()};
};

TEST_F(MicrocodeTest, AFoundPairIsLookedUpOnceAndItsTaskHookRunsEveryTime) {
    micro.loadUCodeGBI(TextA | 0x80000007u, DataA | 0x3u, true);
    GBI* gbi = micro.currentGBI;
    ASSERT_NE(gbi, nullptr);
    EXPECT_EQ(gbi->family, static_cast<uint32_t>(GBIFamily::F3DEX2));
    EXPECT_EQ(micro.uCodeTextAddress, TextA);
    EXPECT_EQ(micro.uCodeDataAddress, DataA);
    EXPECT_EQ(rsp.NoN, 1); // the table went to the RSP
    EXPECT_EQ(callKinds(), "H");
    EXPECT_EQ(calls()[0].state, &state);
    EXPECT_EQ(flushCount(), 0); // a task start does not flush

    // Marks that a second lookup would overwrite: the row's flags and the RSP's copy of them.
    gbi->NoN = 9;
    rsp.NoN = 0;
    micro.loadUCodeGBI(TextA, DataA, true);
    EXPECT_EQ(micro.currentGBI, gbi);
    EXPECT_EQ(gbi->NoN, 9);
    EXPECT_EQ(rsp.NoN, 0);
    EXPECT_EQ(callKinds(), "HH");
}

TEST_F(MicrocodeTest, AnUnknownPairIsLookedUpAtEveryTaskUntilItsBytesAreKnown) {
    micro.loadUCodeGBI(TextA, DataA, true);
    calls().clear();
    ::testing::internal::CaptureStderr();
    micro.loadUCodeGBI(Unknown, DataA, true);
    const std::string first = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(first.rfind("Unable to find a matching GBI in the current database.", 0), 0u) << first;
    EXPECT_EQ(micro.currentGBI, nullptr);
    EXPECT_EQ(micro.uCodeTextAddress, 0xFFFFFFFFu) << "an unknown pair is not kept";
    EXPECT_TRUE(calls().empty()); // no table, no hooks

    DisplayList root[1] = {command(op(OpRecord))};
    expectRuntimeError([&] { micro.processDisplayLists(0, root, root + 1); },
                       "Display-list task has no supported graphics microcode");

    // The same pair's bytes become the hooked build: the next task looks again and finds it.
    std::memcpy(sharedImage().data() + Unknown, sharedImage().data() + TextA, 0x200);
    ::testing::internal::CaptureStderr();
    micro.loadUCodeGBI(Unknown, DataA, true);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(micro.currentGBI, nullptr);
    EXPECT_EQ(micro.currentGBI->family, static_cast<uint32_t>(GBIFamily::F3DEX2));
    EXPECT_EQ(micro.uCodeTextAddress, Unknown);
    EXPECT_EQ(callKinds(), "H");
    // Put back for the other tests sharing the image.
    sharedImage().fillPattern(Unknown, 0x400, 46);
}

TEST_F(MicrocodeTest, ALoadFromAListFlushesFirstAndRunsTheLoadHook) {
    micro.loadUCodeGBI(TextB, DataB, true);
    ASSERT_NE(micro.currentGBI, nullptr);
    EXPECT_EQ(micro.currentGBI->family, static_cast<uint32_t>(GBIFamily::F3D));
    EXPECT_TRUE(calls().empty()); // a table without hooks runs none

    openDrawCall(state);
    micro.loadUCodeGBI(TextA, DataA, false);
    EXPECT_EQ(flushCount(), 1);
    ASSERT_EQ(callKinds(), "L");
    EXPECT_EQ(calls()[0].flushesBefore, 1); // after the flush
    EXPECT_EQ(micro.currentGBI->family, static_cast<uint32_t>(GBIFamily::F3DEX2));

    // The same pair again from a list: still a flush, no lookup, the load hook again.
    openDrawCall(state);
    micro.loadUCodeGBI(TextA, DataA, false);
    EXPECT_EQ(flushCount(), 2);
    EXPECT_EQ(callKinds(), "LL");

    // Back to the plain build: flushed, and nothing of the hooked table runs.
    openDrawCall(state);
    micro.loadUCodeGBI(TextB, DataB, false);
    EXPECT_EQ(flushCount(), 3);
    EXPECT_EQ(callKinds(), "LL");
    EXPECT_EQ(micro.currentGBI->family, static_cast<uint32_t>(GBIFamily::F3D));
}

TEST_F(MicrocodeTest, AFailedLookupLeavesNoTableAndThePairUncached) {
    micro.loadUCodeGBI(TextA, DataA, true);
    EXPECT_THROW(micro.loadUCodeGBI(TextC, DataC, true), std::runtime_error);
    EXPECT_EQ(micro.currentGBI, nullptr);
    EXPECT_EQ(micro.uCodeTextAddress, 0xFFFFFFFFu) << "no pair cached without its table";
    EXPECT_EQ(micro.uCodeDataAddress, 0xFFFFFFFFu);
    // Asked again, it is looked up again and refused again.
    EXPECT_THROW(micro.loadUCodeGBI(TextC, DataC, true), std::runtime_error);
    // The earlier pair is looked up again and finds its table.
    micro.loadUCodeGBI(TextA, DataA, true);
    ASSERT_NE(micro.currentGBI, nullptr);
    EXPECT_EQ(micro.currentGBI->family, static_cast<uint32_t>(GBIFamily::F3DEX2));
    EXPECT_EQ(micro.uCodeTextAddress, TextA);
}

TEST_F(MicrocodeTest, AWalkUsesTheTableOfTheMicrocodeJustLoaded) {
    micro.loadUCodeGBI(TextA, DataA, true);
    calls().clear();
    std::vector<DisplayList> root = {command(op(OpRecord), 1), command(op(OpEnd), 2)};
    micro.processDisplayLists(0, root.data(), root.data() + root.size());
    ASSERT_EQ(callKinds(), "TT");
    EXPECT_EQ(calls()[1].cursor, &root[1]);
}

} // namespace
