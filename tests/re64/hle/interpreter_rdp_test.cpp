// The raw RDP list walk: input extents, commands cut off at the end of one input and completed by
// the next, the length table and the decoder at the low six bits, extended commands, and refusals.

#include "interpreter_fixture.hpp"

#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace RE64;
using namespace re64_test;

// 0xC8 is opcode 0x08 at the low six bits: four records in the RDP's length table.
constexpr uint8_t FourUnits = 0xC8;
constexpr uint8_t OneUnit = 0xE6;  // 0x26: records, then sets its cursor to null
constexpr uint8_t TwoUnits = 0xE4; // 0x24: two records
constexpr uint8_t Failing = 0x27;

class RDPWalkTest : public InterpreterTest {
protected:
    void walk(std::vector<DisplayList>& input, uint32_t address = 0x3000) {
        interpreter.processRDPLists(address, input.data(), input.data() + input.size());
    }
};

TEST_F(RDPWalkTest, CommandsRunWithTheirLengthsWhateverTheirFunctionsDoToTheCursor) {
    ASSERT_EQ(rdp.commandWordCounts[0x08], 4u);
    ASSERT_EQ(rdp.commandWordCounts[0x24], 2u);
    std::vector<DisplayList> input = {command(op(OneUnit), 1), command(op(TwoUnits), 2), command(0, 3),
                                      command(op(FourUnits), 4), command(0, 5), command(0, 6), command(0, 7),
                                      command(op(OneUnit), 8)};
    const uint64_t samples = HealthOn::samples();
    walk(input, 0x3456);
    ASSERT_EQ(callKinds(), "RRRR");
    const size_t firsts[] = {0, 1, 3, 7};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls()[i].cursor, &input[firsts[i]]);
        EXPECT_TRUE(calls()[i].timerRunning);
        EXPECT_EQ(calls()[i].healthActive, 1u);
        EXPECT_TRUE(calls()[i].rdramChecked);
        EXPECT_EQ(calls()[i].flushesBefore, 0);
    }
    EXPECT_EQ(calls()[2].records.back().w1, 7u);
    EXPECT_EQ(state.displayListCounter, 1u);
    EXPECT_EQ(state.displayListAddress, 0x3456u);
    EXPECT_EQ(HealthOn::samples(), samples + 1);
    EXPECT_EQ(rdp.pendingCommandMissing, 0u);
    expectWalkClosed(state);
}

TEST_F(RDPWalkTest, ACommandCutOffIsHeldAndCompletedByTheNextInput) {
    std::vector<DisplayList> first = {command(op(OneUnit), 1), command(op(FourUnits), 0x10)};
    walk(first);
    EXPECT_EQ(callKinds(), "R");
    EXPECT_EQ(rdp.pendingCommandSize, 8u);
    EXPECT_EQ(rdp.pendingCommandMissing, 24u);
    DisplayList held;
    std::memcpy(&held, rdp.pendingCommandBytes.data(), sizeof(held));
    EXPECT_EQ(held.w0, op(FourUnits));
    EXPECT_EQ(held.w1, 0x10u);

    // 24 bytes finish it; the walk goes on behind them.
    calls().clear();
    std::vector<DisplayList> second = {command(0, 0x11), command(0, 0x12), command(0, 0x13),
                                       command(op(TwoUnits), 0x20), command(0, 0x21), command(op(OneUnit), 0x30)};
    walk(second);
    ASSERT_EQ(callKinds(), "RRR");
    ASSERT_EQ(calls()[0].records.size(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(calls()[0].records[i].w1, 0x10u + i);
    }
    EXPECT_EQ(calls()[1].cursor, &second[3]);
    EXPECT_EQ(calls()[2].cursor, &second[5]);
    EXPECT_EQ(rdp.pendingCommandSize, 0u);
    EXPECT_EQ(rdp.pendingCommandMissing, 0u);
    expectWalkClosed(state);
}

TEST_F(RDPWalkTest, AShortCompletionKeepsCountingAndAnEmptyInputChangesNothing) {
    std::vector<DisplayList> first = {command(op(FourUnits), 0x10)};
    walk(first);
    std::vector<DisplayList> empty(1);
    interpreter.processRDPLists(0, empty.data(), empty.data());
    EXPECT_EQ(rdp.pendingCommandSize, 8u);
    std::vector<DisplayList> second = {command(0, 0x11)};
    walk(second);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(rdp.pendingCommandSize, 16u);
    EXPECT_EQ(rdp.pendingCommandMissing, 16u);
    std::vector<DisplayList> third = {command(0, 0x12), command(0, 0x13)};
    walk(third);
    ASSERT_EQ(callKinds(), "R");
    EXPECT_EQ(calls()[0].records[3].w1, 0x13u);
    EXPECT_EQ(state.displayListCounter, 4u);
}

TEST_F(RDPWalkTest, ExtendedCommandsUseTheirOwnLengthsAndFunction) {
    interpreter.extendedOpcode = Prefix;
    std::vector<DisplayList> input = {command(op(Prefix, ExtendedThree), 1), command(0, 2), command(0, 3),
                                      command(op(OneUnit), 4), command(op(Prefix, ExtendedTwo), 5)};
    walk(input);
    ASSERT_EQ(callKinds(), "XR");
    EXPECT_EQ(calls()[0].records.size(), 3u);
    EXPECT_EQ(calls()[1].cursor, &input[3]);
    EXPECT_EQ(rdp.pendingCommandSize, 8u);
    EXPECT_EQ(rdp.pendingCommandMissing, 8u);

    calls().clear();
    std::vector<DisplayList> rest = {command(0, 6)};
    walk(rest);
    ASSERT_EQ(callKinds(), "X");
    EXPECT_EQ(calls()[0].records[1].w1, 6u);
}

// The held packet is dropped when it fails, so the next input is walked from its own start.
TEST_F(RDPWalkTest, AFailingCompletedPacketLeavesNothingPending) {
    decoder.map[Failing] = decoder.map[0x27];
    rdp.commandWordCounts[Failing] = 2;
    std::vector<DisplayList> first = {command(op(Failing))};
    walk(first);
    std::vector<DisplayList> second = {command(0, 1), command(op(OneUnit), 2)};
    expectRuntimeError([&] { walk(second); }, "recorded function failed");
    EXPECT_EQ(rdp.pendingCommandMissing, 0u);
    EXPECT_EQ(rdp.pendingCommandSize, 0u);
    expectWalkClosed(state);

    calls().clear();
    std::vector<DisplayList> next = {command(op(OneUnit), 3)};
    walk(next);
    ASSERT_EQ(callKinds(), "R");
    EXPECT_EQ(calls()[0].cursor, &next[0]);
}

TEST_F(RDPWalkTest, EachRefusalEndsTheWalkAndTheNextInputRuns) {
    alignas(8) static DisplayList scratch[4];
    uint8_t* bytes = reinterpret_cast<uint8_t*>(scratch);
    struct Case {
        const char* name;
        const char* message;
        std::function<void()> prepare;
        std::function<void()> run;
        bool walkOpened;
    };
    const auto extent = [this, bytes](size_t from, size_t to) {
        return [this, bytes, from, to] {
            interpreter.processRDPLists(0, reinterpret_cast<DisplayList*>(bytes + from),
                                          reinterpret_cast<DisplayList*>(bytes + to));
        };
    };
    const auto pending = [this](uint32_t held, uint32_t missing) {
        return [this, held, missing] {
            rdp.pendingCommandSize = held;
            rdp.pendingCommandMissing = missing;
        };
    };
    // Eight bytes held with this first word, eight missing.
    const auto heldPacket = [this](uint32_t w0) {
        return [this, w0] {
            const DisplayList head = command(w0);
            std::memcpy(rdp.pendingCommandBytes.data(), &head, sizeof(head));
            rdp.pendingCommandSize = 8;
            rdp.pendingCommandMissing = 8;
        };
    };
    const auto input = [this](std::vector<DisplayList> records) {
        return [this, records] {
            std::vector<DisplayList> copy = records;
            walk(copy);
        };
    };
    const std::vector<Case> cases = {
        {"12 bytes", "Invalid RDP input extent", nullptr, extent(0, 12), false},
        {"end before start", "Invalid RDP input extent", nullptr, extent(16, 8), false},
        {"misaligned start", "Invalid RDP input extent", nullptr, extent(2, 10), false},
        {"null start", "Invalid RDP input extent", nullptr,
         [this, bytes] { interpreter.processRDPLists(0, nullptr, reinterpret_cast<DisplayList*>(bytes)); },
         false},
        {"null end", "Invalid RDP input extent", nullptr,
         [this, bytes] { interpreter.processRDPLists(0, reinterpret_cast<DisplayList*>(bytes), nullptr); },
         false},
        {"no decoder", "RDP task has no command decoder", [this] { rdp.gbi = nullptr; },
         input({command(op(OneUnit))}), true},
        {"held 0", "Invalid pending RDP command extent", pending(0, 8), input({command(0)}), true},
        {"held not a multiple of 8", "Invalid pending RDP command extent", pending(12, 8), input({command(0)}), true},
        {"held above 256", "Invalid pending RDP command extent", pending(264, 8), input({command(0)}), true},
        {"missing not a multiple of 8", "Invalid pending RDP command extent", pending(8, 12), input({command(0)}),
         true},
        {"held and missing above 256", "Invalid pending RDP command extent", pending(8, 256), input({command(0)}),
         true},
        {"packet shorter than its opcode", "Pending RDP packet length disagrees with opcode",
         heldPacket(op(FourUnits)), input({command(0), command(op(OneUnit))}), true},
        {"unsupported opcode", "Unsupported RDP display-list opcode", nullptr,
         input({command(op(OneUnit)), command(op(0x30))}), true},
        {"length 0", "Unsupported RDP display-list opcode",
         [this] { rdp.commandWordCounts[0x24] = 0; }, input({command(op(TwoUnits))}), true},
        {"packet with an unsupported opcode", "Unsupported RDP display-list opcode", heldPacket(op(0x30)),
         input({command(0), command(op(OneUnit))}), true},
        {"beyond the packet capacity", "RDP command exceeds the FIFO packet capacity",
         [this] { rdp.commandWordCounts[0x24] = 33; }, input({command(op(TwoUnits))}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls().clear();
        if (c.prepare) {
            c.prepare();
        }
        const uint64_t samples = HealthOn::samples();
        const uint64_t counter = state.displayListCounter;
        expectRuntimeError([&] { c.run(); }, c.message);
        EXPECT_EQ(HealthOn::samples(), samples + (c.walkOpened ? 1 : 0));
        EXPECT_EQ(state.displayListCounter, counter + (c.walkOpened ? 1 : 0));
        expectWalkClosed(state);
        EXPECT_EQ(rdp.pendingCommandMissing, 0u);
        EXPECT_EQ(callKinds(), std::string(c.name) == "unsupported opcode" ? "R" : "");

        rdp.gbi = &decoder;
        rdp.commandWordCounts[0x24] = 2;
        calls().clear();
        std::vector<DisplayList> next = {command(op(OneUnit), 9)};
        walk(next);
        ASSERT_EQ(callKinds(), "R");
        EXPECT_EQ(calls()[0].cursor, &next[0]);
    }
}

} // namespace
