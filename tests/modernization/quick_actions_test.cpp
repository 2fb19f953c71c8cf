// The quick character switch, the weapon shortcuts and the quick throw on a synthetic first player:
// one table of scenarios over the action step, the switch's hook text (as the configuration writes
// it, around fakes of mainValidateRestart and mainChangeLevel), the shortcut hook with a fake of the
// game's weapon selection, and the quick throw's input and finish hooks. Persisting writes a real
// file in a scratch folder.

#include <gtest/gtest.h>

#include "fake_routine.hpp"
#include "guest_context.hpp"
#include "modernization/game_bindings.hpp"
#include "modernization/metadata_file.hpp"
#include "modernization/options.hpp"
#include "modernization/quick_actions.hpp"
#include "player_world.hpp"
#include "test_support/files.hpp"

#include <fstream>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

namespace quick_actions_test {

using namespace dwg::modernization;
using namespace player_world;
using hook_harness::FakeRoutine;
using hook_harness::GuestContext;

constexpr uint32_t control_table_word = 0x800A18B0u;
constexpr uint32_t control_table = 0x80370000u;
constexpr uint32_t fire = 0x8000;
constexpr uint32_t pad_held = 0x800F6DA0u, pad_pressed = 0x800F6DA4u, pad_released = 0x800F6DA8u;
constexpr int slot = 2;

// Weapon action bits.
constexpr uint16_t recall(int key) { return static_cast<uint16_t>(1u << key); }
constexpr uint16_t assign(int key) { return static_cast<uint16_t>(0x10u << key); }
constexpr uint16_t quick_throw = 0x100, assign_throwable = 0x200;

uint8_t* rdram() { return memory().rdram(); }
uint32_t record() { return character_record(0); }
uint8_t held_weapon() { return read_byte(record() + 0x70); }

SaveMetadataState metadata_now() {
    std::lock_guard lock(metadata_mutex);
    return save_metadata;
}

class QuickActions : public testing::Test {
public:
    void SetUp() override {
        lay_out(0, 4, 6000);
        memory().store_byte(game + 3, slot);
        memory().store_half(record() + 0x0A, (1u << 5) | (1u << 8) | (1u << 9) | (1u << 13) | (1u << 11));
        memory().store_byte(record() + 0x70, 5);
        memory().store_half(record() + 0x14 + 2 * 8, 3);
        memory().store_half(record() + 0x14 + 2 * 9, 2);
        memory().store_half(record() + 0x14 + 2 * 11, 0);
        memory().store_word(control_table_word, control_table);
        memory().store_word(control_table, fire);
        std::filesystem::remove(folder_.path() / metadata_file_name);
        ASSERT_TRUE(initialize_save_metadata(folder_.path()));
        // The game's weapon selection: accepts and makes the weapon current.
        selector_ = std::make_unique<FakeRoutine>();
        selector_->runs([](uint8_t*, recomp_context* ctx) {
            memory().store_byte(record() + 0x70, static_cast<uint8_t>(ctx->r6));
        });
        selector_->returns(1);
        set_weapon_selector(selector_->function());
        quick_action_state() = QuickActionState{};
        sample_actions(false, false);
        sample_weapon_actions(0);
        step();
    }
    void TearDown() override {
        flush_save_metadata();
        set_quick_character_switching(false);
        sample_actions(false, false);
        sample_weapon_actions(0);
        set_weapon_selector(nullptr);
    }

    // The action step of one game frame.
    int step(uint32_t v0 = 0) {
        GuestContext ctx;
        ctx.set("v0", v0);
        switch_ctx_ = ctx;
        return dwg_prepare_quick_character_switch(rdram(), switch_ctx_.get());
    }
    // One frame with `actions` newly held: the action step, then the shortcut hook.
    void press(uint16_t actions) {
        sample_weapon_actions(0);
        step();
        sample_weapon_actions(actions);
        step();
        dwg_begin_weapon_shortcuts(rdram(), control().get());
    }
    GuestContext control() {
        GuestContext ctx;
        ctx.set("s0", player).set("sp", stack);
        return ctx;
    }
    std::array<uint8_t, 4> shortcuts_of_slot() { return metadata_now().slots[slot].weapon_shortcuts[0]; }

    std::unique_ptr<FakeRoutine> selector_;
    GuestContext switch_ctx_;
    dwg::test::TempFolder folder_{"dwg-quick-actions"};
};

// The switch's hook text as the configuration inserts it into func_800457F4.
struct SwitchText {
    FakeRoutine validate, change_level;
    void run(recomp_context* ctx) {
        if (dwg_prepare_quick_character_switch(rdram(), ctx) == 0) return;
        auto& m = memory();
        ctx->r29 -= 0x20;
        const auto sp = static_cast<uint32_t>(ctx->r29);
        m.store_word(sp + 0, static_cast<uint32_t>(ctx->r4));
        m.store_word(sp + 4, static_cast<uint32_t>(ctx->r6));
        m.store_word(sp + 8, static_cast<uint32_t>(ctx->r8));
        m.store_word(sp + 12, static_cast<uint32_t>(ctx->r5));
        ctx->r4 = static_cast<int32_t>(sp);
        ctx->r5 = static_cast<int32_t>(sp + 4);
        ctx->r6 = static_cast<int32_t>(sp + 8);
        validate.function()(rdram(), ctx);
        ctx->r4 = static_cast<int32_t>(m.load_word(sp + 0));
        ctx->r5 = static_cast<int32_t>(m.load_word(sp + 12));
        ctx->r6 = static_cast<int32_t>(m.load_word(sp + 4));
        ctx->r8 = static_cast<int32_t>(m.load_word(sp + 8));
        ctx->r7 = 0x10;
        dwg_commit_quick_character_switch(rdram(), ctx);
        m.store_word(sp + 0x10, 1);
        m.store_word(sp + 0x14, 0);
        change_level.function()(rdram(), ctx);
        ctx->r29 += 0x20;
        ctx->r2 = 0;
    }
};

void set_flag(uint32_t flag) {
    const uint32_t byte = game + 0x30 + flag / 8;
    memory().store_byte(byte, static_cast<uint8_t>(read_byte(byte) | 1u << (flag & 7)));
}

TEST_F(QuickActions, Scenarios) {
    struct Scenario {
        const char* what;
        std::function<void(QuickActions&)> run;
    };
    const Scenario scenarios[] = {
        {"QUICK_SWITCH held: no shortcut edge",
         [](QuickActions& t) {
             sample_actions(false, true);
             t.press(assign(1));
             EXPECT_EQ(quick_action_state().pressed_weapon_actions, 0);
             EXPECT_EQ(t.shortcuts_of_slot()[1], 0);
         }},
        {"characters 0 and 2 available with 0 active: switch to 2",
         [](QuickActions&) {
             set_quick_character_switching(true);
             set_flag(0);
             set_flag(2);
             memory().store_half(character_record(2) + 0x74, 7 << 5 | 3);
             memory().store_half(character_record(2) + 0x04, 0xFFE4); // restart point 4, other bits kept
             SwitchText text;
             text.validate.runs([](uint8_t*, recomp_context* ctx) {
                 // The game corrects the region and the restart point in place.
                 memory().store_word(static_cast<uint32_t>(ctx->r5), 9);
                 memory().store_word(static_cast<uint32_t>(ctx->r6), 6);
             });
             text.change_level.returns(0x55);
             sample_actions(false, true);
             GuestContext ctx;
             ctx.set("sp", stack).set("v0", 0);
             text.run(ctx.get());
             ASSERT_EQ(text.change_level.calls().size(), 1u);
             const auto& call = text.change_level.calls()[0];
             EXPECT_EQ(call.a[0], 7u);                    // level
             EXPECT_EQ(call.a[1], 2u);                    // character
             EXPECT_EQ(call.a[2], 9u);                    // region as validated
             EXPECT_EQ(call.a[3], 0x10u);
             EXPECT_EQ(call.t0, 6u);                      // restart point as validated
             ASSERT_TRUE(call.stack.has_value());
             EXPECT_EQ((*call.stack)[0], 1u);
             EXPECT_EQ((*call.stack)[1], 0u);
             EXPECT_EQ(call.sp, stack - 0x20);
             EXPECT_EQ(ctx.word("sp"), stack);
             EXPECT_EQ(ctx.word("v0"), 0u);
             EXPECT_EQ(text.validate.calls()[0].a[0], stack - 0x20);
             EXPECT_EQ(read_half(character_record(2) + 0x74), 7 << 5 | 9);
             EXPECT_EQ(read_half(character_record(2) + 0x04), 0xFFE6);
             // Held: no second edge.
             text.run(ctx.get());
             EXPECT_EQ(text.change_level.calls().size(), 1u);
         }},
        {"flag 92 also set: nothing",
         [](QuickActions& t) {
             set_quick_character_switching(true);
             set_flag(0);
             set_flag(2);
             set_flag(92);
             sample_actions(false, true);
             EXPECT_EQ(t.step(), 0);
         }},
        {"blocked switches",
         [](QuickActions& t) {
             set_flag(1);
             sample_actions(false, true);
             EXPECT_EQ(t.step(), 0) << "option off";
             set_quick_character_switching(true);
             sample_actions(false, false);
             t.step();
             sample_actions(false, true);
             EXPECT_EQ(t.step(1), 0) << "v0 set";
             sample_actions(false, false);
             t.step();
             memory().store_word(guard_word, 1);
             sample_actions(false, true);
             EXPECT_EQ(t.step(), 0) << "guard word";
             memory().store_word(guard_word, 0);
             sample_actions(false, false);
             t.step();
             memory().store_half(next_character_var, 3);
             sample_actions(false, true);
             EXPECT_EQ(t.step(), 0) << "no character";
             memory().store_half(next_character_var, 0);
             sample_actions(false, false);
             t.step();
             sample_actions(false, true);
             EXPECT_EQ(t.step(), 1);
             EXPECT_EQ(t.switch_ctx_.word("a1"), 1u);
         }},
        {"weapon 5 assigned to key 2 stores 6 and persists",
         [](QuickActions& t) {
             t.press(assign(2));
             EXPECT_EQ(t.shortcuts_of_slot()[2], 6);
             flush_save_metadata();
             const auto image = dwg::test::read_file_bytes(t.folder_.path() / metadata_file_name);
             const auto slots = decode_metadata(image);
             ASSERT_TRUE(slots.has_value());
             EXPECT_EQ((*slots)[slot].weapon_shortcuts[0][2], 6);
             EXPECT_EQ(weapon_shortcuts(rdram(), 0).entries[2], 6);
         }},
        {"recalling a key",
         [](QuickActions& t) {
             t.press(recall(0));
             EXPECT_TRUE(t.selector_->calls().empty()) << "an empty key does nothing";
             memory().store_byte(record() + 0x70, 9);
             t.press(assign(0));
             memory().store_byte(record() + 0x70, 5);
             t.press(recall(0));
             ASSERT_EQ(t.selector_->calls().size(), 1u);
             EXPECT_EQ(t.selector_->calls()[0].a[0], object);
             EXPECT_EQ(t.selector_->calls()[0].a[1], player);
             EXPECT_EQ(t.selector_->calls()[0].a[2], 9u);
             EXPECT_EQ(t.selector_->calls()[0].sp, stack - 32);
             EXPECT_EQ(held_weapon(), 9);
             EXPECT_EQ(read_byte(player + 0x585), 9);
         }},
        {"assign and recall in one frame: only the assignment",
         [](QuickActions& t) {
             memory().store_byte(record() + 0x70, 9);
             t.press(assign(0));
             memory().store_byte(record() + 0x70, 5);
             t.press(static_cast<uint16_t>(assign(3) | recall(0)));
             EXPECT_TRUE(t.selector_->calls().empty());
             EXPECT_EQ(t.shortcuts_of_slot()[3], 6);
         }},
        {"the throwable cannot be assigned while weapon 13 is held",
         [](QuickActions& t) {
             memory().store_byte(record() + 0x70, 13);
             t.press(assign_throwable);
             EXPECT_EQ(metadata_now().slots[slot].quick_throwables[0], 8);
             memory().store_byte(record() + 0x70, 9);
             t.press(assign_throwable);
             EXPECT_EQ(metadata_now().slots[slot].quick_throwables[0], 9);
         }},
        {"a throwable with 0 ammo does not start",
         [](QuickActions& t) {
             memory().store_byte(record() + 0x70, 11);
             t.press(assign_throwable);
             ASSERT_EQ(weapon_shortcuts(rdram(), 0).quick_throwable, 11);
             t.press(quick_throw);
             EXPECT_TRUE(t.selector_->calls().empty());
             EXPECT_EQ(quick_action_state().quick_grenade.state, QuickGrenade::idle);
         }},
        {"a quick throw: fire pressed for the player, cycling refused, back to the previous weapon",
         [](QuickActions& t) {
             memory().store_word(pad_held, 0x0401);
             memory().store_word(pad_pressed, 0x8002);
             memory().store_word(pad_released, 0x8004);
             t.press(quick_throw);
             ASSERT_EQ(held_weapon(), 8);
             const QuickGrenade started{object, player, record(), 5, QuickGrenade::requested, 0, 8};
             EXPECT_EQ(quick_action_state().quick_grenade, started);
             EXPECT_EQ(dwg_weapon_shortcut_busy(player), 1);
             EXPECT_EQ(dwg_weapon_shortcut_busy(player + 0x10), 0);
             // The weapon update of the frame: fire held and pressed, released masked.
             GuestContext update;
             update.set("a0", object).set("a1", player);
             dwg_begin_quick_grenade_input(rdram(), update.get());
             EXPECT_EQ(memory().load_word(pad_held), 0x8401u);
             EXPECT_EQ(memory().load_word(pad_pressed), 0x8002u);
             EXPECT_EQ(memory().load_word(pad_released), 0x0004u);
             update.set("v0", 8);
             dwg_end_quick_grenade_input(rdram(), update.get());
             EXPECT_EQ(memory().load_word(pad_held), 0x0401u);
             EXPECT_EQ(memory().load_word(pad_pressed), 0x8002u);
             EXPECT_EQ(memory().load_word(pad_released), 0x8004u);
             EXPECT_EQ(quick_action_state().quick_grenade.state, QuickGrenade::thrown);
             // The throw animation plays; once it is over and the locks are clear, the throw ends.
             memory().store_byte(object + 0x3B, 22);
             dwg_end_weapon_shortcuts(rdram(), t.control().get());
             EXPECT_EQ(quick_action_state().quick_grenade.throw_seen, 1);
             EXPECT_EQ(held_weapon(), 8);
             memory().store_byte(object + 0x3B, 1);
             memory().store_byte(player + 0x577, 4);
             dwg_end_weapon_shortcuts(rdram(), t.control().get());
             EXPECT_EQ(dwg_weapon_shortcut_busy(player), 1);
             memory().store_byte(player + 0x577, 0);
             dwg_end_weapon_shortcuts(rdram(), t.control().get());
             EXPECT_EQ(dwg_weapon_shortcut_busy(player), 0);
             EXPECT_EQ(held_weapon(), 5);
             EXPECT_EQ(t.selector_->calls().size(), 2u);
         }},
        {"a held throw releases fire, then presses again",
         [](QuickActions& t) {
             t.press(quick_throw);
             GuestContext update;
             update.set("a0", object).set("a1", player).set("v0", 0);
             memory().store_byte(player + 0x540, 0x80);
             dwg_begin_quick_grenade_input(rdram(), update.get());
             dwg_end_quick_grenade_input(rdram(), update.get());
             EXPECT_EQ(quick_action_state().quick_grenade.state, QuickGrenade::holding);
             dwg_begin_quick_grenade_input(rdram(), update.get());
             EXPECT_EQ(memory().load_word(pad_held), 0u) << "holding: fire masked";
             dwg_end_quick_grenade_input(rdram(), update.get());
             EXPECT_EQ(quick_action_state().quick_grenade.state, QuickGrenade::requested);
         }},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.what);
        TearDown();
        SetUp();
        s.run(*this);
    }
}

// Records the owner test refuses: nothing is read past them, nothing changes, nothing is selected.
TEST_F(QuickActions, UnusableRecordsAreLeftAlone) {
    memory().store_byte(record() + 0x70, 9);
    press(assign(0));
    memory().store_byte(record() + 0x70, 5);
    struct Case {
        const char* what;
        uint32_t player, sp, object;
    };
    const Case cases[] = {
        {"frame past the end", player, 0x807FFF80u, object},
        {"object outside memory", player, stack, 0x00320000u},
        {"object unaligned", player, stack, object + 2},
        {"player near the end", 0x807FFF00u, stack, object},
        {"another player's object", player + 0x1000, stack, object},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memory().store_word(stack + 0x90, c.object);
        sample_weapon_actions(0);
        step();
        sample_weapon_actions(recall(0));
        step();
        const auto before = memory().snapshot();
        GuestContext ctx;
        ctx.set("s0", c.player).set("sp", c.sp);
        dwg_begin_weapon_shortcuts(rdram(), ctx.get());
        dwg_end_weapon_shortcuts(rdram(), ctx.get());
        EXPECT_TRUE(memory().changes_since(before).empty());
        EXPECT_TRUE(selector_->calls().empty());
    }
    memory().store_word(stack + 0x90, object);
    EXPECT_TRUE(memory().stray_bytes().empty());
}

// The game's weapon selection may reach code that asks for the shortcuts: the lock is not held.
TEST_F(QuickActions, TheWeaponSelectionMayAskForTheShortcuts) {
    memory().store_byte(record() + 0x70, 9);
    press(assign(1));
    memory().store_byte(record() + 0x70, 5);
    FakeRoutine reentrant;
    uint8_t seen = 0;
    reentrant.runs([&](uint8_t* memory_base, recomp_context* ctx) {
        seen = weapon_shortcuts(memory_base, 0).entries[1];
        memory().store_byte(record() + 0x70, static_cast<uint8_t>(ctx->r6));
    });
    reentrant.returns(1);
    set_weapon_selector(reentrant.function());
    press(recall(1));
    EXPECT_EQ(seen, 10);
    EXPECT_EQ(held_weapon(), 9);
}

TEST_F(QuickActions, ASecondInputScopeEndsTheProgram) {
    press(quick_throw);
    ASSERT_EQ(quick_action_state().quick_grenade.state, QuickGrenade::requested);
    GuestContext update;
    update.set("a0", object).set("a1", player);
    dwg_begin_quick_grenade_input(rdram(), update.get());
    EXPECT_EXIT(dwg_begin_quick_grenade_input(rdram(), update.get()), testing::ExitedWithCode(1),
                "DWG quick grenade: input scope opened twice");
    dwg_end_quick_grenade_input(rdram(), update.get());
}

// With persistence off (its folder cannot be made) an assignment to a slot cannot be kept: the
// binding and the slot both keep their old byte.
TEST(QuickActionsWithoutAFile, AFailedPersistRollsBothCopiesBack) {
    lay_out(0, 4, 6000);
    memory().store_byte(game + 3, slot);
    memory().store_half(record() + 0x0A, 1u << 5);
    memory().store_byte(record() + 0x70, 5);
    dwg::test::TempFolder folder("dwg-quick-nofile");
    std::ofstream(folder.path() / "plain-file") << "not a folder";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(initialize_save_metadata(folder.path() / "plain-file" / "app"));
    testing::internal::GetCapturedStderr();
    quick_action_state() = QuickActionState{};
    sample_weapon_actions(0);
    GuestContext ctx;
    dwg_prepare_quick_character_switch(rdram(), ctx.get());
    dwg_prepare_quick_character_switch(rdram(), ctx.get());
    sample_weapon_actions(assign(0));
    dwg_prepare_quick_character_switch(rdram(), ctx.get());
    GuestContext control;
    control.set("s0", player).set("sp", stack);
    dwg_begin_weapon_shortcuts(rdram(), control.get());
    sample_weapon_actions(0);
    const auto state = metadata_now();
    EXPECT_EQ(state.slots[slot].weapon_shortcuts[0][0], 0);
    bool bound = false;
    for (const GameBinding& binding : state.bindings) {
        if (binding.owner != game) continue;
        bound = true;
        EXPECT_EQ(binding.slot, slot);
        EXPECT_EQ(binding.metadata.weapon_shortcuts[0][0], 0);
    }
    EXPECT_TRUE(bound);
}

} // namespace quick_actions_test
