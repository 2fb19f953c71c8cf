#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <thread>

#include "binding_fixture.hpp"
#include "gameinput/controllers.hpp"
#include "gameinput/events.hpp"
#include "gameinput/frame_presses.hpp"
#include "gameinput/player_assignment.hpp"
#include "gameinput/profiles.hpp"
#include "player_state.hpp"
#include "test_fields.hpp"
#include "virtual_pads.hpp"

namespace {

using gameinput::GameInput;
using gameinput::InputDevice;
using gameinput_test::VirtualPad;
namespace profiles = gameinput::profiles;

constexpr int rounds = 40;

using PumpThreads = gameinput_test::BindingTest;

SDL_Event button_down(SDL_JoystickID instance) {
    return gameinput_test::controller_button_event(true, instance, SDL_CONTROLLER_BUTTON_A);
}

// The guest thread samples two players while the pump takes pads in through SDL's queue, assigns a
// newcomer as player 1 and takes it away again. Player 0 holds A on a pad that stays; player 1 reads
// A or nothing, never anything else.
TEST_F(PumpThreads, PadSamplesWhilePadsComeAndGo) {
    gameinput::detail::with_player_state(
        [](gameinput::detail::PlayerState& state) { state.single_player_mode = false; });
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    VirtualPad steady(0x6800, 0x0001, "Pump Pad Steady");
    const int steady_profile = gameinput_test::fresh_profile(InputDevice::Controller);
    profiles::set_input_binding(steady_profile, GameInput::A, 0, gameinput_test::button(SDL_CONTROLLER_BUTTON_A));
    profiles::add_controller(profiles::get_guid_from_sdl_controller(steady.controller()), steady_profile);
    steady.set_button(SDL_CONTROLLER_BUTTON_A, true);
    gameinput::handle_events();
    gameinput::playerassignment::start();
    const SDL_Event steady_press = button_down(steady.instance());
    gameinput::playerassignment::process_sdl_event(&steady_press);
    gameinput::playerassignment::commit_player_assignment();
    ASSERT_EQ(profiles::get_input_profile_for_player(0, InputDevice::Controller), steady_profile);

    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::atomic<int> samples{0};
    std::latch sampling(1);
    std::thread guest([&] {
        bool first = true;
        while (!done.load()) {
            gameinput::poll_inputs();
            gameinput::begin_binding_frame();
            uint16_t buttons = 0;
            float x = 0.0f;
            float y = 0.0f;
            profiles::get_n64_input(0, &buttons, &x, &y);
            if (buttons != 0x8000 || x != 0.0f || y != 0.0f) {
                ++bad;
            }
            profiles::get_n64_input(1, &buttons, &x, &y);
            if ((buttons != 0 && buttons != 0x8000) || x != 0.0f || y != 0.0f) {
                ++bad;
            }
            ++samples;
            if (first) {
                sampling.count_down();
                first = false;
            }
        }
    });
    sampling.wait();
    for (int round = 0; round < rounds; ++round) {
        auto newcomer = std::make_unique<VirtualPad>(0x6800, static_cast<uint16_t>(0x0100 + round % 3), "Pump Pad New");
        newcomer->set_trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
        newcomer->set_trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
        newcomer->set_button(SDL_CONTROLLER_BUTTON_A, round % 2 == 0);
        gameinput::handle_events(); // registers it with its own profile
        gameinput::playerassignment::start();
        const SDL_Event first_press = button_down(steady.instance());
        const SDL_Event second_press = button_down(newcomer->instance());
        gameinput::playerassignment::process_sdl_event(&first_press);
        gameinput::playerassignment::process_sdl_event(&second_press);
        gameinput::playerassignment::commit_player_assignment();
        gameinput::handle_events();
        // The newcomer is player 1 now, read through its own profile with the controller defaults.
        uint16_t buttons = 0xFFFF;
        float x = 1.0f;
        float y = 1.0f;
        gameinput::poll_inputs();
        profiles::get_n64_input(1, &buttons, &x, &y);
        EXPECT_EQ(buttons, round % 2 == 0 ? 0x8000 : 0) << round;
        newcomer.reset();
        gameinput::handle_events(); // removed: player 1 loses it
    }
    done = true;
    guest.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(samples.load(), 0);
    EXPECT_EQ(gameinput::get_registered_controller_count(), 1u);
    EXPECT_EQ(gameinput::players::get_player(1, false).controller, nullptr);
}

} // namespace
