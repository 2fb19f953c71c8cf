// The hook command walked under an F3D-style table (no-op opcode 0x00) and an F3DEX2-style one
// (0xE0): the version query, registering and scoping the extended prefix, calls and branches, and
// every refusal with the prefix, depth and enable flag left as they were.

#include "extended_assembler.hpp"
#include "f3d_fixture.hpp"

#include "enhancements/display_list_blocks.hpp"
#include "re64/gbi/gbi_extended.hpp"
#include "scope_walk.hpp"

#include <limits>

namespace extended_hook_test {

using namespace RE64;
using namespace re64_test;
namespace d = re64_test::dl;

constexpr uint32_t Prefix = 0x64;
constexpr uint32_t OtherPrefix = 0x65;
// The UI replacement-alpha scope command under the prefix, entering a scope.
constexpr uint32_t AlphaScopeWord = 0x64000038;

struct ExtendedPrefix {
    uint8_t opcode = 0;
    uint32_t depth = 0;
    bool enabled = false;
    bool operator==(const ExtendedPrefix&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ExtendedPrefix& p) {
    return out << "{opcode " << uint32_t(p.opcode) << ", depth " << p.depth << ", enabled " << p.enabled << "}";
}

// The function a copied table holds at the prefix's opcode, so that a record the walk hands to the
// table instead of the extended set is seen.
int tableCalls = 0;
void tableCommand(DisplayListSink*, DisplayList**) { ++tableCalls; }

class ExtendedHookTest : public F3DWalkTest {
protected:
    // Identifies the style's table and clears what earlier cases left.
    void begin(const d::TableStyle& style) {
        identify(style.family);
        state.resetExtendedGBI();
        state.returnAddressStack.clear();
        state.setExtendedRDRAM(false);
        rdp.uiAlphaScopeDepth = 0;
        rsp.modifyGeometryMode(0, 0);
        tableCalls = 0;
    }

    ExtendedPrefix prefix() const {
        return {interpreter.extendedOpcode, interpreter.extendedDepth, interpreter.extendedEnabled};
    }
    void setPrefix(const ExtendedPrefix& p) {
        interpreter.extendedOpcode = p.opcode;
        interpreter.extendedDepth = p.depth;
        interpreter.extendedEnabled = p.enabled;
    }

    void run(std::initializer_list<d::Command> commands, uint32_t address = RootAddress) {
        d::ListAssembler list(address);
        list.add(commands);
        plantAndWalk(list);
    }
};

TEST_F(ExtendedHookTest, ARecordWithoutTheMagicIsAPlainNoOpWhateverItsSecondWordHolds) {
    sharedImage().storeWord(DataAddress, 0xAAAAAAAA);
    for (const d::TableStyle& style : d::tableStyles()) {
        SCOPED_TRACE(style.name);
        begin(style);
        for (uint32_t low : {0x000000u, 0x525465u, 0x525444u, 0x645452u, 0xFFFFFFu}) {
            for (uint32_t w1 : {0x00000000u | DataAddress, 0x10000064u, 0x20000000u, 0x30000000u | OtherListAddress,
                                0x40000000u | OtherListAddress, 0x50000064u, 0x60000000u, 0x80000000u,
                                0xFFFFFFFFu}) {
                SCOPED_TRACE(testing::Message() << std::hex << low << " " << w1);
                run({{d::word(d::op(style.noOp, low), w1)}, style.setGeometryBits(0x4), style.end()});
                EXPECT_EQ(prefix(), ExtendedPrefix{});
                EXPECT_EQ(state.returnAddressStack.depth(), 0u);
                EXPECT_NE(rsp.geometryMode() & 0x4, 0u) << "the walk went on behind the record";
                EXPECT_EQ(interpreter.commandBudget.used(), 3u);
            }
        }
        EXPECT_EQ(sharedImage().loadWord(DataAddress), 0xAAAAAAAAu) << "no version was written";
    }
}

TEST_F(ExtendedHookTest, TheVersionQueryWritesOneOnlyToAWordInsideTheImage) {
    constexpr uint32_t LastWord = 0x7FFFFC;
    for (const d::TableStyle& style : d::tableStyles()) {
        SCOPED_TRACE(style.name);
        begin(style);
        // Segmented and masked to eight bytes as every RSP address.
        sharedImage().storeWord(DataAddress + 8, 0);
        rsp.setSegment(3, DataAddress);
        run({d::hook::version(style.noOp, d::segmented(3, 0xC)), style.end()});
        EXPECT_EQ(sharedImage().loadWord(DataAddress + 8), 1u);

        // The image's last word is reached through a physical segment base under extended RDRAM,
        // which also lets an address that is not a multiple of four through the translation.
        state.setExtendedRDRAM(true);
        rsp.setSegment(4, 0x80000000u);
        rsp.setSegment(5, 0x80000002u);
        sharedImage().storeWord(LastWord, 0x55555555);
        run({d::hook::version(style.noOp, d::segmented(4, LastWord)), style.end()});
        EXPECT_EQ(sharedImage().loadWord(LastWord), 1u);

        sharedImage().storeWord(LastWord, 0x55555555);
        sharedImage().storeWord(0x100, 0x55555555);
        for (uint32_t argument : {d::segmented(4, 0x800000), d::segmented(5, 0x100), d::segmented(4, 0xFFFFFC)}) {
            SCOPED_TRACE(argument);
            expectRuntimeError([&] { run({d::hook::version(style.noOp, argument), style.end()}); },
                               "Extended GBI version destination is outside RDRAM");
        }
        state.setExtendedRDRAM(false);
        expectRuntimeError([&] { run({d::hook::version(style.noOp, d::segmented(0, 0x800000)), style.end()}); },
                           "Extended GBI version destination is outside RDRAM");
        EXPECT_EQ(sharedImage().loadWord(LastWord), 0x55555555u);
        EXPECT_EQ(sharedImage().loadWord(0x100), 0x55555555u);
    }
}

TEST_F(ExtendedHookTest, AnEnabledPrefixTakesItsRecordsFromTheTable) {
    for (const d::TableStyle& style : d::tableStyles()) {
        SCOPED_TRACE(style.name);
        // The real tables have nothing at 0x64: the record is refused before the enable.
        begin(style);
        expectRuntimeError([&] { run({{d::word(AlphaScopeWord, 1)}, style.end()}); },
                           "Unsupported display-list opcode");

        // A table with a function there gets the record before the enable, never after.
        GBI* const real = interpreter.currentGBI;
        GBI table = *real;
        table.map[Prefix] = &tableCommand;
        interpreter.currentGBI = &table;
        run({{d::word(AlphaScopeWord, 1)}, style.end()});
        EXPECT_EQ(tableCalls, 1);
        EXPECT_EQ(rdp.uiAlphaScopeDepth, 0u);

        run({d::hook::enable(style.noOp, Prefix), {d::word(AlphaScopeWord, 1)}, style.end()});
        EXPECT_EQ(tableCalls, 1);
        EXPECT_EQ(rdp.uiAlphaScopeDepth, 1u);
        EXPECT_EQ(prefix(), (ExtendedPrefix{Prefix, 0, true}));

        // Enabling the active prefix again is accepted; a disable gives the opcode back to the table.
        run({d::hook::enable(style.noOp, Prefix), {d::word(AlphaScopeWord, 1)}, d::hook::disable(style.noOp),
             {d::word(AlphaScopeWord, 1)}, style.end()});
        EXPECT_EQ(rdp.uiAlphaScopeDepth, 2u);
        EXPECT_EQ(tableCalls, 2);
        EXPECT_EQ(prefix(), ExtendedPrefix{});
        interpreter.currentGBI = real;
    }
}

TEST_F(ExtendedHookTest, AScopeKeepsThePrefixUntilItClosesEvenAfterADisable) {
    for (const d::TableStyle& style : d::tableStyles()) {
        SCOPED_TRACE(style.name);
        begin(style);
        GBI* const real = interpreter.currentGBI;
        GBI table = *real;
        table.map[Prefix] = &tableCommand;
        interpreter.currentGBI = &table;
        run({d::hook::enable(style.noOp, Prefix), d::hook::pushScope(style.noOp, Prefix),
             d::hook::disable(style.noOp), {d::word(AlphaScopeWord, 1)}, style.end()});
        EXPECT_EQ(rdp.uiAlphaScopeDepth, 1u) << "recognised inside the scope after the disable";
        EXPECT_EQ(prefix(), (ExtendedPrefix{Prefix, 1, false}));

        run({d::hook::popScope(style.noOp), {d::word(AlphaScopeWord, 1)}, style.end()});
        EXPECT_EQ(prefix(), ExtendedPrefix{});
        EXPECT_EQ(tableCalls, 1) << "the close hands the opcode back to the table";
        EXPECT_EQ(rdp.uiAlphaScopeDepth, 1u);

        // Scopes nest under one prefix without an enable.
        run({d::hook::pushScope(style.noOp, Prefix), d::hook::pushScope(style.noOp, Prefix),
             d::hook::popScope(style.noOp), {d::word(AlphaScopeWord, 0)}, style.end()});
        EXPECT_EQ(prefix(), (ExtendedPrefix{Prefix, 1, false}));
        EXPECT_EQ(rdp.uiAlphaScopeDepth, 0u);
        interpreter.currentGBI = real;
    }
}

// The words the game's hooks write, read by the renderer under the game's no-op: a UI alpha scope
// block opened inside another scope of the same prefix leaves the prefix active until the outer
// scope closes as well; only then does 0x64 belong to the table again.
TEST_F(ExtendedHookTest, NestedHookScopesKeepThePrefixUntilBothClose) {
    namespace e = dwg::enhancements;
    const d::TableStyle& style = d::tableStyles()[0];
    ASSERT_EQ(style.noOp, d::hook::F3DNoOp);
    begin(style);
    GBI* const real = interpreter.currentGBI;
    GBI table = *real;
    table.map[Prefix] = &tableCommand;
    interpreter.currentGBI = &table;
    auto walk = [&](std::initializer_list<e::NativeGfxCommand> commands) {
        d::ListAssembler list(RootAddress);
        for (const e::NativeGfxCommand& c : commands) {
            list.add(d::Command{d::word(c.w0, c.w1)});
        }
        list.add(style.end());
        plantAndWalk(list);
    };
    const auto enter = e::ui_alpha_scope_block(true);
    const auto leave = e::ui_alpha_scope_block(false);
    const int32_t scissors = rdp.scissorStackSize;

    walk({e::scope_open(), e::extended(e::SubOpcode::push_scissor), enter[0], enter[1], enter[2]});
    EXPECT_EQ(prefix(), (ExtendedPrefix{Prefix, 1, false}));
    EXPECT_EQ(rdp.uiAlphaScopeDepth, 1u);
    EXPECT_EQ(rdp.scissorStackSize, scissors + 1);

    walk({leave[0], leave[1], leave[2], e::extended(e::SubOpcode::pop_scissor)});
    EXPECT_EQ(prefix(), (ExtendedPrefix{Prefix, 1, false})) << "the outer scope is still open";
    EXPECT_EQ(rdp.uiAlphaScopeDepth, 0u);
    EXPECT_EQ(rdp.scissorStackSize, scissors);
    EXPECT_EQ(tableCalls, 0);

    walk({e::scope_close(), {0x64000038, 1}});
    EXPECT_EQ(prefix(), ExtendedPrefix{});
    EXPECT_EQ(tableCalls, 1) << "after the last close the table has 0x64 again";
    EXPECT_EQ(rdp.uiAlphaScopeDepth, 0u);
    interpreter.currentGBI = real;
}

// The streams the layout and UI alpha scope hooks write in random interleavings, from every start
// the hooks' own walk test uses, walked through the extended set: none meets an unbalanced pop, an
// unbalanced UI alpha scope or an unknown extended opcode.
TEST_F(ExtendedHookTest, TheScopeHooksStreamsWalkWithoutAnUnbalancedScope) {
    const d::TableStyle& style = d::tableStyles()[0];
    ASSERT_EQ(style.noOp, d::hook::F3DNoOp);
    hook_harness::GuestMemory& memory = hook_harness::shared_guest_memory();
    size_t walked = 0;
    for (const hook_harness::WalkStart& start : hook_harness::scope_walk_starts()) {
        for (uint32_t seed = 0; seed < 6; ++seed) {
            SCOPED_TRACE(testing::Message() << "start 0x" << std::hex << start.start << ", seed " << std::dec << seed);
            const hook_harness::ScopeWalk walk =
                hook_harness::walk_scope_hooks(memory, start.start, start.arena, seed * 7919 + start.start, 60);
            begin(style);
            d::ListAssembler list(RootAddress);
            for (const hook_harness::StreamCommand& c : walk.stream) list.add(d::Command{d::word(c.w0, c.w1)});
            list.add(style.end());
            try {
                plantAndWalk(list);
            } catch (const std::runtime_error& error) {
                ADD_FAILURE() << error.what();
            }
            EXPECT_LE(rdp.uiAlphaScopeDepth, 16u);
            walked += walk.stream.size();
        }
    }
    EXPECT_GT(walked, 1000u);
}

TEST_F(ExtendedHookTest, EveryRefusalThrowsItsMessageAndLeavesThePrefixAlone) {
    struct Row {
        const char* name;
        ExtendedPrefix before;
        d::Command (*hook)(uint32_t noOp);
        const char* message;
    };
    const ExtendedPrefix none{};
    const ExtendedPrefix enabled{Prefix, 0, true};
    const ExtendedPrefix scoped{Prefix, 2, false};
    const ExtendedPrefix full{Prefix, std::numeric_limits<uint32_t>::max(), false};
    const Row rows[] = {
        {"version past the image", enabled, [](uint32_t n) { return d::hook::version(n, 0x800000); },
         "Extended GBI version destination is outside RDRAM"},
        {"enable 0", none, [](uint32_t n) { return d::hook::enable(n, 0); }, "Invalid extended GBI opcode registration"},
        {"enable 0 in the low byte", enabled, [](uint32_t n) { return d::hook::enable(n, 0x100); },
         "Invalid extended GBI opcode registration"},
        {"enable the hook's own opcode", none, [](uint32_t n) { return d::hook::enable(n, n); },
         "Invalid extended GBI opcode registration"},
        {"enable another prefix", enabled, [](uint32_t n) { return d::hook::enable(n, OtherPrefix); },
         "Rejected nested extended GBI opcode"},
        {"enable another prefix inside a scope", scoped, [](uint32_t n) { return d::hook::enable(n, OtherPrefix); },
         "Rejected nested extended GBI opcode"},
        {"disable without an enable", none, [](uint32_t n) { return d::hook::disable(n); },
         "Unbalanced extended GBI disable"},
        {"disable without an enable inside a scope", scoped, [](uint32_t n) { return d::hook::disable(n); },
         "Unbalanced extended GBI disable"},
        {"scope 0", enabled, [](uint32_t n) { return d::hook::pushScope(n, 0); }, "Invalid scoped extended GBI opcode"},
        {"scope of the hook's own opcode", none, [](uint32_t n) { return d::hook::pushScope(n, n); },
         "Invalid scoped extended GBI opcode"},
        {"scope of another prefix", enabled, [](uint32_t n) { return d::hook::pushScope(n, OtherPrefix); },
         "Rejected scoped extended GBI opcode"},
        {"scope at the deepest depth", full, [](uint32_t n) { return d::hook::pushScope(n, Prefix); },
         "Rejected scoped extended GBI opcode"},
        {"close without a scope", enabled, [](uint32_t n) { return d::hook::popScope(n); },
         "Unbalanced extended GBI pop"},
    };
    for (const d::TableStyle& style : d::tableStyles()) {
        SCOPED_TRACE(style.name);
        begin(style);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            setPrefix(row.before);
            expectRuntimeError([&] { run({row.hook(style.noOp), style.end()}); }, row.message);
            EXPECT_EQ(prefix(), row.before);
        }
        for (uint32_t operation = 7; operation <= 15; ++operation) {
            SCOPED_TRACE(operation);
            setPrefix(scoped);
            expectRuntimeError([&] { run({d::hook::record(style.noOp, operation, Prefix), style.end()}); },
                               "Unknown extended GBI hook operation");
            EXPECT_EQ(prefix(), scoped);
        }
        setPrefix(enabled);
        expectRuntimeError([&] { run({{d::word(d::op(style.noOp, d::hook::Magic), 0x80000000u)}, style.end()}); },
                           "Unknown extended GBI hook operation");
        EXPECT_EQ(prefix(), enabled);
    }
}

TEST_F(ExtendedHookTest, ACallReturnsBehindTheHookAndABranchDoesNot) {
    for (const d::TableStyle& style : d::tableStyles()) {
        SCOPED_TRACE(style.name);
        begin(style);
        rsp.setSegment(6, SubListAddress - 0x40);
        d::ListAssembler sub(SubListAddress);
        sub.add({style.setGeometryBits(0x2), style.end()});
        sub.plant();
        run({d::hook::call(style.noOp, d::segmented(6, 0x40)), style.setGeometryBits(0x1), style.end()});
        EXPECT_EQ(rsp.geometryMode() & 0x3, 0x3u);
        EXPECT_EQ(state.returnAddressStack.depth(), 0u);
        EXPECT_EQ(interpreter.commandBudget.used(), 5u);

        rsp.modifyGeometryMode(0, 0);
        d::ListAssembler other(OtherListAddress);
        other.add({style.setGeometryBits(0x8), style.end()});
        other.plant();
        run({d::hook::branch(style.noOp, OtherListAddress), style.setGeometryBits(0x4), style.end()});
        EXPECT_EQ(rsp.geometryMode() & 0xC, 0x8u);
        EXPECT_EQ(interpreter.commandBudget.used(), 3u);

        // A target outside the image is refused before anything is pushed.
        state.setExtendedRDRAM(true);
        rsp.setSegment(7, 0x80800000u);
        expectRuntimeError([&] { run({d::hook::call(style.noOp, d::segmented(7, 0)), style.end()}); },
                           "Display-list data outside RDRAM");
        EXPECT_EQ(state.returnAddressStack.depth(), 0u);
    }
}

TEST_F(ExtendedHookTest, AListThatCallsOrBranchesToItselfMeetsTheWalksGuards) {
    for (const d::TableStyle& style : d::tableStyles()) {
        SCOPED_TRACE(style.name);
        begin(style);
        expectRuntimeError([&] { run({d::hook::call(style.noOp, RootAddress), style.end()}); },
                           "Display-list call stack overflow");
        EXPECT_EQ(state.returnAddressStack.depth(), 0u) << "the refused walk leaves no return address";

        interpreter.commandBudget = CommandBudget(1000);
        expectRuntimeError([&] { run({d::hook::branch(style.noOp, RootAddress), style.end()}); },
                           "Display-list command budget exceeded");
        interpreter.commandBudget = CommandBudget();
    }
}

} // namespace extended_hook_test
