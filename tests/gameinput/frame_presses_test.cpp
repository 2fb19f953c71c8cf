#include <gtest/gtest.h>

#include <string>

#include "action_edges.hpp"
#include "binding_fixture.hpp"
#include "gameinput/binding.hpp"
#include "gameinput/controllers.hpp"
#include "gameinput/frame_presses.hpp"
#include "gameinput/player_assignment.hpp"
#include "gameinput/profiles.hpp"
#include "player_state.hpp"
#include "test_fields.hpp"
#include "virtual_pads.hpp"

namespace {

using gameinput::GameInput;
using gameinput::InputDevice;
using gameinput_test::axis;
using gameinput_test::button;
using gameinput_test::feed_key;
using gameinput_test::key;
using gameinput_test::VirtualPad;
namespace profiles = gameinput::profiles;

gameinput::detail::ActionEdge& edge(int player, int half, GameInput input) {
    return gameinput::detail::action_edges()[static_cast<size_t>(player)][static_cast<size_t>(half)]
                                            [static_cast<size_t>(input)];
}

uint8_t pending(int player, int half, GameInput input) {
    return edge(player, half, input).pending_presses.load();
}

uint8_t frame(int player, int half, GameInput input) {
    return edge(player, half, input).frame_presses.load();
}

constexpr int kb = gameinput::detail::keyboard_half;
constexpr int pad = gameinput::detail::controller_half;

using FramePresses = gameinput_test::BindingTest;

TEST_F(FramePresses, OneShotActionsKeepTheirPendingPresses) {
    for (size_t action = 0; action < gameinput::game_input_count; ++action) {
        const auto input = static_cast<GameInput>(action);
        edge(0, kb, input).pending_presses = 0b0101;
        edge(0, pad, input).pending_presses = 0b0010;
    }
    gameinput::begin_binding_frame();
    for (size_t action = 0; action < gameinput::game_input_count; ++action) {
        const auto input = static_cast<GameInput>(action);
        SCOPED_TRACE(gameinput::get_game_input_enum_name(input));
        const bool one_shot = (action >= 31 && action <= 36) || action == 22 || action == 23 || action == 37;
        EXPECT_EQ(pending(0, kb, input), one_shot ? 0b0101 : 0);
        EXPECT_EQ(pending(0, pad, input), one_shot ? 0b0010 : 0);
        EXPECT_EQ(frame(0, kb, input), one_shot ? 0 : 0b0101);
        EXPECT_EQ(frame(0, pad, input), one_shot ? 0 : 0b0010);
    }
}

TEST_F(FramePresses, PressesBetweenFramesCountInTheNextFrameOnly) {
    profiles::set_input_binding(sp_keyboard, GameInput::A, 1, key(SDL_SCANCODE_SPACE));
    profiles::set_input_binding(sp_keyboard, GameInput::SAVE_STATE, 0, key(SDL_SCANCODE_F5));
    feed_key(SDL_SCANCODE_SPACE, true);
    feed_key(SDL_SCANCODE_SPACE, false);
    feed_key(SDL_SCANCODE_F5, true);
    feed_key(SDL_SCANCODE_F5, false);
    EXPECT_FALSE(gameinput::binding_frame_pressed(0, GameInput::A, InputDevice::Keyboard)) << "frame not started";
    EXPECT_EQ(pending(0, kb, GameInput::A), 0b10);

    gameinput::begin_binding_frame();
    for (int ask = 0; ask < 3; ++ask) {
        EXPECT_TRUE(gameinput::binding_frame_pressed(0, GameInput::A, InputDevice::Keyboard)) << ask;
    }
    EXPECT_FALSE(gameinput::binding_frame_pressed(0, GameInput::A, InputDevice::Controller));
    EXPECT_FALSE(gameinput::binding_frame_pressed(0, GameInput::B, InputDevice::Keyboard));
    EXPECT_FALSE(gameinput::binding_frame_pressed(0, GameInput::SAVE_STATE, InputDevice::Keyboard))
        << "taken, never framed";
    EXPECT_FALSE(gameinput::take_binding_press(GameInput::A, InputDevice::Keyboard, 0)) << "moved into the frame";
    EXPECT_TRUE(gameinput::take_binding_press(GameInput::SAVE_STATE, InputDevice::None, 0));
    EXPECT_FALSE(gameinput::take_binding_press(GameInput::SAVE_STATE, InputDevice::None, 0));

    // Holding a key gives one rising edge, however many events pass.
    feed_key(SDL_SCANCODE_SPACE, true);
    feed_key(SDL_SCANCODE_Q, true);
    gameinput::begin_binding_frame();
    EXPECT_TRUE(gameinput::binding_frame_pressed(0, GameInput::A, InputDevice::Keyboard));
    feed_key(SDL_SCANCODE_Q, false);
    gameinput::begin_binding_frame();
    EXPECT_FALSE(gameinput::binding_frame_pressed(0, GameInput::A, InputDevice::Keyboard)) << "still held, no new edge";

    // Arguments outside the table.
    edge(0, kb, GameInput::A).frame_presses = 1;
    EXPECT_FALSE(gameinput::binding_frame_pressed(-1, GameInput::A, InputDevice::Keyboard));
    EXPECT_FALSE(gameinput::binding_frame_pressed(128, GameInput::A, InputDevice::Keyboard));
    EXPECT_FALSE(gameinput::binding_frame_pressed(0, GameInput::A, InputDevice::None));
    EXPECT_FALSE(gameinput::binding_frame_pressed(0, GameInput::COUNT, InputDevice::Keyboard));
    // A player whose profile is missing presses nothing, whatever the table holds.
    edge(3, kb, GameInput::A).frame_presses = 1;
    EXPECT_FALSE(gameinput::binding_frame_pressed(3, GameInput::A, InputDevice::Keyboard));
}

TEST_F(FramePresses, SuppressedRightStickSlotsDoNotCount) {
    VirtualPad stick(0x6400, 0x0001, "Frame Pad Stick");
    ASSERT_NE(gameinput::register_controller_device(stick.device_index()), nullptr);
    profiles::set_input_binding(sp_controller, GameInput::C_UP, 0, axis(-4));
    profiles::set_input_binding(sp_controller, GameInput::C_UP, 1, button(SDL_CONTROLLER_BUTTON_RIGHTSTICK));

    // The right stick pushed up and back, through the events the pad sends.
    gameinput_test::feed(gameinput_test::controller_axis_event(stick.instance(), SDL_CONTROLLER_AXIS_RIGHTY, -30000));
    gameinput_test::feed(gameinput_test::controller_axis_event(stick.instance(), SDL_CONTROLLER_AXIS_RIGHTY, 0));
    gameinput::begin_binding_frame();
    EXPECT_EQ(frame(0, pad, GameInput::C_UP), 0b01);
    EXPECT_TRUE(gameinput::binding_frame_pressed(0, GameInput::C_UP, InputDevice::Controller));
    gameinput::set_right_analog_suppressed(true);
    EXPECT_FALSE(gameinput::binding_frame_pressed(0, GameInput::C_UP, InputDevice::Controller));
    // The click on the same action still counts while the stick is suppressed.
    edge(0, pad, GameInput::C_UP).frame_presses = 0b11;
    EXPECT_TRUE(gameinput::binding_frame_pressed(0, GameInput::C_UP, InputDevice::Controller));
    gameinput::set_right_analog_suppressed(false);
}

TEST_F(FramePresses, TakeReportsOnceAndDeviceNoneTakesBothHalves) {
    struct Case {
        std::string name;
        InputDevice device;
        bool expected;
        uint8_t keyboard_left;
        uint8_t controller_left;
    };
    const Case cases[] = {
        {"keyboard", InputDevice::Keyboard, true, 0, 0b100},
        {"controller", InputDevice::Controller, true, 0b1, 0},
        {"either", InputDevice::None, true, 0, 0},
        {"unknown device", static_cast<InputDevice>(7), false, 0b1, 0b100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edge(0, kb, GameInput::RESTORE_STATE).pending_presses = 0b1;
        edge(0, pad, GameInput::RESTORE_STATE).pending_presses = 0b100;
        EXPECT_EQ(gameinput::take_binding_press(GameInput::RESTORE_STATE, c.device, 0), c.expected);
        EXPECT_EQ(pending(0, kb, GameInput::RESTORE_STATE), c.keyboard_left);
        EXPECT_EQ(pending(0, pad, GameInput::RESTORE_STATE), c.controller_left);
        EXPECT_FALSE(gameinput::take_binding_press(GameInput::RESTORE_STATE, c.device, 0)) << "reported once";
    }
    edge(0, kb, GameInput::RESTORE_STATE).pending_presses = 0b1;
    EXPECT_FALSE(gameinput::take_binding_press(GameInput::COUNT, InputDevice::None, 0));
    EXPECT_FALSE(gameinput::take_binding_press(GameInput::RESTORE_STATE, InputDevice::None, -1));
    EXPECT_FALSE(gameinput::take_binding_press(GameInput::RESTORE_STATE, InputDevice::None, 128));
    EXPECT_EQ(pending(0, kb, GameInput::RESTORE_STATE), 0b1);
    // Only the player asked for is taken.
    edge(1, kb, GameInput::RESTORE_STATE).pending_presses = 0b1;
    EXPECT_TRUE(gameinput::take_binding_press(GameInput::RESTORE_STATE, InputDevice::Keyboard, 1));
    EXPECT_EQ(pending(0, kb, GameInput::RESTORE_STATE), 0b1);
}

TEST_F(FramePresses, HeldBackInputEmptiesTheFrame) {
    struct Case {
        std::string name;
        void (*hold_back)(gameinput_test::RecordingUiHooks&);
    };
    const Case cases[] = {
        {"a UI context captures input", [](gameinput_test::RecordingUiHooks& h) { h.capturing = true; }},
        {"a capture runs",
         [](gameinput_test::RecordingUiHooks&) {
             gameinput::binding::start_scanning(0, GameInput::A, 0, InputDevice::Keyboard);
         }},
        {"an assignment waits for players", [](gameinput_test::RecordingUiHooks&) {
             gameinput::playerassignment::start();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edge(0, kb, GameInput::A).pending_presses = 0b1;
        edge(0, kb, GameInput::A).frame_presses = 0b1;
        c.hold_back(*hooks);
        gameinput::begin_binding_frame();
        EXPECT_EQ(frame(0, kb, GameInput::A), 0);
        EXPECT_EQ(pending(0, kb, GameInput::A), 0) << "the press is dropped, not kept for later";
        hooks->capturing = false;
        gameinput::binding::stop_scanning();
        gameinput::binding::stop_skipping_events();
        gameinput::playerassignment::stop();
        gameinput::begin_binding_frame();
        EXPECT_EQ(frame(0, kb, GameInput::A), 0);
    }
}

TEST_F(FramePresses, OnlyAssignedPlayersGetFrames) {
    gameinput::detail::with_player_state([](gameinput::detail::PlayerState& state) {
        state.single_player_mode = false;
        state.player_count = 2;
    });
    for (int player = 0; player < 4; ++player) {
        edge(player, pad, GameInput::B).pending_presses = 0b1;
    }
    gameinput::begin_binding_frame();
    EXPECT_EQ(frame(0, pad, GameInput::B), 0b1);
    EXPECT_EQ(frame(1, pad, GameInput::B), 0b1);
    EXPECT_EQ(frame(2, pad, GameInput::B), 0);
    EXPECT_EQ(pending(2, pad, GameInput::B), 0b1);

    gameinput::detail::with_player_state([](gameinput::detail::PlayerState& state) { state.player_count = 0; });
    edge(0, pad, GameInput::B).pending_presses = 0b1;
    gameinput::begin_binding_frame();
    EXPECT_EQ(frame(0, pad, GameInput::B), 0b1) << "no players: nothing changes";
    EXPECT_EQ(pending(0, pad, GameInput::B), 0b1);
}

TEST_F(FramePresses, PublicationFollowsChordsAndTheDisabledSet) {
    const gameinput::InputField ctrl_w = key(SDL_SCANCODE_W).holding(key(SDL_SCANCODE_LCTRL));
    profiles::set_input_binding(sp_keyboard, GameInput::B, 0, ctrl_w);
    profiles::set_input_binding(sp_keyboard, GameInput::A, 2, key(SDL_SCANCODE_W));
    profiles::set_input_binding(sp_keyboard, GameInput::INTERACT, 0, key(SDL_SCANCODE_E));
    // The stick directions are sampled as a whole: a key on them sets no edge.
    profiles::set_input_binding(sp_keyboard, GameInput::X_AXIS_POS, 0, key(SDL_SCANCODE_D));

    feed_key(SDL_SCANCODE_LCTRL, true);
    feed_key(SDL_SCANCODE_W, true);
    feed_key(SDL_SCANCODE_D, true);
    EXPECT_EQ(pending(0, kb, GameInput::B), 0b1);
    EXPECT_EQ(pending(0, kb, GameInput::A), 0) << "W belongs to the held chord";
    EXPECT_EQ(pending(0, kb, GameInput::X_AXIS_POS), 0);

    gameinput::set_game_input_disabled(GameInput::INTERACT, true);
    feed_key(SDL_SCANCODE_E, true);
    EXPECT_EQ(pending(0, kb, GameInput::INTERACT), 0) << "disabled";
    gameinput::set_game_input_disabled(GameInput::INTERACT, false);
    feed_key(SDL_SCANCODE_Q, true);
    EXPECT_EQ(pending(0, kb, GameInput::INTERACT), 0) << "held while it became enabled: no rising edge";
    feed_key(SDL_SCANCODE_E, false);
    feed_key(SDL_SCANCODE_E, true);
    EXPECT_EQ(pending(0, kb, GameInput::INTERACT), 0b1);

    // While a UI context has the input, game actions publish nothing.
    hooks->capturing = true;
    feed_key(SDL_SCANCODE_E, false);
    feed_key(SDL_SCANCODE_E, true);
    EXPECT_EQ(pending(0, kb, GameInput::INTERACT), 0);
}

} // namespace
