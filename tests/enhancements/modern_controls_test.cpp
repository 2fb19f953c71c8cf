// The modern controls' settings and input samples: the mouse gain, the clamped look, the native stick
// values of manual aim, the sensitivity clamps, the scheme switch clearing every per-controller word,
// the refusals of controllers and values that cannot be sampled, and the grounded-traversal query.

#include <gtest/gtest.h>

#include "enhancements/camera_hooks.hpp"
#include "enhancements/modern_controls.hpp"
#include "fake_routine.hpp"
#include "guest_memory.hpp"

#include <cmath>
#include <limits>
#include <vector>

namespace modern_controls_test {

using namespace dwg::enhancements;
using dwg::modern_input::manual_aim_axis;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Every per-controller word and aim value, to compare a state before and after a call.
struct Everything {
    std::vector<float> aim;
    std::vector<uint32_t> words;
    bool operator==(const Everything&) const = default;
};

Everything everything() {
    Everything all;
    for (const AimSample& sample : aims) {
        for (const std::atomic<float>* value :
             {&sample.aim_x, &sample.aim_y, &sample.right_x, &sample.right_y, &sample.consumed_mouse_x,
              &sample.consumed_mouse_y, &sample.pending_mouse_x, &sample.pending_mouse_y}) {
            all.aim.push_back(value->load());
        }
    }
    for (const ButtonWords* words : {&sampled_direct_action_buttons, &suppressed_direct_action_buttons,
                                     &menu_direct_action_buttons, &routed_direct_action_buttons,
                                     &routed_movement_buttons}) {
        for (const auto& word : *words) all.words.push_back(word.load());
    }
    for (const auto& held : physical_aim_buttons) all.words.push_back(held.load());
    return all;
}

// Something non-zero in every word the scheme switch clears.
void fill_every_word() {
    for (int c = 0; c < modern_controller_count; ++c) {
        sample_aim(c, 0.5f, -0.5f, 3.0f, 4.0f);
        aims[c].consumed_mouse_x.store(7.0f);
        aims[c].consumed_mouse_y.store(-7.0f);
        sample_direct_actions(c, true, true);
        for (ButtonWords* words : {&suppressed_direct_action_buttons, &menu_direct_action_buttons,
                                   &routed_direct_action_buttons, &routed_movement_buttons}) {
            (*words)[c].store(0x000F);
        }
        physical_aim_buttons[c].store(1);
    }
}

class ModernControls : public testing::Test {
protected:
    void SetUp() override {
        set_mouse_acceleration(false);
        set_modern_controls(true);
    }
    void TearDown() override {
        set_mouse_acceleration(false);
        set_joystick_sensitivity(100, 100, 100);
        set_modern_controls(true);
    }
};

TEST_F(ModernControls, AcceleratedMouseGainFollowsTheMouseSpeed) {
    set_mouse_acceleration(true);
    // (25, 0): speed 1, gain 4; the look 0.25 * 80 + 100 is clamped to 80.
    sample_aim(0, 0.25f, 0.0f, 25.0f, 0.0f);
    EXPECT_EQ(aims[0].pending_mouse_x.load(), 100.0f);
    EXPECT_EQ(aims[0].aim_x.load(), 80.0f);
    EXPECT_EQ(aims[0].aim_y.load(), 0.0f);
    EXPECT_EQ(aims[0].right_x.load(), 0.25f);
    // (60, 80): speed 4, past 2, so the gain stops at 6; pending motion adds up.
    sample_aim(0, 0.0f, -1.0f, 60.0f, 80.0f);
    EXPECT_EQ(aims[0].pending_mouse_x.load(), 100.0f + 360.0f);
    EXPECT_EQ(aims[0].pending_mouse_y.load(), 480.0f);
    EXPECT_EQ(aims[0].aim_y.load(), 80.0f) << "-80 + 480, clamped";
    // Without acceleration the gain is 2 at any speed.
    set_mouse_acceleration(false);
    sample_aim(1, -0.5f, 0.0f, 60.0f, 80.0f);
    EXPECT_EQ(aims[1].pending_mouse_x.load(), 120.0f);
    EXPECT_EQ(aims[1].aim_x.load(), 80.0f);
    sample_aim(1, -0.5f, 0.25f, -1.0f, 0.0f);
    EXPECT_EQ(aims[1].aim_x.load(), -42.0f);
    EXPECT_EQ(aims[1].aim_y.load(), 20.0f);
}

TEST_F(ModernControls, ControllersOutsideZeroToThreeAndValuesThatAreNotFiniteChangeNothing) {
    fill_every_word();
    const Everything before = everything();
    for (const int controller : {4, -1, 1000}) {
        SCOPED_TRACE(controller);
        sample_aim(controller, 1.0f, 1.0f, 10.0f, 10.0f);
        sample_direct_actions(controller, true, false);
        discard_mouse_counts(controller);
        EXPECT_FALSE(physical_aim_active(controller));
    }
    const float bad[] = {nan, inf, -inf};
    for (const float value : bad) {
        SCOPED_TRACE(value);
        sample_aim(2, value, 0, 0, 0);
        sample_aim(2, 0, value, 0, 0);
        sample_aim(2, 0, 0, value, 0);
        sample_aim(2, 0, 0, 0, value);
    }
    EXPECT_EQ(everything(), before);
    EXPECT_TRUE(physical_aim_active(3));
}

TEST_F(ModernControls, ManualAimAxisLeavesTheDeadZoneAndRisesQuadratically) {
    const struct {
        float in;
        int out;
    } rows[] = {{0.1f, 41}, {-80.0f, -80}, {40.0f, 50}, {200.0f, 80}, {nan, 0}, {0.0f, 0}, {-0.0f, 0},
                {-40.0f, -50}, {80.0f, 80}, {-200.0f, -80}, {inf, 80}, {-inf, -80}, {60.0f, 63}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(manual_aim_axis(row.in), row.out);
    }
}

TEST_F(ModernControls, SensitivitiesAreClampedToTheirRanges) {
    set_joystick_sensitivity(10, 200, 0);
    EXPECT_EQ(joystick_sensitivity.load(), 25);
    EXPECT_EQ(joystick_sensitivity_x.load(), 150);
    EXPECT_EQ(joystick_sensitivity_y.load(), 50);
    set_joystick_sensitivity(70, 55, 145);
    EXPECT_EQ(joystick_sensitivity.load(), 70);
    EXPECT_EQ(joystick_sensitivity_x.load(), 55);
    EXPECT_EQ(joystick_sensitivity_y.load(), 145);
}

TEST_F(ModernControls, EverySchemeSwitchBumpsTheRevisionAndClearsEveryArray) {
    const Everything cleared = [] {
        clear_mouse_aim();
        Everything zero = everything();
        for (float& value : zero.aim) value = 0;
        for (uint32_t& word : zero.words) word = 0;
        return zero;
    }();
    const uint64_t start = modern_controls_revision.load();
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        fill_every_word();
        set_modern_controls(enabled);
        EXPECT_EQ(modern_controls_enabled(), enabled);
        Everything after = everything();
        // The stick samples stay: only mouse motion and button words are cleared.
        for (size_t i = 0; i < after.aim.size(); ++i) {
            if (i % 8 < 4) after.aim[i] = 0;
        }
        EXPECT_EQ(after, cleared);
    }
    EXPECT_EQ(modern_controls_revision.load(), start + 2);
}

TEST_F(ModernControls, DirectActionsAndMouseClearing) {
    sample_direct_actions(0, true, false);
    EXPECT_EQ(sampled_direct_action_buttons[0].load(), direct_jump);
    sample_direct_actions(0, false, true);
    EXPECT_EQ(sampled_direct_action_buttons[0].load(), direct_crouch);
    sample_direct_actions(3, true, true);
    EXPECT_EQ(sampled_direct_action_buttons[3].load(), direct_jump | direct_crouch);
    sample_direct_actions(3, false, false);
    EXPECT_EQ(sampled_direct_action_buttons[3].load(), 0);

    for (int c = 0; c < modern_controller_count; ++c) sample_aim(c, 0.5f, 0.5f, 5.0f, 5.0f);
    aims[1].consumed_mouse_x.store(3.0f);
    discard_mouse_counts(1);
    EXPECT_EQ(aims[1].pending_mouse_x.load(), 0.0f);
    EXPECT_EQ(aims[1].consumed_mouse_x.load(), 0.0f);
    EXPECT_EQ(aims[0].pending_mouse_x.load(), 10.0f) << "only that controller";
    clear_mouse_aim();
    for (const AimSample& aim : aims) {
        EXPECT_EQ(aim.pending_mouse_x.load() + aim.pending_mouse_y.load(), 0.0f);
        EXPECT_EQ(aim.right_x.load(), 0.5f) << "the stick stays";
    }
}

// Grounded traversal reads the player's state and ground bytes, and inside an active scope the
// borrowed fine-aim pass stands for state zero.
TEST_F(ModernControls, GroundedTraversalFollowsTheStateAndTheScope) {
    constexpr uint32_t player = 0x80200000u, object = 0x80210000u;
    hook_harness::GuestMemory& memory = hook_harness::shared_guest_memory();
    memory.clear();
    hook_harness::FakeRoutine selector;
    selector.returns(1);
    dwg::camera::set_camera_selector(selector.function());
    uint8_t* const rdram = memory.rdram();
    const auto set = [&](uint8_t state, uint8_t ground) {
        memory.store_byte(player + 0x568, state);
        memory.store_byte(player + 0x13E, ground);
    };
    set(0, 0);
    EXPECT_TRUE(grounded_traversal_active(rdram, player));
    set(0, 1);
    EXPECT_FALSE(grounded_traversal_active(rdram, player));
    set(11, 0);
    EXPECT_FALSE(grounded_traversal_active(rdram, player)) << "fine aim without a scope";
    for (const uint32_t unusable : {0u, 0x807FFA40u, 0x00200000u, 0xC0200000u}) {
        EXPECT_FALSE(grounded_traversal_active(rdram, unusable)) << std::hex << unusable;
    }
    EXPECT_FALSE(grounded_traversal_active(nullptr, player));

    ModernPlayerScope& scope = modern_player_scopes[0];
    scope = {};
    scope.player = player;
    scope.object = object;
    scope.active = true;
    scope.state_zero_borrowed = true;
    EXPECT_TRUE(grounded_traversal_active(rdram, player)) << "state 11 borrowed from state zero";
    scope.saved_byte_13e = 1;
    EXPECT_FALSE(grounded_traversal_active(rdram, player));
    scope.saved_byte_13e = 0;
    scope.entry_state = 1;
    EXPECT_FALSE(grounded_traversal_active(rdram, player));
    scope.entry_state = 0;
    scope.native_lockout = true;
    set(0, 0);
    EXPECT_FALSE(grounded_traversal_active(rdram, player)) << "a native lockout";
    scope.native_lockout = false;
    EXPECT_TRUE(grounded_traversal_active(rdram, player));
    set(3, 0);
    EXPECT_FALSE(grounded_traversal_active(rdram, player));
    scope = {};
}

} // namespace modern_controls_test
