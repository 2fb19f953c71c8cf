#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gameinput/controllers.hpp"
#include "input_fixture.hpp"
#include "player_state.hpp"
#include "test_fields.hpp"
#include "virtual_pads.hpp"

namespace {

using gameinput::InputAtom;
using gameinput::InputField;
using gameinput::InputType;
using gameinput_test::axis;
using gameinput_test::button;
using gameinput_test::fake_devices;
using gameinput_test::InputStateTest;
using gameinput_test::key;
using gameinput_test::VirtualPad;

constexpr int16_t lean(float amount) {
    return static_cast<int16_t>(amount * 32768.0f);
}

void commit_players(std::initializer_list<SDL_GameController*> controllers) {
    gameinput::detail::with_player_state([&](gameinput::detail::PlayerState& players) {
        players.single_player_mode = false;
        players.player_count = 0;
        for (SDL_GameController* controller : controllers) {
            players.players[players.player_count++] = {controller, controller == nullptr, {}};
        }
    });
}

using InputReads = InputStateTest;

TEST_F(InputReads, SinglePlayerTakesTheStrongerPadNotTheSum) {
    VirtualPad weak(0x2000, 0x0001, "Weak Pad");
    VirtualPad strong(0x2000, 0x0002, "Strong Pad");
    gameinput::register_controller_device(weak.device_index());
    gameinput::register_controller_device(strong.device_index());
    weak.set_axis(SDL_CONTROLLER_AXIS_LEFTX, lean(0.25f));
    strong.set_axis(SDL_CONTROLLER_AXIS_LEFTX, lean(0.5f));
    strong.set_button(SDL_CONTROLLER_BUTTON_A, true);
    VirtualPad::apply();
    gameinput::poll_inputs();
    EXPECT_FLOAT_EQ(gameinput::get_input_analog(0, axis(1)), 0.5f);
    EXPECT_FLOAT_EQ(gameinput::get_input_analog(0, axis(-1)), 0.0f);
    EXPECT_TRUE(gameinput::get_input_digital(0, axis(1)));
    EXPECT_TRUE(gameinput::get_input_digital(0, button(SDL_CONTROLLER_BUTTON_A)));
    EXPECT_FALSE(gameinput::get_input_digital(0, button(SDL_CONTROLLER_BUTTON_B)));
    // Any player reads every pad in single-player mode.
    EXPECT_FLOAT_EQ(gameinput::get_input_analog(3, axis(1)), 0.5f);

    weak.set_axis(SDL_CONTROLLER_AXIS_LEFTX, lean(-0.75f));
    VirtualPad::apply();
    EXPECT_FLOAT_EQ(gameinput::get_input_analog(0, axis(1)), 0.5f);
    EXPECT_FLOAT_EQ(gameinput::get_input_analog(0, axis(-1)), 0.75f);
}

TEST_F(InputReads, MultiplayerReadsEachPlayersOwnPad) {
    VirtualPad first(0x2000, 0x0003, "First Player Pad");
    VirtualPad second(0x2000, 0x0004, "Second Player Pad");
    SDL_GameController* a = gameinput::register_controller_device(first.device_index());
    gameinput::register_controller_device(second.device_index());
    commit_players({a, nullptr});
    first.set_button(SDL_CONTROLLER_BUTTON_X, true);
    first.set_trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 16384);
    second.set_button(SDL_CONTROLLER_BUTTON_Y, true);
    second.set_axis(SDL_CONTROLLER_AXIS_LEFTY, lean(0.9f));
    VirtualPad::apply();
    fake_devices().keys[SDL_SCANCODE_W] = 1;
    gameinput::poll_inputs();

    EXPECT_TRUE(gameinput::get_input_digital(0, button(SDL_CONTROLLER_BUTTON_X)));
    EXPECT_FALSE(gameinput::get_input_digital(0, button(SDL_CONTROLLER_BUTTON_Y)));
    EXPECT_NEAR(gameinput::get_input_analog(0, axis(5)), 0.5f, 1e-4f); // SDL maps triggers to 0..32767
    EXPECT_FLOAT_EQ(gameinput::get_input_analog(0, axis(2)), 0.0f);
    // Player 1 holds the keyboard and no pad; the second pad belongs to nobody.
    for (const InputField& field : {button(SDL_CONTROLLER_BUTTON_X), button(SDL_CONTROLLER_BUTTON_Y), axis(2), axis(5)}) {
        SCOPED_TRACE(testing::PrintToString(field));
        EXPECT_FALSE(gameinput::get_input_digital(1, field));
        EXPECT_EQ(gameinput::get_input_analog(1, field), 0.0f);
        EXPECT_FALSE(gameinput::get_input_digital(200, field));
        EXPECT_FALSE(gameinput::get_input_digital(-1, field));
    }
    for (const int player : {0, 1, 5}) {
        EXPECT_TRUE(gameinput::get_input_digital(player, key(SDL_SCANCODE_W))) << player;
    }
}

TEST_F(InputReads, StickInversionsApplyOnlyWhileNoUiCapturesInput) {
    VirtualPad pad(0x2000, 0x0005, "Inverted Pad");
    gameinput::register_controller_device(pad.device_index());
    pad.set_axis(SDL_CONTROLLER_AXIS_LEFTY, lean(-0.75f));
    pad.set_axis(SDL_CONTROLLER_AXIS_RIGHTX, lean(0.5f));
    VirtualPad::apply();
    gameinput::poll_inputs();
    gameinput::set_stick_axis_inversions(false, true, false, false);
    EXPECT_FLOAT_EQ(gameinput::get_input_analog(0, axis(2)), 0.75f);
    EXPECT_FLOAT_EQ(gameinput::get_input_analog(0, axis(-2)), 0.0f);
    EXPECT_FLOAT_EQ(gameinput::get_input_analog(0, axis(3)), 0.5f); // right x is not inverted

    hooks->capturing = true;
    EXPECT_FLOAT_EQ(gameinput::get_input_analog(0, axis(2)), 0.0f);
    EXPECT_FLOAT_EQ(gameinput::get_input_analog(0, axis(-2)), 0.75f);
    EXPECT_TRUE(gameinput::game_input_disabled());
    hooks->capturing = false;
    EXPECT_FALSE(gameinput::game_input_disabled());

    gameinput::set_stick_axis_inversions(false, false, true, false);
    EXPECT_FLOAT_EQ(gameinput::get_input_analog(0, axis(-2)), 0.75f);
    EXPECT_FLOAT_EQ(gameinput::get_input_analog(0, axis(-3)), 0.5f);
}

TEST_F(InputReads, SuppressedRightStickReadsReleasedButStillReachesTheRightAnalog) {
    VirtualPad pad(0x2000, 0x0006, "Right Stick Pad");
    gameinput::register_controller_device(pad.device_index());
    pad.set_axis(SDL_CONTROLLER_AXIS_RIGHTX, lean(0.75f));
    pad.set_axis(SDL_CONTROLLER_AXIS_RIGHTY, lean(-0.5f));
    pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, lean(0.75f));
    VirtualPad::apply();
    gameinput::poll_inputs();
    gameinput::set_right_analog_suppressed(true);
    EXPECT_TRUE(gameinput::input_uses_suppressed_axis(axis(-4)));
    EXPECT_FALSE(gameinput::input_uses_suppressed_axis(axis(1)));
    EXPECT_EQ(gameinput::get_input_analog(0, axis(3)), 0.0f);
    EXPECT_FALSE(gameinput::get_input_digital(0, axis(3)));
    EXPECT_EQ(gameinput::get_input_analog(0, axis(-4)), 0.0f);
    EXPECT_FLOAT_EQ(gameinput::get_input_analog(0, axis(1)), 0.75f);
    float x = 0;
    float y = 0;
    gameinput::get_right_analog(0, &x, &y);
    EXPECT_NEAR(x, (0.75f - 0.05f) / 0.95f, 1e-6f);
    EXPECT_NEAR(y, (-0.5f + 0.05f) / 0.95f, 1e-6f);

    gameinput::set_right_analog_suppressed(false);
    EXPECT_FALSE(gameinput::input_uses_suppressed_axis(axis(-4)));
    EXPECT_FLOAT_EQ(gameinput::get_input_analog(0, axis(3)), 0.75f);
}

TEST_F(InputReads, DeadZoneRescalesEachComponentAndNeverDividesByZero) {
    struct Row {
        double percent;
        float x, y;
        float out_x, out_y;
    };
    const std::vector<Row> rows = {
        {5.0, 0.04f, 0.5f, 0.0f, 0.45f / 0.95f},
        {5.0, -0.5f, -0.04f, -0.45f / 0.95f, 0.0f},
        {5.0, 1.0f, -1.0f, 1.0f, -1.0f},
        {0.0, 0.3f, -0.2f, 0.3f, -0.2f},
        {50.0, 0.75f, 0.5f, 0.5f, 0.0f},
        {100.0, 1.0f, -1.0f, 0.0f, 0.0f},
        {100.0, 0.5f, 0.0f, 0.0f, 0.0f},
        {150.0, 1.0f, -1.0f, 0.0f, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.percent << "% (" << row.x << ", " << row.y << ")");
        hooks->deadzone = row.percent;
        float x = 7;
        float y = 7;
        gameinput::apply_joystick_deadzone(row.x, row.y, &x, &y);
        EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
        EXPECT_NEAR(x, row.out_x, 1e-6f);
        EXPECT_NEAR(y, row.out_y, 1e-6f);
    }
    EXPECT_NEAR(0.45f / 0.95f, 0.4737f, 1e-4f);
}

TEST_F(InputReads, KeysReadReleasedBeforeTheFirstPollAndReturnUnderAlt) {
    fake_devices().keys[SDL_SCANCODE_RETURN] = 1;
    fake_devices().keys[SDL_SCANCODE_A] = 1;
    EXPECT_FALSE(gameinput::get_input_digital(0, key(SDL_SCANCODE_A)));
    EXPECT_EQ(gameinput::get_input_analog(0, key(SDL_SCANCODE_A)), 0.0f);
    gameinput::poll_inputs();
    EXPECT_TRUE(gameinput::get_input_digital(0, key(SDL_SCANCODE_A)));
    EXPECT_EQ(gameinput::get_input_analog(0, key(SDL_SCANCODE_A)), 1.0f);
    EXPECT_TRUE(gameinput::get_input_digital(0, key(SDL_SCANCODE_RETURN)));
    EXPECT_FALSE(gameinput::get_input_digital(0, key(SDL_SCANCODE_B)));

    for (const SDL_Keymod alt : {KMOD_LALT, KMOD_RALT, SDL_Keymod(KMOD_ALT | KMOD_SHIFT)}) {
        SCOPED_TRACE(alt);
        fake_devices().mods = alt;
        gameinput::poll_inputs();
        EXPECT_FALSE(gameinput::get_input_digital(0, key(SDL_SCANCODE_RETURN)));
        EXPECT_TRUE(gameinput::get_input_digital(0, key(SDL_SCANCODE_A)));
        EXPECT_TRUE(gameinput::should_override_keystate(SDL_SCANCODE_RETURN, alt));
        EXPECT_FALSE(gameinput::should_override_keystate(SDL_SCANCODE_A, alt));
    }
    fake_devices().mods = SDL_Keymod(KMOD_CTRL | KMOD_SHIFT | KMOD_GUI);
    gameinput::poll_inputs();
    EXPECT_TRUE(gameinput::get_input_digital(0, key(SDL_SCANCODE_RETURN)));
    EXPECT_FALSE(gameinput::should_override_keystate(SDL_SCANCODE_RETURN, fake_devices().mods));
}

TEST_F(InputReads, MouseButtonsAndSpansOfBindings) {
    fake_devices().mouse_buttons = SDL_BUTTON(SDL_BUTTON_RIGHT);
    const InputField right{InputType::MouseButton, SDL_BUTTON_RIGHT};
    const InputField left{InputType::MouseButton, SDL_BUTTON_LEFT};
    EXPECT_TRUE(gameinput::get_input_digital(0, right));
    EXPECT_FALSE(gameinput::get_input_digital(0, left));

    VirtualPad pad(0x2000, 0x0007, "Span Pad");
    gameinput::register_controller_device(pad.device_index());
    pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, lean(0.75f));
    pad.set_axis(SDL_CONTROLLER_AXIS_LEFTY, lean(0.125f));
    VirtualPad::apply();
    gameinput::poll_inputs();
    const std::vector<InputField> both_axes{axis(2), axis(-1)};
    EXPECT_FLOAT_EQ(gameinput::get_input_analog(0, both_axes), 0.125f);
    EXPECT_FALSE(gameinput::get_input_digital(0, both_axes));
    const std::vector<InputField> three{axis(1), axis(2), left};
    EXPECT_FLOAT_EQ(gameinput::get_input_analog(0, three), 0.875f);
    const std::vector<InputField> clamped{axis(1), right};
    EXPECT_FLOAT_EQ(gameinput::get_input_analog(0, clamped), 1.0f);
    EXPECT_TRUE(gameinput::get_input_digital(0, std::vector<InputField>{left, right}));
    EXPECT_FALSE(gameinput::get_input_digital(0, std::vector<InputField>{}));
}

// Inputs out of range, atoms without a slot and unknown controllers change no atom state and read
// released, even with every key, mouse button and pad input held.
TEST_F(InputReads, BadInputsChangeNothingAndReadReleased) {
    VirtualPad pad(0x2000, 0x0008, "Bad Input Pad");
    gameinput::register_controller_device(pad.device_index());
    fake_devices().keys.fill(1);
    fake_devices().mouse_buttons = 0xFFFFFFFFu;
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
        pad.set_button(static_cast<SDL_GameControllerButton>(b), true);
    }
    VirtualPad::apply();
    gameinput::poll_inputs();
    auto snapshot = [] {
        return gameinput::detail::with_input_state([](gameinput::detail::InputState& state) {
            std::vector<gameinput::InputChordState> states{state.chord_state, state.overlay_chord_state};
            for (const auto& [id, entry] : state.controllers) {
                states.push_back(entry.chord_state);
            }
            return states;
        });
    };
    const auto before = snapshot();
    const SDL_JoystickID unknown = pad.instance() + 1000;
    struct Row {
        const char* what;
        SDL_Event event;
    };
    const std::vector<Row> events = {
        {"scancode 0", gameinput_test::key_event(true, 0)},
        {"scancode 512", gameinput_test::key_event(true, 512)},
        {"scancode -1", gameinput_test::key_event(true, -1)},
        {"mouse button 0", gameinput_test::mouse_button_event(true, 0)},
        {"mouse button 33", gameinput_test::mouse_button_event(true, 33)},
        {"wheel 0", gameinput_test::wheel_event(0)},
        {"controller button 21", gameinput_test::controller_button_event(true, pad.instance(), 21)},
        {"controller button 255", gameinput_test::controller_button_event(true, pad.instance(), 255)},
        {"axis 6", gameinput_test::controller_axis_event(pad.instance(), 6, 30000)},
        {"axis 200", gameinput_test::controller_axis_event(pad.instance(), 200, -30000)},
        {"unknown pad button", gameinput_test::controller_button_event(true, unknown, 0)},
        {"unknown pad axis", gameinput_test::controller_axis_event(unknown, 0, 30000)},
    };
    for (const Row& row : events) {
        SCOPED_TRACE(row.what);
        gameinput::record_input_event(row.event);
        EXPECT_TRUE(snapshot() == before);
    }
    const std::vector<InputField> fields = {
        key(0), key(512), key(-1), InputField{InputType::MouseButton, 0}, InputField{InputType::MouseButton, 33},
        InputField{InputType::MouseWheel, 2}, InputField{InputType::MouseWheel, 0}, button(21), button(-1),
        axis(0), axis(7), axis(-7), InputField{InputType::None, 4}, InputField{static_cast<InputType>(9), 1},
        // A chord whose main atom has no slot.
        InputField{InputType::Key, 600, {InputAtom{InputType::Key, SDL_SCANCODE_LCTRL}}},
    };
    for (const InputField& field : fields) {
        SCOPED_TRACE(testing::PrintToString(field));
        EXPECT_FALSE(gameinput::get_input_digital(0, field));
        EXPECT_EQ(gameinput::get_input_analog(0, field), 0.0f);
        EXPECT_FALSE(gameinput::get_event_input_digital(0, field));
        EXPECT_FALSE(gameinput::input_field_blocked(0, field));
        gameinput::claim_input_chord(0, field, false);
    }
    EXPECT_TRUE(snapshot() == before);
    // The fixture itself is sound: a good key and button do read as held.
    EXPECT_TRUE(gameinput::get_input_digital(0, key(SDL_SCANCODE_A)));
    EXPECT_TRUE(gameinput::get_input_digital(0, button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)));
}

} // namespace
