#include <gtest/gtest.h>

#include <chrono>

#include "binding_fixture.hpp"
#include "dazaredovir/time.hpp"
#include "gameinput/controllers.hpp"
#include "gameinput/player_assignment.hpp"
#include "gameinput/players.hpp"
#include "gameinput/profiles.hpp"
#include "player_state.hpp"
#include "profile_checks.hpp"
#include "virtual_pads.hpp"

namespace {

using gameinput::InputDevice;
using gameinput::Player;
using gameinput_test::key_event;
using gameinput_test::VirtualPad;
namespace assignment = gameinput::playerassignment;
namespace players = gameinput::players;

// Each test starts in multiplayer mode with no players.
class PlayerAssignment : public gameinput_test::BindingTest {
protected:
    void SetUp() override {
        BindingTest::SetUp();
        gameinput::detail::with_player_state(
            [](gameinput::detail::PlayerState& state) { state = gameinput::detail::PlayerState{}; });
    }

    static void send(const SDL_Event& event) { assignment::process_sdl_event(&event); }
    static void press_key(int scancode) { send(key_event(true, scancode)); }
    static void press_pad(SDL_JoystickID instance) {
        send(gameinput_test::controller_button_event(true, instance, SDL_CONTROLLER_BUTTON_A));
    }
    // Returns once the guest clock has moved on, so that two presses get different times.
    static void let_time_pass() {
        const auto before = dazaredovir::time_since_start();
        while (dazaredovir::time_since_start() == before) {
        }
    }
};

TEST_F(PlayerAssignment, FirstKeyMakesTheKeyboardPlayerZeroAndEndsBlocking) {
    players::set_min_number_of_players(1);
    assignment::start();
    EXPECT_TRUE(assignment::is_active());
    EXPECT_TRUE(assignment::is_blocking_input());
    EXPECT_TRUE(gameinput::all_input_disabled());
    EXPECT_TRUE(assignment::is_player_currently_assigning(0));

    const auto before = dazaredovir::time_since_start();
    press_key(SDL_SCANCODE_W);
    const Player first = players::get_player(0, true);
    EXPECT_EQ(first.controller, nullptr);
    EXPECT_TRUE(first.keyboard);
    EXPECT_GE(first.last_press, before);
    EXPECT_FALSE(assignment::is_blocking_input());
    EXPECT_FALSE(gameinput::all_input_disabled());
    EXPECT_TRUE(assignment::met_assignment_requirements());
    EXPECT_TRUE(assignment::was_keyboard_assigned());
    EXPECT_TRUE(assignment::is_player_currently_assigning(1));

    // A second key refreshes the keyboard player's time and adds nobody.
    let_time_pass();
    press_key(SDL_SCANCODE_Q);
    EXPECT_TRUE(players::get_player_is_assigned(0, true));
    EXPECT_FALSE(players::get_player_is_assigned(1, true));
    EXPECT_GT(players::get_player(0, true).last_press, first.last_press);
    EXPECT_GE(assignment::get_player_time_since_last_button_press(0).count(), 0);
    EXPECT_EQ(assignment::get_player_time_since_last_button_press(1).count(), 0) << "not pending";
    EXPECT_EQ(assignment::get_player_time_since_last_button_press(-1).count(), 0);
    EXPECT_EQ(assignment::get_player_time_since_last_button_press(128).count(), 0);
}

TEST_F(PlayerAssignment, IgnoredEventsAndEscape) {
    players::set_min_number_of_players(2);
    // Nothing is taken while no assignment runs.
    press_key(SDL_SCANCODE_W);
    EXPECT_FALSE(players::get_player_is_assigned(0, true));

    assignment::start();
    for (const int arrow : {SDL_SCANCODE_RIGHT, SDL_SCANCODE_LEFT, SDL_SCANCODE_DOWN, SDL_SCANCODE_UP}) {
        SCOPED_TRACE(arrow);
        press_key(arrow);
        EXPECT_FALSE(players::get_player_is_assigned(0, true));
    }
    // Releases, mouse buttons and axes assign nothing.
    send(key_event(false, SDL_SCANCODE_W));
    send(gameinput_test::mouse_button_event(true, 1));
    send(gameinput_test::controller_axis_event(0, 0, 30000));
    EXPECT_FALSE(players::get_player_is_assigned(0, true));

    press_key(SDL_SCANCODE_W);
    EXPECT_TRUE(assignment::is_blocking_input()) << "one of two players";
    press_key(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(assignment::is_active());
    EXPECT_FALSE(assignment::is_blocking_input());
    EXPECT_EQ(players::get_number_of_assigned_players(), 0u) << "Escape commits nothing";
    EXPECT_EQ(hooks->modal_closes.load(), 0) << "the modal stays open";
    press_key(SDL_SCANCODE_E);
    EXPECT_FALSE(players::get_player_is_assigned(1, true));
}

TEST_F(PlayerAssignment, PadsJoinOncePerPadAndUnregisteredPadsNever) {
    VirtualPad first(0x6100, 0x0001, "Assign Pad One");
    VirtualPad second(0x6100, 0x0002, "Assign Pad Two");
    VirtualPad unregistered(0x6100, 0x0003, "Assign Pad Stray");
    ASSERT_NE(gameinput::register_controller_device(first.device_index()), nullptr);
    ASSERT_NE(gameinput::register_controller_device(second.device_index()), nullptr);
    players::set_min_number_of_players(3);
    assignment::start();

    press_pad(unregistered.instance());
    EXPECT_FALSE(players::get_player_is_assigned(0, true));

    press_pad(first.instance());
    const auto first_time = players::get_player(0, true).last_press;
    let_time_pass();
    press_pad(first.instance());
    EXPECT_FALSE(players::get_player_is_assigned(1, true)) << "one pad pressed twice is one player";
    EXPECT_GT(players::get_player(0, true).last_press, first_time);

    press_key(SDL_SCANCODE_SPACE);
    press_pad(second.instance());
    press_pad(unregistered.instance());
    EXPECT_EQ(players::get_player(0, true), (Player{first.controller(), false, players::get_player(0, true).last_press}));
    EXPECT_EQ(players::get_player_input_device(0, true), InputDevice::Controller);
    EXPECT_EQ(players::get_player_input_device(1, true), InputDevice::Keyboard);
    EXPECT_EQ(players::get_player(2, true).controller, second.controller());
    EXPECT_FALSE(players::get_player_is_assigned(3, true));
    EXPECT_FALSE(assignment::is_blocking_input());
    // Unlike a key press, adding a keyboard player does not look for one.
    assignment::add_keyboard_player();
    assignment::add_keyboard_player();
    EXPECT_EQ(players::get_player_input_device(3, true), InputDevice::Keyboard);
    EXPECT_EQ(players::get_player_input_device(4, true), InputDevice::Keyboard);
}

TEST_F(PlayerAssignment, CommitGivesEachPlayerItsProfiles) {
    VirtualPad remembered(0x6200, 0x0001, "Commit Pad Remembered");
    VirtualPad unknown(0x6200, 0x0002, "Commit Pad Unknown");
    ASSERT_NE(gameinput::register_controller_device(remembered.device_index()), nullptr);
    ASSERT_NE(gameinput::register_controller_device(unknown.device_index()), nullptr);
    const int pad_profile = gameinput_test::fresh_profile(InputDevice::Controller);
    gameinput::profiles::add_controller(gameinput::profiles::get_guid_from_sdl_controller(remembered.controller()),
                                        pad_profile);
    const int untouched = gameinput_test::fresh_profile(InputDevice::Controller);
    gameinput::profiles::set_input_profile_for_player(2, untouched, InputDevice::Controller);
    gameinput::profiles::set_input_profile_for_player(0, untouched, InputDevice::Controller);

    assignment::start();
    press_pad(remembered.instance());
    press_key(SDL_SCANCODE_A);
    press_pad(unknown.instance());
    assignment::commit_player_assignment();

    EXPECT_FALSE(assignment::is_active());
    EXPECT_EQ(players::get_number_of_assigned_players(), 3u);
    EXPECT_EQ(gameinput::profiles::get_input_profile_for_player(0, InputDevice::Controller), pad_profile);
    EXPECT_EQ(gameinput::profiles::get_input_profile_for_player(2, InputDevice::Controller), untouched)
        << "a pad without a remembered profile keeps the player's profile";
    EXPECT_EQ(gameinput::profiles::get_input_profile_for_player(0, InputDevice::Keyboard), sp_keyboard);
    const int keyboard = gameinput::profiles::get_input_profile_for_player(1, InputDevice::Keyboard);
    ASSERT_GE(keyboard, 0);
    EXPECT_EQ(gameinput::profiles::get_input_profile_key(keyboard), "keyboard_mp_player_1");
    EXPECT_EQ(gameinput::profiles::get_input_profile_name(keyboard), "Keyboard (Player 2)");
    gameinput_test::expect_profile_empty(keyboard);

    EXPECT_EQ(players::get_player_input_device(3, false), InputDevice::None);
    // A slot past the count is no player, whatever it still holds.
    gameinput::detail::with_player_state(
        [&](gameinput::detail::PlayerState& state) { state.players[3].controller = unknown.controller(); });
    EXPECT_EQ(players::get_player_input_device(3, false), InputDevice::None);
}

TEST_F(PlayerAssignment, CloseRequestIsServedByTheNextEventOnly) {
    assignment::start();
    press_key(SDL_SCANCODE_A);
    assignment::commit_player_assignment();
    EXPECT_EQ(hooks->modal_closes.load(), 0);

    // The next event closes the modal and asks the controls page for new rows, and does nothing else.
    assignment::start();
    press_key(SDL_SCANCODE_B);
    EXPECT_EQ(hooks->modal_closes.load(), 1);
    EXPECT_EQ(hooks->controls_page_updates.load(), 1);
    EXPECT_FALSE(players::get_player_is_assigned(0, true)) << "the closing event assigns nobody";
    press_key(SDL_SCANCODE_B);
    EXPECT_EQ(hooks->modal_closes.load(), 1);
    EXPECT_TRUE(players::get_player_is_assigned(0, true));

    assignment::stop_and_close_modal();
    EXPECT_FALSE(assignment::is_active());
    assignment::process_sdl_event(nullptr);
    EXPECT_EQ(hooks->modal_closes.load(), 2);
    assignment::process_sdl_event(nullptr);
    EXPECT_EQ(hooks->modal_closes.load(), 2);
}

} // namespace
