#include "re64/gbi/gbi_extended.hpp"
#include "re64/gbi/gbi_manager.hpp"

#include "gbi_fixture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using namespace RE64;

DisplayListSink* seenState = nullptr;
DisplayList* seenCursor = nullptr;
uint32_t seenCommand = 0;

template <uint32_t N>
void recordCommand(DisplayListSink* state, DisplayList** dl) {
    seenState = state;
    seenCursor = *dl;
    seenCommand = N;
    *dl += 1; // a multi-record command leaves the cursor on its last record
}

template <size_t... N>
std::array<GBIFunction, GBI_EXTENDED::CommandCount> recorders(std::index_sequence<N...>) {
    return {&recordCommand<N>...};
}

// Every entry filled with a recorder for the test's length, then the real table again.
class GBIExtendedTest : public ::testing::Test {
protected:
    void SetUp() override {
        GBI_EXTENDED::Map = recorders(std::make_index_sequence<GBI_EXTENDED::CommandCount>());
        GBI_EXTENDED::MapInitialized = 1;
    }
    void TearDown() override {
        GBI_EXTENDED::Map = {};
        GBI_EXTENDED::initialize();
    }
};

void expectUnsupported(const std::function<void()>& call) {
    re64_test::expectRuntimeError(call, "Unsupported extended display-list opcode");
}

TEST_F(GBIExtendedTest, CommandWords) {
    for (uint32_t op = 0; op < GBI_EXTENDED::CommandCount; ++op) {
        SCOPED_TRACE(op);
        uint32_t expected = 1;
        if (op == 2 || op == 8) {
            expected = 3;
        } else if ((op >= 3 && op <= 7) || op == 12 || op == 19 || op == 20 || op == 48 || op == 49) {
            expected = 2;
        }
        EXPECT_EQ(GBI_EXTENDED::commandWords(op), expected);
    }
    for (uint32_t op : {57u, 58u, 0x100u, 0xFFFFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(op);
        expectUnsupported([&] { GBI_EXTENDED::commandWords(op); });
    }
    GBI_EXTENDED::Map[20] = nullptr;
    expectUnsupported([&] { GBI_EXTENDED::commandWords(20); });
    GBI_EXTENDED::MapInitialized = 0;
    expectUnsupported([&] { GBI_EXTENDED::commandWords(0); });
}

TEST_F(GBIExtendedTest, DispatchBySubOpcode) {
    DisplayList list[3];
    DisplayListSink* const state = reinterpret_cast<DisplayListSink*>(0x1234);
    list[0].w0 = 0x64000038; // prefix 0x64, sub-opcode 56
    DisplayList* cursor = &list[0];
    GBI_EXTENDED::extendedOp(state, &cursor);
    EXPECT_EQ(seenCommand, 56u);
    EXPECT_EQ(seenState, state);
    EXPECT_EQ(seenCursor, &list[0]);
    EXPECT_EQ(cursor, &list[1]);

    list[0].w0 = 0xDB00000C; // the prefix byte is not part of the sub-opcode
    cursor = &list[0];
    GBI_EXTENDED::extendedOp(state, &cursor);
    EXPECT_EQ(seenCommand, 12u);

    for (uint32_t w0 : {0x64000039u, 0x64010000u, 0x64FFFFFFu}) {
        SCOPED_TRACE(w0);
        list[0].w0 = w0;
        cursor = &list[0];
        seenCommand = 999;
        expectUnsupported([&] { GBI_EXTENDED::extendedOp(state, &cursor); });
        EXPECT_EQ(seenCommand, 999u);
        EXPECT_EQ(cursor, &list[0]);
    }
    GBI_EXTENDED::Map[7] = nullptr;
    list[0].w0 = 0x64000007;
    expectUnsupported([&] { GBI_EXTENDED::extendedOp(state, &cursor); });
}

TEST(GBIExtended, ManagerFillsTheTableAndHandsOutTheEntry) {
    GBI_EXTENDED::Map = {};
    GBI_EXTENDED::MapInitialized = 0;
    GBIDatabase empty;
    GBIManager manager(empty);
    EXPECT_EQ(GBI_EXTENDED::MapInitialized, 1);
    EXPECT_EQ(GBI_EXTENDED::Map[0], &GBI_EXTENDED::noOp);
    EXPECT_EQ(GBI_EXTENDED::Map[1], &GBI_EXTENDED::print);
    EXPECT_EQ(manager.getExtendedFunction(), &GBI_EXTENDED::extendedOp);
    EXPECT_EQ(GBI_EXTENDED::commandWords(0), 1u);

    DisplayList record;
    record.w0 = 0x64000000;
    DisplayList* cursor = &record;
    manager.getExtendedFunction()(nullptr, &cursor);
    EXPECT_EQ(cursor, &record);
}

} // namespace
