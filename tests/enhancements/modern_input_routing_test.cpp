// The joypad read's routing over the game's joypad record, frame by frame as the game reads it inside
// its player-control transactions, and the control-table selection. A transaction "begins" here as
// the player-control hook opens one: the controller's scope active and armed for the player and its
// object, which the fake camera selector keeps on the attached camera.

#include <gtest/gtest.h>

#include "enhancements/camera_hooks.hpp"
#include "enhancements/modern_controls.hpp"
#include "enhancements/modern_input_hooks.hpp"
#include "fake_routine.hpp"
#include "guest_context.hpp"
#include "guest_memory.hpp"

#include <string>
#include <vector>

namespace modern_input_routing_test {

using namespace dwg::enhancements;
using hook_harness::FakeRoutine;
using hook_harness::GuestContext;

constexpr uint32_t kPlayer = 0x80200000u;
constexpr uint32_t kObject = 0x80210000u;
constexpr uint32_t A = button_a, B = button_b, R = button_r;
constexpr uint32_t Up = button_c_up, Down = button_c_down, Left = button_c_left, Right = button_c_right;
constexpr uint16_t Jump = direct_jump, Crouch = direct_crouch;

hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }

// One controller read: what the input poll sampled, the record as the game read it, and the record
// the routing must leave.
struct Frame {
    uint16_t actions = 0;
    uint32_t held = 0, pressed = 0, released = 0;
    int32_t x = 0, y = 0;
    uint32_t mode = 0;   // the gameplay-mode word
    bool begin = true;   // a transaction begins before the read
    uint8_t state = 0;   // the player's native state at its begin
    uint32_t want_held = 0, want_pressed = 0, want_released = 0;
};

struct Script {
    const char* name;
    std::vector<Frame> frames;
};

class ModernInputRouting : public testing::Test {
protected:
    void SetUp() override {
        memory().clear();
        set_modern_controls(true);
        set_mouse_acceleration(false);
        modern_player_scopes = {};
        modern_action_travel = {};
        active_modern_input_controller = -1;
        selector.runs([this](uint8_t*, recomp_context* ctx) { ctx->r2 = eligible ? 1 : 0; });
        dwg::camera::set_camera_selector(selector.function());
        memory().store_byte(kPlayer, 0); // driven by controller 0
        memory().store_word(kObject + 0x68, kPlayer);
    }
    void TearDown() override {
        set_input_route_trace(nullptr);
        set_modern_controls(true);
        modern_player_scopes = {};
        active_modern_input_controller = -1;
    }

    static void begin(uint8_t state, size_t controller = 0) {
        ModernPlayerScope& scope = modern_player_scopes[controller];
        scope = {};
        scope.player = kPlayer;
        scope.object = kObject;
        scope.active = true;
        scope.armed = true;
        scope.entry_state = state;
    }
    static void read_joypad(const Frame& frame) {
        memory().store_word(joypad_held_word, frame.held);
        memory().store_word(joypad_pressed_word, frame.pressed);
        memory().store_word(joypad_released_word, frame.released);
        memory().store_word(joypad_stick_x_word, static_cast<uint32_t>(frame.x));
        memory().store_word(joypad_stick_y_word, static_cast<uint32_t>(frame.y));
        memory().store_word(joypad_second_stick_x_word, static_cast<uint32_t>(frame.x));
        memory().store_word(joypad_second_stick_y_word, static_cast<uint32_t>(frame.y));
        memory().store_word(gameplay_mode_word, frame.mode);
    }
    static void route(uint32_t controller = 0) {
        GuestContext ctx;
        ctx.set("s0", controller);
        dwg_route_modern_input(memory().rdram(), ctx.get());
    }
    void play(const Script& script) {
        SCOPED_TRACE(script.name);
        for (size_t i = 0; i < script.frames.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            const Frame& frame = script.frames[i];
            sample_direct_actions(0, (frame.actions & Jump) != 0, (frame.actions & Crouch) != 0);
            read_joypad(frame);
            if (frame.begin) begin(frame.state);
            route();
            EXPECT_EQ(memory().load_word(joypad_held_word), frame.want_held);
            EXPECT_EQ(memory().load_word(joypad_pressed_word), frame.want_pressed);
            EXPECT_EQ(memory().load_word(joypad_released_word), frame.want_released);
        }
    }
    static void restart() {
        set_modern_controls(true);
        modern_player_scopes = {};
        active_modern_input_controller = -1;
    }

    FakeRoutine selector;
    bool eligible = true;
};

TEST_F(ModernInputRouting, MultiFrameScriptsOnTheJoypadRecord) {
    const std::vector<Script> scripts = {
        {"Jump held in a menu gives no Jump edge in gameplay until released and pressed again",
         {{.actions = Jump, .held = A, .pressed = A, .mode = 1, .want_held = A, .want_pressed = A},
          {.actions = Jump, .held = A, .want_held = A},
          {.released = A, .want_released = A},
          {.actions = Jump, .held = A, .pressed = A, .want_held = virtual_jump, .want_pressed = virtual_jump}}},
        {"a Jump press in gameplay, then its release with A held through another binding",
         {{.actions = Jump, .held = A, .pressed = A, .want_held = virtual_jump, .want_pressed = virtual_jump},
          {.held = A, .want_held = A, .want_pressed = A, .want_released = virtual_jump}}},
        {"a Jump press and its plain release",
         {{.actions = Jump, .held = A, .pressed = A, .want_held = virtual_jump, .want_pressed = virtual_jump},
          {.actions = Jump, .held = A, .want_held = virtual_jump},
          {.released = A, .want_released = virtual_jump}}},
        {"Crouch on its own virtual button, Jump pressed while it is held",
         {{.actions = Crouch, .held = B, .pressed = B, .want_held = virtual_crouch, .want_pressed = virtual_crouch},
          {.actions = Crouch | Jump, .held = A | B, .pressed = A,
           .want_held = virtual_crouch | virtual_jump, .want_pressed = virtual_jump},
          {.actions = Jump, .held = A, .released = B, .want_held = virtual_jump, .want_released = virtual_crouch}}},
        {"a second read in one transaction takes the menu path",
         {{.actions = Jump, .held = A, .pressed = A, .want_held = virtual_jump, .want_pressed = virtual_jump},
          {.actions = Jump, .held = A, .begin = false, .want_held = A}}},
        {"the menu path: Jump and Crouch as A and B with their own edges",
         {{.actions = Jump, .mode = 1, .want_held = A, .want_pressed = A},
          {.actions = Crouch, .mode = 1, .want_held = B, .want_pressed = B, .want_released = A},
          {.held = A, .mode = 1, .want_held = A, .want_released = B}}},
        {"the stick's dead zone is 8, with R held",
         {{.held = R, .x = 8, .want_held = R},
          {.held = R, .x = 9, .want_held = R | Right, .want_pressed = Right},
          {.held = R, .x = -9, .want_held = R | Left, .want_pressed = Left, .want_released = Right},
          {.held = R, .x = -8, .y = 9, .want_held = R | Up, .want_pressed = Up, .want_released = Left},
          {.held = R, .y = -9, .want_held = R | Down, .want_pressed = Down, .want_released = Up},
          {.held = R, .y = -8, .want_held = R, .want_released = Down}}},
        {"physical C buttons give way to the routed directions",
         {{.held = Up | Left, .pressed = Up | Left, .x = 20, .state = 4, .want_held = Right, .want_pressed = Right},
          {.held = Up | Left, .x = 20, .state = 0, .want_released = Right}}},
        {"with the scheme's transaction missing the record is only translated",
         {{.actions = Jump, .held = A, .begin = false, .want_held = A, .want_pressed = A},
          {.held = Up, .pressed = Up, .x = 20, .begin = false, .want_held = Up, .want_pressed = Up,
           .want_released = A}}},
    };
    for (const Script& script : scripts) {
        restart();
        play(script);
    }
}

TEST_F(ModernInputRouting, WithRHeldTheCButtonsCarryTheStickInEveryStateWithoutROnlyFromStateFour) {
    for (const bool aiming : {true, false}) {
        for (const uint8_t state : {0, 1, 2, 3, 4, 5, 11}) {
            SCOPED_TRACE(std::string(aiming ? "R held" : "no R") + ", state " + std::to_string(state));
            restart();
            const uint32_t held = aiming ? R : 0;
            const uint32_t directions = aiming || state >= 4 ? Left | Up : 0;
            play({"", {{.held = held, .x = -20, .y = 20, .state = state, .want_held = held | directions,
                        .want_pressed = directions}}});
            const ModernPlayerScope& scope = modern_player_scopes[0];
            EXPECT_EQ(scope.direct_look, !aiming);
            EXPECT_EQ(scope.movement_directions, aiming ? 0 : Left | Up);
            EXPECT_EQ(scope.aiming_movement, aiming ? Left | Up : 0);
            EXPECT_TRUE(physical_aim_active(0) == aiming);
        }
    }
}

TEST_F(ModernInputRouting, TheRoutedReadSavesTheRecordTakesTheMouseAndSetsTheLook) {
    sample_aim(0, 0.25f, -0.5f, 5.0f, 0.0f); // gain 2: 10 pending, look 20 + 10 = 30, -40
    sample_direct_actions(0, true, false);
    begin(0);
    read_joypad({.held = A, .pressed = A, .x = 30, .y = -40});
    active_modern_input_controller = 2;
    modern_player_scopes[2].snapshot_valid = true;
    route();
    EXPECT_FALSE(modern_player_scopes[2].snapshot_valid) << "the previous routed controller's snapshot goes";
    EXPECT_EQ(active_modern_input_controller, 0);
    const ModernPlayerScope& scope = modern_player_scopes[0];
    EXPECT_FALSE(scope.armed);
    EXPECT_TRUE(scope.active);
    EXPECT_TRUE(scope.snapshot_valid);
    EXPECT_EQ(scope.held, A) << "the record after the menu path";
    EXPECT_EQ(scope.pressed, A);
    EXPECT_EQ(scope.native_stick_words, (std::array<int32_t, 4>{30, 30, -40, -40}));
    EXPECT_EQ(scope.routed_stick_words, scope.native_stick_words);
    EXPECT_EQ(aims[0].consumed_mouse_x.load(), 10.0f);
    EXPECT_EQ(aims[0].pending_mouse_x.load(), 0.0f);
    EXPECT_EQ(aims[0].aim_x.load(), 30.0f);
    EXPECT_EQ(scope.look_x, dwg::modern_input::manual_aim_axis(30.0f));
    EXPECT_EQ(scope.look_y, -50);
    EXPECT_EQ(memory().load_word(joypad_stick_x_word), 30u);
    // Motion is counted once: the next read takes nothing more.
    begin(0);
    route();
    EXPECT_EQ(aims[0].consumed_mouse_x.load(), 0.0f);
    EXPECT_EQ(aims[0].aim_x.load(), 20.0f);
}

TEST_F(ModernInputRouting, NativeLockoutClearsTheArraysAndWritesTheNativeTableEntries) {
    for (ButtonWords* words : {&menu_direct_action_buttons, &routed_movement_buttons, &routed_direct_action_buttons}) {
        (*words)[0].store(0x0C);
        (*words)[1].store(0x0C);
    }
    sample_aim(0, 0, 0, 4.0f, 4.0f);
    sample_direct_actions(0, true, true);
    modern_action_travel[0] = {kPlayer, kObject, 1, 2, 3, true};
    memory().store_word(control_jump_entry_word, virtual_jump);
    memory().store_word(control_crouch_entry_word, virtual_crouch);
    begin(0);
    modern_player_scopes[0].native_lockout = true;
    read_joypad({.held = A, .pressed = A, .x = 50});
    std::vector<std::pair<InputRoutePoint, InputRouteValues>> seen;
    static std::vector<std::pair<InputRoutePoint, InputRouteValues>>* traced = nullptr;
    traced = &seen;
    set_input_route_trace([](InputRoutePoint point, const InputRouteValues& values) {
        traced->push_back({point, values});
    });
    memory().store_byte(kPlayer + 0x56B, 3);
    route();
    EXPECT_EQ(memory().load_word(control_jump_entry_word), native_jump_entry);
    EXPECT_EQ(memory().load_word(control_crouch_entry_word), native_crouch_entry);
    EXPECT_EQ(memory().load_word(joypad_held_word), A) << "the record stays as read";
    EXPECT_EQ(memory().load_word(joypad_pressed_word), A);
    EXPECT_EQ(modern_player_scopes[0], ModernPlayerScope{});
    EXPECT_EQ(modern_action_travel[0], ModernActionTravel{});
    EXPECT_EQ(suppressed_direct_action_buttons[0].load(), Jump | Crouch);
    for (ButtonWords* words : {&menu_direct_action_buttons, &routed_movement_buttons, &routed_direct_action_buttons}) {
        EXPECT_EQ((*words)[0].load(), 0);
        EXPECT_EQ((*words)[1].load(), 0x0C) << "other controllers keep theirs";
    }
    EXPECT_EQ(aims[0].pending_mouse_x.load(), 0.0f);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, InputRoutePoint::native_lockout);
    EXPECT_EQ(seen[0].second.player, kPlayer);
    EXPECT_EQ(seen[0].second.timer_56b, 3);
    EXPECT_EQ(seen[0].second.sampled, Jump | Crouch);
    EXPECT_EQ(seen[0].second.held, A);

    // The held actions wait for their release: the next transaction routes neither of them.
    seen.clear();
    begin(0);
    route();
    EXPECT_EQ(memory().load_word(joypad_held_word), A);
    EXPECT_EQ(memory().load_word(joypad_pressed_word), A) << "no virtual press";
    EXPECT_TRUE(seen.empty()) << "nothing changed on either path";
    EXPECT_EQ(suppressed_direct_action_buttons[0].load(), Jump | Crouch);
}

TEST_F(ModernInputRouting, TheSchemeOffAMenuOrAnotherCameraLeaveTheScopeZeroAndTheNativeEntries) {
    const struct {
        const char* what;
        bool scheme;
        uint32_t mode;
        bool eligible;
        uint8_t controller_byte;
        bool suppressed;
    } rows[] = {
        {"scheme off", false, 0, true, 0, false},
        {"menu", true, 3, true, 0, true},
        {"level camera", true, 0, false, 0, false},
        {"player on another controller", true, 0, true, 1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        restart();
        set_modern_controls(row.scheme);
        eligible = row.eligible;
        memory().store_byte(kPlayer, row.controller_byte);
        routed_movement_buttons[0].store(Up);
        memory().store_word(control_jump_entry_word, virtual_jump);
        sample_direct_actions(0, true, false);
        begin(0);
        read_joypad({.held = A, .pressed = A, .x = 40, .mode = row.mode});
        route();
        EXPECT_EQ(modern_player_scopes[0], ModernPlayerScope{});
        EXPECT_EQ(active_modern_input_controller, -1);
        EXPECT_EQ(memory().load_word(control_jump_entry_word), native_jump_entry);
        EXPECT_EQ(memory().load_word(control_crouch_entry_word), native_crouch_entry);
        EXPECT_EQ(memory().load_word(joypad_held_word), A);
        EXPECT_EQ(memory().load_word(joypad_pressed_word), A);
        EXPECT_EQ(suppressed_direct_action_buttons[0].load(), row.suppressed ? Jump : 0);
    }
    eligible = true;
    memory().store_byte(kPlayer, 0);
}

TEST_F(ModernInputRouting, ControllersAboveThreeAndMissingMemoryAreLeftAlone) {
    begin(0);
    sample_direct_actions(0, true, false);
    read_joypad({.held = A | R, .pressed = A, .x = 40});
    const auto before = memory().snapshot();
    const ModernPlayerScope scope = modern_player_scopes[0];
    for (const uint32_t controller : {4u, 0xFFFFFFFFu, 0x80000000u}) {
        SCOPED_TRACE(controller);
        route(controller);
        EXPECT_TRUE(memory().changes_since(before).empty());
        EXPECT_EQ(modern_player_scopes[0], scope);
        EXPECT_FALSE(physical_aim_active(0));
    }
    GuestContext ctx;
    dwg_route_modern_input(nullptr, ctx.get());
    dwg_route_modern_input(memory().rdram(), nullptr);
    dwg_select_modern_control_table(nullptr, ctx.get());
    EXPECT_TRUE(memory().changes_since(before).empty());
    // A scope whose player lies outside guest memory is never followed.
    modern_player_scopes[0].player = 0x807FFF00u;
    route();
    EXPECT_EQ(modern_player_scopes[0], ModernPlayerScope{});
    EXPECT_TRUE(memory().stray_bytes().empty());
}

TEST_F(ModernInputRouting, TheControlTableTurnsExpertOnlyInsideAnActiveModernScope) {
    constexpr uint32_t native_table = 0x800A18C0u;
    const struct {
        const char* what;
        bool scheme;
        uint32_t mode;
        bool scope;
        uint32_t scope_player;
        bool eligible;
        bool expert;
    } rows[] = {
        {"active scope", true, 0, true, kPlayer, true, true},
        {"scheme off", false, 0, true, kPlayer, true, false},
        {"menu", true, 1, true, kPlayer, true, false},
        {"no scope", true, 0, false, kPlayer, true, false},
        {"another player's scope", true, 0, true, kPlayer + 0x1000, true, false},
        {"not the attached camera", true, 0, true, kPlayer, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        restart();
        modern_controls.store(row.scheme);
        eligible = row.eligible;
        if (row.scope) {
            begin(0);
            modern_player_scopes[0].player = row.scope_player;
        }
        memory().store_word(gameplay_mode_word, row.mode);
        memory().store_word(control_table_pointer_word, native_table);
        memory().store_word(control_jump_entry_word, 0xFFFF);
        memory().store_word(control_crouch_entry_word, 0xFFFF);
        GuestContext ctx;
        ctx.set("s0", kPlayer);
        dwg_select_modern_control_table(memory().rdram(), ctx.get());
        EXPECT_EQ(memory().load_word(control_table_pointer_word), row.expert ? expert_control_table : native_table);
        EXPECT_EQ(memory().load_word(control_jump_entry_word), row.expert ? virtual_jump : native_jump_entry);
        EXPECT_EQ(memory().load_word(control_crouch_entry_word), row.expert ? virtual_crouch : native_crouch_entry);
    }
    eligible = true;
}

TEST_F(ModernInputRouting, TheTracePointsSeeTheirValues) {
    static std::vector<std::pair<InputRoutePoint, InputRouteValues>> seen;
    seen.clear();
    set_input_route_trace([](InputRoutePoint point, const InputRouteValues& values) { seen.push_back({point, values}); });
    memory().store_byte(kPlayer + 0x568, 4);
    play({"", {{.actions = Jump, .held = A | R, .pressed = A, .x = 30, .want_held = virtual_jump | R | Right,
                .want_pressed = virtual_jump | Right}}});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, InputRoutePoint::route);
    EXPECT_EQ(seen[0].second.actions, Jump);
    EXPECT_EQ(seen[0].second.previous, 0);
    EXPECT_EQ(seen[0].second.physical, A | R);
    EXPECT_TRUE(seen[0].second.modern);
    EXPECT_EQ(seen[1].first, InputRoutePoint::player_input);
    EXPECT_EQ(seen[1].second.state, 4);
    EXPECT_EQ(seen[1].second.actions, Jump);
    EXPECT_EQ(seen[1].second.held, virtual_jump | R | Right);
    EXPECT_EQ(seen[1].second.movement, Right);
    // Nothing changes on the next read of the same actions: no line.
    seen.clear();
    play({"", {{.actions = Jump, .held = A | R, .x = 30, .want_held = virtual_jump | R | Right}}});
    EXPECT_TRUE(seen.empty());
}

} // namespace modern_input_routing_test
