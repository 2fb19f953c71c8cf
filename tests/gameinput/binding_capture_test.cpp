#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binding_fixture.hpp"
#include "gameinput/binding.hpp"
#include "gameinput/controllers.hpp"
#include "gameinput/profiles.hpp"
#include "player_state.hpp"
#include "profile_checks.hpp"
#include "test_fields.hpp"
#include "virtual_pads.hpp"

namespace {

using gameinput::GameInput;
using gameinput::InputDevice;
using gameinput::InputField;
using gameinput::InputType;
using gameinput_test::axis;
using gameinput_test::button;
using gameinput_test::key;
using gameinput_test::VirtualPad;
namespace binding = gameinput::binding;
namespace profiles = gameinput::profiles;

constexpr int ctrl = SDL_SCANCODE_LCTRL;
constexpr int shift = SDL_SCANCODE_LSHIFT;
constexpr int w = SDL_SCANCODE_W;

InputField wheel(int direction) {
    return InputField{InputType::MouseWheel, direction};
}

InputField mouse_button(int id) {
    return InputField{InputType::MouseButton, id};
}

using Capture = gameinput_test::BindingTest;

// One keyboard capture into slot 2 of JUMP, fed a sequence of (field, pressed) steps.
struct Step {
    InputField field;
    bool pressed;
};

TEST_F(Capture, KeyboardCombinationsTakeTheLastPressedAsMainInput) {
    const InputField ctrl_w = key(w).holding(key(ctrl));
    const InputField shift_wheel_up = wheel(1).holding(key(shift));
    struct Case {
        std::string name;
        std::vector<Step> steps;
        InputField stored; // empty: nothing stored
        bool still_binding;
    };
    const std::vector<Case> cases{
        {"Ctrl, W, release W", {{key(ctrl), true}, {key(w), true}, {key(w), false}}, ctrl_w, false},
        {"Ctrl, W, release Ctrl first", {{key(ctrl), true}, {key(w), true}, {key(ctrl), false}}, ctrl_w, false},
        {"release before any press", {{key(w), false}}, {}, true},
        {"same key pressed again", {{key(w), true}, {key(w), true}}, {}, true},
        {"a release of a key not held", {{key(ctrl), true}, {key(w), false}}, {}, true},
        {"a fifth input cancels",
         {{key(4), true}, {key(5), true}, {key(6), true}, {key(7), true}, {key(8), true}, {key(4), false}},
         {},
         false},
        {"wheel alone completes at once", {{wheel(-1), true}, {wheel(-1), false}}, wheel(-1), false},
        {"wheel with Shift held", {{key(shift), true}, {wheel(1), true}, {wheel(1), false}}, shift_wheel_up, false},
        {"mouse button with Ctrl", {{key(ctrl), true}, {mouse_button(3), true}, {mouse_button(3), false}},
         mouse_button(3).holding(key(ctrl)), false},
        {"controller input is ignored", {{button(0), true}, {button(0), false}, {axis(2), true}, {axis(2), false}},
         {}, true},
        {"four keys make a chord of three modifiers",
         {{key(4), true}, {key(5), true}, {key(6), true}, {key(7), true}, {key(5), false}},
         key(7).holding(key(4)).holding(key(5)).holding(key(6)), false},
        {"invalid and empty fields are ignored", {{key(0), true}, {InputField{}, true}, {key(600), true}}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        profiles::clear_input_binding(sp_keyboard, GameInput::JUMP);
        binding::start_scanning(0, GameInput::JUMP, 2, InputDevice::Keyboard);
        EXPECT_FALSE(binding::should_skip_events());
        for (const Step& step : c.steps) {
            binding::scan_input(step.field, step.pressed, -1);
        }
        EXPECT_EQ(profiles::get_input_binding(sp_keyboard, GameInput::JUMP, 2), c.stored);
        EXPECT_EQ(gameinput_test::slots_of(sp_keyboard, GameInput::JUMP)[0], InputField{}) << "only slot 2";
        EXPECT_EQ(binding::is_binding(), c.still_binding);
        EXPECT_EQ(binding::should_skip_events(), !c.still_binding);
        if (!c.still_binding) {
            EXPECT_EQ(binding::get_scanning_device(), InputDevice::None);
            EXPECT_EQ(binding::get_scanning_game_input(), GameInput::COUNT);
        }
        binding::stop_scanning();
        // Inputs after the end of a capture change nothing.
        binding::scan_input(key(9), true, -1);
        binding::scan_input(key(9), false, -1);
        EXPECT_EQ(profiles::get_input_binding(sp_keyboard, GameInput::JUMP, 2), c.stored);
    }
}

TEST_F(Capture, StateWhileScanningAndTheSkipFlag) {
    EXPECT_FALSE(binding::is_binding());
    EXPECT_FALSE(gameinput::all_input_disabled());
    binding::start_scanning(0, GameInput::B, 1, InputDevice::Controller);
    EXPECT_TRUE(binding::is_binding());
    EXPECT_TRUE(gameinput::all_input_disabled());
    EXPECT_EQ(binding::get_scanning_device(), InputDevice::Controller);
    EXPECT_EQ(binding::get_scanning_game_input(), GameInput::B);

    binding::scan_input(button(3), true, 7);
    binding::scan_input(button(3), false, 7);
    EXPECT_EQ(profiles::get_input_binding(sp_controller, GameInput::B, 1), button(3));
    EXPECT_FALSE(binding::is_binding());
    EXPECT_TRUE(binding::should_skip_events());
    EXPECT_FALSE(gameinput::all_input_disabled());
    binding::stop_skipping_events();
    EXPECT_FALSE(binding::should_skip_events());

    // A new capture clears the skip flag at once; cancelling sets it.
    binding::stop_scanning();
    EXPECT_TRUE(binding::should_skip_events());
    binding::start_scanning(0, GameInput::B, 0, InputDevice::Keyboard);
    EXPECT_FALSE(binding::should_skip_events());
    binding::set_scanned_input(key(w).holding(key(ctrl)));
    EXPECT_EQ(profiles::get_input_binding(sp_keyboard, GameInput::B, 0), key(w).holding(key(ctrl)));
    EXPECT_FALSE(binding::is_binding());
    EXPECT_TRUE(binding::should_skip_events());
}

TEST_F(Capture, PlayerWithoutAProfileForTheDeviceGetsNothingStored) {
    const int before = profiles::get_input_profile_count();
    binding::start_scanning(5, GameInput::A, 0, InputDevice::Keyboard);
    binding::scan_input(key(w), true, -1);
    binding::scan_input(key(w), false, -1);
    EXPECT_FALSE(binding::is_binding());
    EXPECT_TRUE(binding::should_skip_events());
    EXPECT_EQ(profiles::get_input_profile_count(), before);
    EXPECT_EQ(profiles::get_input_binding(sp_keyboard, GameInput::A, 0), InputField{});

    // The same for an explicit store and for a player outside the table.
    binding::start_scanning(5, GameInput::A, 0, InputDevice::Controller);
    binding::set_scanned_input(button(0));
    binding::start_scanning(200, GameInput::A, 0, InputDevice::Keyboard);
    binding::scan_input(key(w), true, -1);
    binding::scan_input(key(w), false, -1);
    EXPECT_TRUE(binding::should_skip_events());
    gameinput_test::expect_profile_empty(sp_keyboard);
    gameinput_test::expect_profile_empty(sp_controller);
}

TEST_F(Capture, ControllerCapturesArePinnedToOnePad) {
    // Keys, mouse buttons and the wheel never feed a controller capture.
    binding::start_scanning(0, GameInput::Z, 0, InputDevice::Controller);
    binding::scan_input(key(w), true, -1);
    binding::scan_input(mouse_button(1), true, -1);
    binding::scan_input(wheel(1), true, -1);
    binding::scan_input(wheel(1), false, -1);
    EXPECT_TRUE(binding::is_binding());

    // The pad that pressed first owns the capture: a second pad's press and release are ignored.
    binding::scan_input(button(9), true, 11);
    binding::scan_input(button(0), true, 12);
    binding::scan_input(button(0), false, 12);
    binding::scan_input(button(9), false, 12);
    EXPECT_TRUE(binding::is_binding());
    binding::scan_input(axis(-5), true, 11);
    binding::scan_input(button(9), false, 11);
    EXPECT_EQ(profiles::get_input_binding(sp_controller, GameInput::Z, 0), axis(-5).holding(button(9)));
}

TEST_F(Capture, WhichPadsAreBeingBound) {
    VirtualPad own(0x6300, 0x0001, "Capture Pad Own");
    VirtualPad other(0x6300, 0x0002, "Capture Pad Other");
    ASSERT_NE(gameinput::register_controller_device(own.device_index()), nullptr);
    ASSERT_NE(gameinput::register_controller_device(other.device_index()), nullptr);

    EXPECT_FALSE(binding::is_controller_being_bound(own.instance())) << "no capture";
    binding::start_scanning(1, GameInput::A, 0, InputDevice::Keyboard);
    EXPECT_FALSE(binding::is_controller_being_bound(own.instance())) << "a keyboard capture";

    binding::start_scanning(1, GameInput::A, 0, InputDevice::Controller);
    EXPECT_TRUE(binding::is_controller_being_bound(own.instance())) << "single-player: every pad";
    EXPECT_TRUE(binding::is_controller_being_bound(other.instance()));

    gameinput::detail::with_player_state([&](gameinput::detail::PlayerState& state) {
        state.single_player_mode = false;
        state.player_count = 2;
        state.players[0] = {other.controller(), false, {}};
        state.players[1] = {own.controller(), false, {}};
    });
    EXPECT_TRUE(binding::is_controller_being_bound(own.instance()));
    EXPECT_FALSE(binding::is_controller_being_bound(other.instance())) << "another player's pad";
    EXPECT_FALSE(binding::is_controller_being_bound(-1));

    binding::start_scanning(2, GameInput::A, 0, InputDevice::Controller);
    EXPECT_FALSE(binding::is_controller_being_bound(own.instance())) << "a player without a pad";
}

} // namespace
