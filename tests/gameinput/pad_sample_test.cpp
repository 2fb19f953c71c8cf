#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "action_edges.hpp"
#include "binding_fixture.hpp"
#include "dazaredovir/input.hpp"
#include "gameinput/controllers.hpp"
#include "gameinput/frame_presses.hpp"
#include "gameinput/profiles.hpp"
#include "player_state.hpp"
#include "test_fields.hpp"
#include "virtual_pads.hpp"

namespace {

using gameinput::GameInput;
using gameinput::InputDevice;
using gameinput::InputField;
using gameinput::InputType;
using gameinput_test::axis;
using gameinput_test::button;
using gameinput_test::fake_devices;
using gameinput_test::feed_key;
using gameinput_test::key;
using gameinput_test::VirtualPad;
namespace profiles = gameinput::profiles;

struct Sample {
    uint16_t buttons = 0xFFFF;
    float x = 99.0f;
    float y = 99.0f;
};

Sample sample(int player) {
    Sample s;
    EXPECT_TRUE(profiles::get_n64_input(player, &s.buttons, &s.x, &s.y));
    return s;
}

void hold(int scancode, bool down = true) {
    fake_devices().keys[static_cast<size_t>(scancode)] = down ? 1 : 0;
}

void multiplayer(std::initializer_list<SDL_GameController*> controllers) {
    gameinput::detail::with_player_state([&](gameinput::detail::PlayerState& state) {
        state.single_player_mode = false;
        state.player_count = 0;
        for (SDL_GameController* controller : controllers) {
            state.players[state.player_count++] = {controller, controller == nullptr, {}};
        }
    });
}

using PadSample = gameinput_test::BindingTest;

TEST_F(PadSample, EachActionSetsItsButtonBit) {
    struct Case {
        GameInput input;
        uint16_t bit;
    };
    const Case cases[] = {
        {GameInput::A, 0x8000},      {GameInput::B, 0x4000},       {GameInput::Z, 0x2000},
        {GameInput::L, 0x0020},      {GameInput::R, 0x0010},       {GameInput::START, 0x1000},
        {GameInput::C_UP, 0x0008},   {GameInput::C_DOWN, 0x0004},  {GameInput::C_LEFT, 0x0002},
        {GameInput::C_RIGHT, 0x0001}, {GameInput::DPAD_UP, 0x0800}, {GameInput::DPAD_DOWN, 0x0400},
        {GameInput::DPAD_LEFT, 0x0200}, {GameInput::DPAD_RIGHT, 0x0100},
    };
    int scancode = SDL_SCANCODE_A;
    for (const Case& c : cases) {
        profiles::set_input_binding(sp_keyboard, c.input, 3, key(scancode++));
    }
    gameinput::poll_inputs();
    EXPECT_EQ(sample(0).buttons, 0);
    scancode = SDL_SCANCODE_A;
    for (const Case& c : cases) {
        SCOPED_TRACE(gameinput::get_game_input_enum_name(c.input));
        hold(scancode);
        const Sample s = sample(0);
        EXPECT_EQ(s.buttons, c.bit);
        EXPECT_EQ(s.x, 0.0f);
        EXPECT_EQ(s.y, 0.0f);
        hold(scancode++, false);
    }
    // Actions past the pad's own never reach the sample.
    profiles::set_input_binding(sp_keyboard, GameInput::JUMP, 0, key(SDL_SCANCODE_SPACE));
    hold(SDL_SCANCODE_SPACE);
    EXPECT_EQ(sample(0).buttons, 0);
}

TEST_F(PadSample, StickFromBothProfiles) {
    VirtualPad pad(0x6500, 0x0001, "Sample Pad Stick");
    ASSERT_NE(gameinput::register_controller_device(pad.device_index()), nullptr);
    profiles::set_input_binding(sp_controller, GameInput::X_AXIS_POS, 0, axis(1));
    profiles::set_input_binding(sp_controller, GameInput::X_AXIS_NEG, 0, axis(-1));
    profiles::set_input_binding(sp_controller, GameInput::Y_AXIS_POS, 0, axis(-2));
    profiles::set_input_binding(sp_controller, GameInput::Y_AXIS_NEG, 0, axis(2));
    profiles::set_input_binding(sp_keyboard, GameInput::X_AXIS_POS, 0, key(SDL_SCANCODE_D));
    profiles::set_input_binding(sp_keyboard, GameInput::Y_AXIS_POS, 1, key(SDL_SCANCODE_W));
    hooks->deadzone = 10.0;

    struct Case {
        std::string name;
        int16_t x, y; // raw SDL values
        bool d, w;
        float expect_x, expect_y;
    };
    const Case cases[] = {
        {"both on one direction read 1, not 2", 32767, 0, true, false, 1.0f, 0.0f},
        {"a stick inside the dead zone plus a key reads the key", -2000, 0, true, false, 1.0f, 0.0f},
        {"the dead zone rescales the controller's part", 16384, 0, false, false, (0.5f - 0.1f) / 0.9f, 0.0f},
        {"stick up is y positive", 0, -16384, false, false, 0.0f, (0.5f - 0.1f) / 0.9f},
        {"the keyboard adds after the dead zone", -16384, 0, true, true, 1.0f - (0.5f - 0.1f) / 0.9f, 1.0f},
        {"each axis has its own dead zone", 2000, 32767, false, false, 0.0f, -(32767.0f / 32768.0f - 0.1f) / 0.9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, c.x);
        pad.set_axis(SDL_CONTROLLER_AXIS_LEFTY, c.y);
        VirtualPad::apply();
        hold(SDL_SCANCODE_D, c.d);
        hold(SDL_SCANCODE_W, c.w);
        gameinput::poll_inputs();
        const Sample s = sample(0);
        EXPECT_FLOAT_EQ(s.x, c.expect_x);
        EXPECT_FLOAT_EQ(s.y, c.expect_y);
        EXPECT_EQ(s.buttons, 0);
    }
}

TEST_F(PadSample, NothingWhileAUiContextCapturesInput) {
    VirtualPad pad(0x6500, 0x0002, "Sample Pad Ui");
    ASSERT_NE(gameinput::register_controller_device(pad.device_index()), nullptr);
    profiles::set_input_binding(sp_controller, GameInput::A, 0, button(SDL_CONTROLLER_BUTTON_A));
    profiles::set_input_binding(sp_controller, GameInput::X_AXIS_POS, 0, axis(1));
    profiles::set_input_binding(sp_keyboard, GameInput::B, 0, key(SDL_SCANCODE_B));
    pad.set_button(SDL_CONTROLLER_BUTTON_A, true);
    pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    VirtualPad::apply();
    hold(SDL_SCANCODE_B);
    gameinput::poll_inputs();
    EXPECT_EQ(sample(0).buttons, 0xC000);
    hooks->capturing = true;
    const Sample s = sample(0);
    EXPECT_EQ(s.buttons, 0);
    EXPECT_EQ(s.x, 0.0f);
    EXPECT_EQ(s.y, 0.0f);
}

TEST_F(PadSample, PlayersAndTheirProfiles) {
    VirtualPad first(0x6500, 0x0003, "Sample Pad First");
    VirtualPad second(0x6500, 0x0004, "Sample Pad Second");
    ASSERT_NE(gameinput::register_controller_device(first.device_index()), nullptr);
    ASSERT_NE(gameinput::register_controller_device(second.device_index()), nullptr);
    profiles::set_input_binding(sp_controller, GameInput::A, 0, button(SDL_CONTROLLER_BUTTON_A));
    profiles::set_input_binding(sp_keyboard, GameInput::START, 0, key(SDL_SCANCODE_RETURN));
    first.set_button(SDL_CONTROLLER_BUTTON_A, true);
    VirtualPad::apply();
    hold(SDL_SCANCODE_RETURN);
    gameinput::poll_inputs();

    // Single-player: every player index reads the single-player profiles and every pad.
    for (const int player : {0, 1, 3, 127}) {
        SCOPED_TRACE(player);
        EXPECT_EQ(sample(player).buttons, 0x9000);
    }
    EXPECT_EQ(sample(-1).buttons, 0) << "outside the table";

    // Multiplayer: each player reads its own profiles and its own pad.
    const int first_profile = gameinput_test::fresh_profile(InputDevice::Controller);
    const int second_profile = gameinput_test::fresh_profile(InputDevice::Controller);
    profiles::set_input_binding(first_profile, GameInput::Z, 0, button(SDL_CONTROLLER_BUTTON_A));
    profiles::set_input_binding(second_profile, GameInput::L, 0, button(SDL_CONTROLLER_BUTTON_A));
    profiles::set_input_profile_for_player(0, first_profile, InputDevice::Controller);
    profiles::set_input_profile_for_player(1, second_profile, InputDevice::Controller);
    multiplayer({first.controller(), second.controller()});
    gameinput::poll_inputs();
    EXPECT_EQ(sample(0).buttons, 0x2000 | 0x1000) << "Z from its pad, Start from the single-player keyboard";
    EXPECT_EQ(sample(1).buttons, 0) << "its pad is not pressed and it has no keyboard profile";
    second.set_button(SDL_CONTROLLER_BUTTON_A, true);
    VirtualPad::apply();
    EXPECT_EQ(sample(1).buttons, 0x0020);
    EXPECT_EQ(sample(2).buttons, 0) << "no profiles at all";
}

TEST_F(PadSample, WheelBindingsPressNoButtonAndDisabledActionsStillCount) {
    profiles::set_input_binding(sp_keyboard, GameInput::A, 0, InputField{InputType::MouseWheel, 1});
    profiles::set_input_binding(sp_keyboard, GameInput::X_AXIS_POS, 0, InputField{InputType::MouseWheel, 1});
    profiles::set_input_binding(sp_keyboard, GameInput::B, 1, key(SDL_SCANCODE_B));
    gameinput::detail::input_state().wheel_pulse = 1;
    ASSERT_TRUE(gameinput::get_input_digital(0, InputField{InputType::MouseWheel, 1})) << "the wheel reads held";
    Sample s = sample(0);
    EXPECT_EQ(s.buttons, 0);
    EXPECT_EQ(s.x, 0.0f);
    gameinput::detail::input_state().wheel_pulse = 0;

    gameinput::set_game_input_disabled(GameInput::B, true);
    hold(SDL_SCANCODE_B);
    gameinput::poll_inputs();
    s = sample(0);
    gameinput::set_game_input_disabled(GameInput::B, false);
    EXPECT_EQ(s.buttons, 0x4000);
}

TEST_F(PadSample, FramePressesAndChords) {
    profiles::set_input_binding(sp_keyboard, GameInput::A, 0, key(SDL_SCANCODE_SPACE));
    profiles::set_input_binding(sp_keyboard, GameInput::B, 0, key(SDL_SCANCODE_W).holding(key(SDL_SCANCODE_LCTRL)));
    profiles::set_input_binding(sp_keyboard, GameInput::Z, 0, key(SDL_SCANCODE_W));

    // A tap between two reads still reaches the game, once.
    feed_key(SDL_SCANCODE_SPACE, true);
    feed_key(SDL_SCANCODE_SPACE, false);
    gameinput::poll_inputs();
    gameinput::begin_binding_frame();
    EXPECT_EQ(sample(0).buttons, 0x8000);
    EXPECT_EQ(sample(2).buttons, 0x8000) << "single-player: player 0's frame for every index";
    gameinput::poll_inputs();
    gameinput::begin_binding_frame();
    EXPECT_EQ(sample(0).buttons, 0);

    // A held chord takes its main key from the plain binding on it.
    feed_key(SDL_SCANCODE_LCTRL, true);
    feed_key(SDL_SCANCODE_W, true);
    gameinput::poll_inputs();
    gameinput::begin_binding_frame();
    EXPECT_EQ(sample(0).buttons, 0x4000);
    // W alone is the plain binding.
    feed_key(SDL_SCANCODE_LCTRL, false);
    feed_key(SDL_SCANCODE_W, false);
    feed_key(SDL_SCANCODE_W, true);
    gameinput::poll_inputs();
    gameinput::begin_binding_frame();
    EXPECT_EQ(sample(0).buttons, 0x2000);
}

// The console's controller calls answered by the input layer through the table the application fills.
TEST_F(PadSample, ConsoleControllerReadEndToEnd) {
    VirtualPad pad(0x6500, 0x0005, "Sample Pad Console");
    ASSERT_NE(gameinput::register_controller_device(pad.device_index()), nullptr);
    profiles::set_input_binding(sp_controller, GameInput::A, 0, button(SDL_CONTROLLER_BUTTON_A));
    profiles::set_input_binding(sp_controller, GameInput::X_AXIS_POS, 0, axis(1));
    pad.set_button(SDL_CONTROLLER_BUTTON_A, true);
    pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    VirtualPad::apply();

    dazaredovir::input::set_callbacks({
        [] {
            gameinput::poll_inputs();
            gameinput::begin_binding_frame();
        },
        gameinput::profiles::get_n64_input,
        nullptr,
        [](int channel) {
            return channel == 0 ? dazaredovir::input::connected_device_info_t{1, 0}
                                : dazaredovir::input::connected_device_info_t{0, 0};
        },
    });
    auto memory = std::make_unique<uint8_t[]>(0x800000);
    constexpr uint32_t status_address = 0x80200000;
    uint8_t pattern = 0;
    ASSERT_EQ(osContInit(memory.get(), 0, &pattern, status_address), 0);
    EXPECT_EQ(pattern, 0b1);
    ASSERT_EQ(osContStartReadData(memory.get(), 0x80300000), 0);
    dazaredovir::OSContPad pads[dazaredovir::max_channels];
    std::memset(pads, 0xEE, sizeof pads);
    osContGetReadData(pads);
    dazaredovir::input::set_callbacks({});

    int8_t expect_x = 0;
    int8_t expect_y = 0;
    float x = 0.0f;
    float y = 0.0f;
    gameinput::apply_joystick_deadzone(32767.0f / 32768.0f, 0.0f, &x, &y);
    dazaredovir::convert_to_n64_range(x, y, expect_x, expect_y);
    EXPECT_EQ(pads[0].button, 0x8000);
    EXPECT_EQ(pads[0].err_no, 0);
    EXPECT_EQ(pads[0].stick_x, expect_x);
    EXPECT_EQ(pads[0].stick_y, 0);
    EXPECT_GE(expect_x, 80) << "nearly full right";
    EXPECT_EQ(pads[1].err_no, dazaredovir::CONT_NO_RESPONSE_ERROR);
}

} // namespace
