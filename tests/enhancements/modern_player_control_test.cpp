// The modern player-control transaction frame by frame, in the game's order: begin, control table,
// joypad read, the state-zero dispatch with the borrowed fine-aim pass (a fake handler that records
// what it sees and moves the velocity), the state-zero skip or the state-11 dispatch, the commit and
// the end.

#include "modern_transaction.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace modern_player_control_test {

using namespace modern_transaction;

constexpr uint32_t A = button_a, R = button_r, Up = button_c_up;

// What the fine-aim handler found when it ran.
struct Seen {
    uint32_t held = 0, pressed = 0, released = 0;
    std::array<uint32_t, 4> sticks{}; // x, second x, y, second y
    uint32_t timestep_word = 0;       // sp + 0x10
    uint8_t state = 0;
    uint64_t a0 = 0, a1 = 0, a2 = 0, a3 = 0;
};

class ModernPlayerControl : public ModernTransaction {
protected:
    void SetUp() override {
        ModernTransaction::SetUp();
        memory().store_byte(kPlayer + player_fine_aim_byte_13e, 0x05);
        memory().store_byte(kPlayer + player_fine_aim_byte_576, 0x06);
        handler.runs([this](uint8_t* rdram, recomp_context* ctx) {
            Seen seen;
            seen.held = memory().load_word(joypad_held_word);
            seen.pressed = memory().load_word(joypad_pressed_word);
            seen.released = memory().load_word(joypad_released_word);
            seen.sticks = {memory().load_word(joypad_stick_x_word), memory().load_word(joypad_second_stick_x_word),
                           memory().load_word(joypad_stick_y_word), memory().load_word(joypad_second_stick_y_word)};
            seen.timestep_word = memory().load_word(static_cast<uint32_t>(ctx->r29) + 0x10);
            seen.state = byte_at(kPlayer + player_state);
            seen.a0 = ctx->r4;
            seen.a1 = ctx->r5;
            seen.a2 = ctx->r6;
            seen.a3 = ctx->r7;
            // The game's state-11 update: the velocity doubles, its two bytes change, and it leaves
            // its own registers behind.
            store_float(kPlayer + player_velocity_forward, float_at(kPlayer + player_velocity_forward) * 2);
            memory().store_byte(kPlayer + player_fine_aim_byte_13e, 0x77);
            memory().store_byte(kPlayer + player_fine_aim_byte_576, 0x78);
            ctx->r4 = ctx->r5 = ctx->r2 = 0x99;
            (void)rdram;
            this->seen.push_back(seen);
        });
    }

    // The state-zero dispatch: the borrowed pass, then state zero's own head (its skip) when the
    // state is still 0, or the state-11 dispatch when the game entered it; then the commit.
    // Returns whether state zero was skipped.
    std::optional<bool> dispatch(float timestep = 1.0f, int32_t delta = 0x140, int32_t heading = -2) {
        GuestContext ctx;
        ctx.set("sp", kDispatchStack).set("s0", kPlayer).set("s2", kObject).set("a0", 0x1234).set("a3", 0x5678);
        memory().store_word(kDispatchStack + 0x10, 0xDEADBEEFu);
        const GuestContext before = ctx;
        dwg_apply_modern_l2_movement_and_vertical_look(memory().rdram(), ctx.get(), handler.function(), kObject,
                                                       kPlayer, delta, heading, bits_of(timestep));
        for (const char* reg : {"a0", "a1", "a2", "a3", "v0", "sp", "s0", "s2"}) {
            EXPECT_EQ(ctx.get(reg), before.get(reg)) << "the caller's " << reg;
        }
        EXPECT_EQ(memory().load_word(kDispatchStack + 0x10), 0xDEADBEEFu) << "the stack word is given back";
        std::optional<bool> skipped;
        if (state() == 0 || state() == 11) {
            skipped = dwg_should_skip_borrowed_state_zero(memory().rdram(), kPlayer) != 0;
        }
        dwg_prepare_modern_native_fine_aim(memory().rdram(), kPlayer);
        dwg_finalize_modern_character_dispatch(memory().rdram(), kPlayer);
        return skipped;
    }

    FakeRoutine handler;
    std::vector<Seen> seen;
};

TEST_F(ModernPlayerControl, JumpWhileWalkingRecordsTheMomentumAndGivesStateZeroItsJump) {
    poll(true, false, 0.5f, -0.25f);
    begin();
    EXPECT_EQ(memory().load_word(control_jump_entry_word), virtual_jump);
    read(A, A, 0, 60); // walking forward: C-Up from the left stick
    store_float(kPlayer + player_velocity_forward, -3.0f);
    store_float(kPlayer + player_velocity_lateral, 1.5f);
    dispatch(2.0f);

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].held, Up | R) << "movement as C-Up, the aim button, no virtual bits";
    EXPECT_EQ(seen[0].pressed, 0u);
    EXPECT_EQ(seen[0].released, 0u);
    // Look x 0.5 * 80 = 40 -> 50; look y -20 -> -43.
    EXPECT_EQ(seen[0].sticks, (std::array<uint32_t, 4>{50, 50, static_cast<uint32_t>(-43), static_cast<uint32_t>(-43)}));
    EXPECT_EQ(seen[0].timestep_word, bits_of(2.0f));
    EXPECT_EQ(seen[0].state, 11);
    EXPECT_EQ(seen[0].a0, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(kObject))));
    EXPECT_EQ(seen[0].a1, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(kPlayer))));
    EXPECT_EQ(seen[0].a2, 0x140u);
    EXPECT_EQ(seen[0].a3, ~uint64_t{1}) << "the heading sign-extended";

    const ModernPlayerScope& scope = modern_player_scopes[0];
    EXPECT_TRUE(scope.momentum_recorded);
    EXPECT_TRUE(scope.fine_aim_ran);
    EXPECT_FALSE(scope.state_zero_borrowed);
    EXPECT_EQ(scope.forward_before, -3.0f);
    EXPECT_EQ(scope.lateral_before, 1.5f);
    EXPECT_EQ(scope.forward_after, -6.0f) << "the walk along C-Up as forward travel, doubled by the handler";
    EXPECT_EQ(scope.lateral_after, 0.0f);
    EXPECT_EQ(scope.recorded_timestep, 2.0f);
    EXPECT_EQ(scope.recorded_movement, Up);
    EXPECT_EQ(scope.recorded_heading, -2);
    // State zero runs on the routed buttons with the jump's edge, without the sticks.
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(memory().load_word(joypad_pressed_word), virtual_jump);
    EXPECT_EQ(memory().load_word(joypad_held_word), virtual_jump);
    EXPECT_EQ(memory().load_word(joypad_stick_y_word), 0u);
    EXPECT_EQ(byte_at(kPlayer + player_fine_aim_byte_13e), 0x05);
    EXPECT_EQ(byte_at(kPlayer + player_fine_aim_byte_576), 0x06);

    end();
    EXPECT_EQ(memory().load_word(joypad_held_word), A) << "the record as the game read it";
    EXPECT_EQ(memory().load_word(joypad_stick_y_word), 60u);
    EXPECT_EQ(memory().load_word(control_jump_entry_word), native_jump_entry);
    EXPECT_EQ(memory().load_word(control_crouch_entry_word), native_crouch_entry);
    EXPECT_EQ(active_modern_input_controller, -1);

    // The same jump standing still: the pass runs but records nothing.
    seen.clear();
    poll(false);
    begin();
    read(0, 0, 0, 0, A);
    end();
    poll(true);
    begin();
    read(A, A, 0, 0);
    store_float(kPlayer + player_velocity_forward, -3.0f);
    dispatch();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].held, R);
    EXPECT_FALSE(modern_player_scopes[0].momentum_recorded);
    EXPECT_EQ(modern_player_scopes[0].forward_before, 0.0f);
    EXPECT_EQ(state(), 0);
    end();
}

TEST_F(ModernPlayerControl, AFrameWithoutAnEdgeSkipsStateZeroOnceAndHoldingRAimsNatively) {
    poll(false, false, -1.0f, 0);
    begin();
    read(0, 0, 0, 60);
    const std::optional<bool> skipped = dispatch();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(skipped, std::optional<bool>(true));
    EXPECT_EQ(state(), 11) << "borrowed until the end of controlPlayer";
    EXPECT_TRUE(modern_player_scopes[0].state_zero_borrowed);
    EXPECT_EQ(dwg_should_skip_borrowed_state_zero(memory().rdram(), kPlayer), 0u) << "exactly once";
    end();
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(byte_at(kPlayer + player_fine_aim_byte_13e), 0x05);
    EXPECT_EQ(byte_at(kPlayer + player_fine_aim_byte_576), 0x06);
    EXPECT_EQ(memory().load_word(joypad_stick_y_word), 60u);
    EXPECT_FALSE(modern_player_scopes[0].armed);

    // R held: no borrowed pass; the state-11 dispatch gets the fine-aim axes, the movement stays.
    seen.clear();
    poll(false, false, 0.5f, 1.0f);
    begin();
    read(R, R, 0, 60);
    dispatch();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(state(), 0);
    set_state(11); // the game entered fine aim
    dwg_prepare_modern_native_fine_aim(memory().rdram(), kPlayer);
    EXPECT_EQ(memory().load_word(joypad_stick_x_word), 50u);
    EXPECT_EQ(memory().load_word(joypad_second_stick_x_word), 50u);
    EXPECT_EQ(memory().load_word(joypad_stick_y_word), 80u);
    EXPECT_EQ(memory().load_word(joypad_second_stick_y_word), 80u);
    EXPECT_EQ(memory().load_word(joypad_held_word) & 0xF, Up) << "the C bits carry the stick while aiming";
    end();
    EXPECT_EQ(state(), 11) << "a state the game entered itself is its own";
}

TEST_F(ModernPlayerControl, AimEntryStartsFromTheModernLookAndTheCommitResetsTheFilters) {
    memory().store_half(kPlayer + player_heading, 0x1200);
    memory().store_half(kPlayer + player_pitch, 0x0300);
    memory().store_half(kObject + object_facing, 0x1100);
    poll(false);
    begin();
    read(R, R, 0, 0);
    memory().store_half(kPlayer + player_heading, 0);
    memory().store_half(kPlayer + player_pitch, 0); // the game zeroes its look on entry
    EXPECT_EQ(dwg_modern_aim_entry_pitch(memory().rdram(), kPlayer, 0x40), 0x40) << "still in state 0";
    set_state(11);
    EXPECT_EQ(dwg_modern_aim_entry_pitch(memory().rdram(), kPlayer, 0x40), 0x0300);
    EXPECT_EQ(half_at(kPlayer + player_heading), 0x1200);
    memory().store_half(kPlayer + player_look_offset_1ce, 7);
    memory().store_half(kPlayer + player_look_filter_1dc, 8);
    memory().store_half(kPlayer + player_look_offset_1e0, 9);
    store_float(kPlayer + player_look_rate_1e4, 1.5f);
    store_float(kPlayer + player_look_rate_1e8, 2.5f);
    memory().store_half(kPlayer + player_pitch, 0x3000); // state 11's own clamp
    dwg_finalize_modern_character_dispatch(memory().rdram(), kPlayer);
    EXPECT_EQ(half_at(kPlayer + player_pitch), 0x0300);
    EXPECT_EQ(half_at(kPlayer + player_target_pitch), 0x0300);
    for (const uint32_t field : {player_look_offset_1ce, player_look_filter_1dc, player_look_offset_1e0}) {
        EXPECT_EQ(half_at(kPlayer + field), 0) << field;
    }
    EXPECT_EQ(float_at(kPlayer + player_look_rate_1e4), 0.0f);
    EXPECT_EQ(float_at(kPlayer + player_look_rate_1e8), 0.0f);
    EXPECT_EQ(half_at(kObject + object_facing), 0x1100) << "state 11 keeps its own facing";
    EXPECT_FALSE(modern_player_scopes[0].look_staged);

    // The pose heading under modern control, and natively.
    memory().store_word(kPlayer + player_pose_history, 0x55);
    EXPECT_EQ(dwg_modern_locomotion_pose_heading(memory().rdram(), kPlayer, 0x321), 0);
    EXPECT_EQ(memory().load_word(kPlayer + player_pose_history), 0u);
    end();
    set_modern_controls(false);
    memory().store_word(kPlayer + player_pose_history, 0x55);
    EXPECT_EQ(dwg_modern_locomotion_pose_heading(memory().rdram(), kPlayer, 0x321), 0x321);
    EXPECT_EQ(memory().load_word(kPlayer + player_pose_history), 0x55u);
}

TEST_F(ModernPlayerControl, ARevisionChangeZeroesEveryScopeAndTravelFirst) {
    begin();
    const auto plant = [] {
        modern_player_scopes[2].active = true;
        modern_player_scopes[2].player = 0x80250000u;
        modern_action_travel[1] = {0x80260000u, 0x80270000u, 0x100, 0x200, 0x300, true};
    };
    plant();
    memory().store_byte(kPlayer, 4); // a player the scheme does not drive
    begin();
    EXPECT_TRUE(modern_player_scopes[2].active) << "the same revision keeps other controllers' state";
    EXPECT_TRUE(modern_action_travel[1].valid);
    set_modern_controls(true);
    begin();
    EXPECT_EQ(modern_player_scopes[2], ModernPlayerScope{});
    EXPECT_EQ(modern_action_travel[1], ModernActionTravel{});

    // Controller byte 4: no scope, the native table entries and the native buttons.
    poll(true);
    memory().store_word(control_jump_entry_word, virtual_jump);
    begin();
    read(A, A, 0, 60);
    for (const ModernPlayerScope& scope : modern_player_scopes) EXPECT_FALSE(scope.active);
    EXPECT_EQ(memory().load_word(control_jump_entry_word), native_jump_entry);
    EXPECT_EQ(memory().load_word(joypad_pressed_word), A);
    dispatch();
    EXPECT_TRUE(seen.empty());
    end();
}

TEST_F(ModernPlayerControl, TheSchemeOffAMenuOrAnotherCameraLeaveTheScopeZero) {
    const struct {
        const char* what;
        bool scheme;
        uint32_t mode;
        bool camera;
    } rows[] = {{"scheme off", false, 0, true}, {"menu", true, 1, true}, {"other camera", true, 0, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        set_modern_controls(row.scheme);
        memory().store_word(gameplay_mode_word, row.mode);
        eligible = row.camera;
        poll(true, false, 0, 0, 30, 0);
        routed_movement_buttons[0] = 3;
        memory().store_word(control_jump_entry_word, virtual_jump);
        begin();
        EXPECT_FALSE(modern_player_scopes[0].active);
        EXPECT_EQ(routed_movement_buttons[0].load(), 0);
        EXPECT_EQ(aims[0].pending_mouse_x.load(), 0.0f) << "mouse counts discarded";
        EXPECT_EQ(memory().load_word(control_jump_entry_word), native_jump_entry);
        read(A, A, 0, 60);
        dispatch();
        EXPECT_TRUE(seen.empty());
        end();
    }
}

TEST_F(ModernPlayerControl, AnEndedActionsVelocityTurnsIntoTheLooksBasis) {
    const struct {
        const char* what;
        int16_t movement_heading;
        uint8_t entry_state;
        float forward, lateral;
        float want_forward, want_lateral;
    } rows[] = {{"a quarter turn", 0x4000, 3, -2.0f, 0.0f, 0.0f, -2.0f},
                {"a half turn", -0x8000, 3, -2.0f, 0.5f, 2.0f, -0.5f},
                {"a backward roll composes half a turn away", -0x8000, 1, 2.0f, 0.0f, 2.0f, 0.0f},
                {"no turn", 0, 3, -2.0f, 0.5f, -2.0f, 0.5f}};
    static std::vector<PlayerControlPoint> points;
    set_player_control_trace([](PlayerControlPoint point, const PlayerControlValues& values) {
        EXPECT_EQ(values.controller, 0u);
        EXPECT_EQ(values.scope->player, kPlayer);
        EXPECT_EQ(values.player, kPlayer);
        points.push_back(point);
    });
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        points.clear();
        memory().store_half(kPlayer + player_heading, 0);
        memory().store_half(kObject + object_facing, 0x10);
        set_state(row.entry_state);
        poll(false);
        begin();
        read(0, 0, 0, 0);
        modern_action_travel[0] = {kPlayer, kObject, row.movement_heading, 0x10, 0, true};
        store_float(kPlayer + player_velocity_forward, row.forward);
        store_float(kPlayer + player_velocity_lateral, row.lateral);
        set_state(0); // the action ended
        dwg_finalize_modern_character_dispatch(memory().rdram(), kPlayer);
        EXPECT_EQ(float_at(kPlayer + player_velocity_forward), row.want_forward);
        EXPECT_EQ(float_at(kPlayer + player_velocity_lateral), row.want_lateral);
        EXPECT_FALSE(modern_action_travel[0].valid);
        if (row.want_forward != row.forward) {
            EXPECT_EQ(half_at(kObject + object_facing), 0) << "the actor faces the look";
        }
        end();
        const bool turned = row.want_forward != row.forward || row.want_lateral != row.lateral;
        const std::vector<PlayerControlPoint> want =
            turned ? std::vector<PlayerControlPoint>{PlayerControlPoint::travel_release, PlayerControlPoint::control_end}
                   : std::vector<PlayerControlPoint>{PlayerControlPoint::control_end};
        EXPECT_EQ(points, want);
    }
    // A travel in progress is kept across the begin and keeps its facing.
    set_state(3);
    poll(false);
    begin();
    read(0, 0, 0, 0);
    modern_action_travel[0] = {kPlayer, kObject, 0x4000, 0x0123, 0x0456, true};
    dwg_finalize_modern_character_dispatch(memory().rdram(), kPlayer);
    EXPECT_EQ(half_at(kObject + object_facing), 0x0123);
    EXPECT_EQ(half_at(kPlayer + player_heading), 0x0456);
    end();
    points.clear();
    begin();
    EXPECT_TRUE(modern_action_travel[0].valid);
    EXPECT_EQ(points, std::vector<PlayerControlPoint>{PlayerControlPoint::frame_entry});
    set_player_control_trace(nullptr);
    set_state(0);
    begin();
    EXPECT_FALSE(modern_action_travel[0].valid) << "cleared once the state left 1..3";
}

TEST_F(ModernPlayerControl, PlayersObjectsAndStacksOutsideGuestMemoryChangeNothing) {
    const uint32_t players[] = {0x807FFA40u, 0xC0200000u, 0x00200000u, 0xFFFFFFF0u};
    for (const uint32_t player : players) {
        SCOPED_TRACE(player);
        memory().clear();
        memory().store_word(kControlStack + 0x90, kObject);
        const auto before = memory().snapshot();
        begin(player);
        EXPECT_EQ(dwg_should_skip_borrowed_state_zero(memory().rdram(), player), 0u);
        dwg_prepare_modern_native_fine_aim(memory().rdram(), player);
        EXPECT_EQ(dwg_modern_aim_entry_pitch(memory().rdram(), player, 5), 5);
        dwg_finalize_modern_character_dispatch(memory().rdram(), player);
        EXPECT_EQ(dwg_modern_locomotion_pose_heading(memory().rdram(), player, 7), 7);
        GuestContext ctx;
        ctx.set("sp", kDispatchStack);
        dwg_apply_modern_l2_movement_and_vertical_look(memory().rdram(), ctx.get(), handler.function(), kObject, player,
                                                       0, 0, bits_of(1.0f));
        end(player);
        const auto changes = memory().changes_since(before);
        // Only the end's native table entries.
        for (const auto& change : changes) {
            EXPECT_TRUE(change.first >= (control_jump_entry_word & 0x1FFFFFFF) &&
                        change.end <= (control_crouch_entry_word & 0x1FFFFFFF) + 4);
        }
    }
    // An object slot, an object and a dispatch stack at the end of memory.
    const struct {
        const char* what;
        uint32_t slot_value, stack;
    } rows[] = {{"object past memory", 0x807FFFA0u, kDispatchStack},
                {"object in KSEG2", 0xC0210000u, kDispatchStack},
                {"dispatch stack past memory", kObject, 0x807FFFF0u}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        SetUp();
        memory().store_word(kControlStack + 0x90, row.slot_value);
        poll(false, false, 1.0f, 0);
        begin();
        read(0, 0, 0, 60);
        GuestContext ctx;
        ctx.set("sp", row.stack);
        dwg_apply_modern_l2_movement_and_vertical_look(memory().rdram(), ctx.get(), handler.function(), kObject, kPlayer,
                                                       0, 0, bits_of(std::numeric_limits<float>::quiet_NaN()));
        EXPECT_TRUE(seen.empty());
        end();
    }
    GuestContext ctx;
    ctx.set("s0", kPlayer).set("sp", 0x807FFF70u); // the object slot past memory
    dwg_begin_modern_player_control(memory().rdram(), ctx.get());
    EXPECT_FALSE(modern_player_scopes[0].active);
    dwg_begin_modern_player_control(nullptr, ctx.get());
    dwg_end_modern_player_control(memory().rdram(), nullptr);
    EXPECT_TRUE(memory().stray_bytes().empty());
}

} // namespace modern_player_control_test
