// Two costs of the input layer with four players, each with its own pad and the controller defaults
// plus three chords, each next to a reference measured in the same run:
// - get_n64_input for the four, next to reading the same buttons and axes from SDL directly: what
//   bindings, chord claims, dead zone and locking add to a controller read;
// - the event filter on one key press and release, next to an SDL_PushEvent + SDL_PollEvent round
//   trip of the same events: what recording, chord claims and publishing add to each event.
// Usage: bench_input [calls per round]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "gameinput/controllers.hpp"
#include "gameinput/events.hpp"
#include "gameinput/frame_presses.hpp"
#include "gameinput/player_assignment.hpp"
#include "gameinput/players.hpp"
#include "gameinput/profiles.hpp"
#include "bench_support/median.hpp"

namespace {

using dwg::bench::median_ns_per_call;

using gameinput::GameInput;
using gameinput::InputDevice;
using gameinput::InputField;
using gameinput::InputType;

SDL_GameController* attach_pad(int number) {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.vendor_id = 0x7100;
    desc.product_id = static_cast<Uint16>(number + 1);
    const std::string name = "Bench Pad " + std::to_string(number);
    desc.name = name.c_str();
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) {
        throw std::runtime_error(std::string("cannot attach a virtual pad: ") + SDL_GetError());
    }
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 20000);
    SDL_JoystickUpdate();
    return gameinput::register_controller_device(index);
}

} // namespace

int main(int argc, char** argv) {
    const long calls = argc > 1 ? std::atol(argv[1]) : 20000;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
        return 1;
    }
    gameinput::profiles::initialize_input_bindings();
    std::vector<SDL_GameController*> pads;
    for (int player = 0; player < 4; ++player) {
        pads.push_back(attach_pad(player));
        const int profile = gameinput::profiles::add_input_profile("bench_pad_" + std::to_string(player), "Pad",
                                                                   InputDevice::Controller, false);
        gameinput::assign_all_mappings(profile, InputDevice::Controller);
        const auto button = [](int id) { return InputField{InputType::ControllerButton, id}; };
        gameinput::profiles::set_input_binding(profile, GameInput::JUMP, 0, button(0).holding(button(9)));
        gameinput::profiles::set_input_binding(profile, GameInput::CROUCH, 0, button(2).holding(button(9)));
        gameinput::profiles::set_input_binding(profile, GameInput::DPAD_UP, 1,
                                               button(11).holding(button(10)).holding(button(9)));
        gameinput::profiles::add_controller(gameinput::profiles::get_guid_from_sdl_controller(pads.back()), profile);
    }
    gameinput::players::set_single_player_mode(false);
    gameinput::playerassignment::start();
    for (SDL_GameController* pad : pads) {
        SDL_Event press{};
        press.type = SDL_CONTROLLERBUTTONDOWN;
        press.cbutton.which = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
        gameinput::playerassignment::process_sdl_event(&press);
    }
    gameinput::playerassignment::commit_player_assignment();
    if (gameinput::players::get_number_of_assigned_players() != 4) {
        std::fprintf(stderr, "the four pads were not assigned\n");
        return 1;
    }

    // The inputs the pad sample reads: 14 button actions with up to two slots, four stick directions.
    volatile unsigned sink = 0;
    const double sample_ns = median_ns_per_call(calls, [&] {
        gameinput::poll_inputs();
        gameinput::begin_binding_frame();
        for (int player = 0; player < 4; ++player) {
            uint16_t buttons = 0;
            float x = 0.0f;
            float y = 0.0f;
            gameinput::profiles::get_n64_input(player, &buttons, &x, &y);
            sink = sink + buttons + static_cast<unsigned>(x * 100.0f);
        }
    });
    const double raw_ns = median_ns_per_call(calls, [&] {
        for (SDL_GameController* pad : pads) {
            unsigned buttons = 0;
            for (int button = 0; button <= 14; ++button) {
                buttons += SDL_GameControllerGetButton(pad, static_cast<SDL_GameControllerButton>(button));
            }
            for (int axis = 0; axis < SDL_CONTROLLER_AXIS_MAX; ++axis) {
                buttons += static_cast<unsigned>(SDL_GameControllerGetAxis(pad, static_cast<SDL_GameControllerAxis>(axis)));
            }
            sink = sink + buttons;
        }
    });
    std::printf("pad sample, 4 players with chords: %.0f ns per read of all four\n", sample_ns);
    std::printf("raw SDL reads of the same pads:    %.0f ns\n", raw_ns);
    std::printf("ratio: %.1f\n", sample_ns / raw_ns);

    // A key bound in player 0's keyboard profile, pressed and released.
    gameinput::profiles::set_input_binding(gameinput::profiles::get_input_profile_for_player(0, InputDevice::Keyboard),
                                           GameInput::INTERACT, 0, InputField{InputType::Key, SDL_SCANCODE_E});
    SDL_Event events[2]{};
    for (int i = 0; i < 2; ++i) {
        events[i].type = i == 0 ? SDL_KEYDOWN : SDL_KEYUP;
        events[i].key.keysym.scancode = SDL_SCANCODE_E;
    }
    const double filter_ns = median_ns_per_call(calls, [&] {
        for (SDL_Event& event : events) {
            gameinput::sdl_event_filter(nullptr, &event, false);
        }
    }) / 2.0;
    const double queue_ns = median_ns_per_call(calls, [&] {
        for (SDL_Event& event : events) {
            SDL_PushEvent(&event);
            SDL_Event out;
            SDL_PollEvent(&out);
            sink = sink + out.type;
        }
    }) / 2.0;
    std::printf("event filter, one key event, 4 players: %.0f ns\n", filter_ns);
    std::printf("SDL_PushEvent + SDL_PollEvent round trip:  %.0f ns\n", queue_ns);
    std::printf("ratio: %.1f\n", filter_ns / queue_ns);
    SDL_Quit();
    return 0;
}
