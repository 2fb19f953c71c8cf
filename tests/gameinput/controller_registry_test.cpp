#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "gameinput/controllers.hpp"
#include "gameinput/players.hpp"
#include "input_fixture.hpp"
#include "player_state.hpp"
#include "virtual_pads.hpp"

namespace {

using gameinput::detail::InputState;
using gameinput_test::InputStateTest;
using gameinput_test::VirtualPad;

std::string registered_line(int index, SDL_JoystickID instance, const std::string& name) {
    return "DWG_CONTROLLER registered device=" + std::to_string(index) + " instance=" + std::to_string(instance) +
           " name=" + name + " path=unknown\n";
}

bool polled(SDL_GameController* controller) {
    return gameinput::detail::with_input_state([&](InputState& state) {
        return std::find(state.polled_controllers.begin(), state.polled_controllers.end(), controller) !=
               state.polled_controllers.end();
    });
}

using ControllerRegistry = InputStateTest;

TEST_F(ControllerRegistry, RegisteringLogsOnceAndKeepsTheFirstHandle) {
    VirtualPad pad(0x1234, 0x0001, "Registry Pad");
    testing::internal::CaptureStderr();
    SDL_GameController* first = gameinput::register_controller_device(pad.device_index());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), registered_line(pad.device_index(), pad.instance(), "Registry Pad"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(first)), pad.instance());

    testing::internal::CaptureStderr();
    EXPECT_EQ(gameinput::register_controller_device(pad.device_index()), first);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(gameinput::get_controller_from_joystick_id(pad.instance()), first);
    EXPECT_EQ(gameinput::get_registered_controller_count(), 1u);
}

TEST_F(ControllerRegistry, IndicesThatAreNoControllerGiveNullSilently) {
    VirtualPad pad(0x1234, 0x0002, "Only Pad");
    for (const int index : {-1, SDL_NumJoysticks(), SDL_NumJoysticks() + 7}) {
        SCOPED_TRACE(index);
        testing::internal::CaptureStderr();
        EXPECT_EQ(gameinput::register_controller_device(index), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    EXPECT_EQ(gameinput::get_registered_controller_count(), 0u);
    EXPECT_EQ(gameinput::get_controller_from_joystick_id(pad.instance()), nullptr);
    EXPECT_EQ(gameinput::get_controller_from_joystick_id(-1), nullptr);
}

TEST_F(ControllerRegistry, DiscoveryCountsKnownControllersToo) {
    VirtualPad first(0x1234, 0x0003, "Discovered A");
    VirtualPad second(0x1234, 0x0004, "Discovered B");
    ASSERT_NE(gameinput::register_controller_device(first.device_index()), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(gameinput::discover_connected_controllers(), 2u);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, registered_line(second.device_index(), second.instance(), "Discovered B") +
                       "DWG_CONTROLLER discovery devices=2 registered=2\n");
    EXPECT_EQ(gameinput::get_registered_controller_count(), 2u);
}

TEST_F(ControllerRegistry, NullHandlesAndNegativeIdsAreNotAdded) {
    VirtualPad pad(0x1234, 0x0005, "Added Pad");
    gameinput::add_controller_state(pad.instance(), nullptr);
    gameinput::add_controller_state(-3, pad.controller());
    EXPECT_EQ(gameinput::get_registered_controller_count(), 0u);
    gameinput::remove_controller_state(pad.instance()); // unknown: nothing happens
    gameinput::remove_controller_state(-3);
    EXPECT_EQ(gameinput::get_registered_controller_count(), 0u);
}

TEST_F(ControllerRegistry, RemovalLeavesThePolledListAndEveryPlayerAtOnce) {
    VirtualPad pad(0x1234, 0x0006, "Removed Pad");
    VirtualPad other(0x1234, 0x0007, "Staying Pad");
    SDL_GameController* removed = gameinput::register_controller_device(pad.device_index());
    SDL_GameController* staying = gameinput::register_controller_device(other.device_index());
    gameinput::detail::with_player_state([&](gameinput::detail::PlayerState& players) {
        players.single_player_mode = false;
        players.players[0] = {removed, false, {}};
        players.players[1] = {staying, false, {}};
        players.player_count = 2;
        players.pending_players[0] = {staying, false, {}};
        players.pending_players[1] = {removed, true, {}};
        players.pending_count = 2;
    });
    gameinput::poll_inputs();
    ASSERT_TRUE(polled(removed));

    gameinput::remove_controller_state(pad.instance());
    EXPECT_FALSE(polled(removed)); // without waiting for the next poll
    EXPECT_TRUE(polled(staying));
    EXPECT_EQ(gameinput::get_controller_from_joystick_id(pad.instance()), nullptr);
    EXPECT_EQ(gameinput::get_registered_controller_count(), 1u);
    EXPECT_EQ(gameinput::players::get_player(0, false).controller, nullptr);
    EXPECT_EQ(gameinput::players::get_player(1, false).controller, staying);
    EXPECT_EQ(gameinput::players::get_player(0, true).controller, staying);
    EXPECT_EQ(gameinput::players::get_player(1, true), (gameinput::Player{nullptr, true, {}}));
}

TEST_F(ControllerRegistry, PollListsEveryRegisteredHandleAndHandsOverRotation) {
    VirtualPad first(0x1234, 0x0008, "Polled A");
    VirtualPad second(0x1234, 0x0009, "Polled B");
    SDL_GameController* a = gameinput::register_controller_device(first.device_index());
    SDL_GameController* b = gameinput::register_controller_device(second.device_index());
    gameinput::detail::with_input_state([&](InputState& state) {
        state.controllers[first.instance()].rotation_accumulated = {1.5f, -2.0f};
    });
    EXPECT_FALSE(polled(a));
    gameinput::poll_inputs();
    EXPECT_TRUE(polled(a));
    EXPECT_TRUE(polled(b));
    gameinput::detail::with_input_state([&](InputState& state) {
        EXPECT_EQ(state.polled_controllers.size(), 2u);
        const gameinput::ControllerState& entry = state.controllers[first.instance()];
        EXPECT_EQ(entry.rotation_delta, (std::array<float, 2>{1.5f, -2.0f}));
        EXPECT_EQ(entry.rotation_accumulated, (std::array<float, 2>{0.0f, 0.0f}));
    });
}

} // namespace
