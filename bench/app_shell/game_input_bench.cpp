// Player 0's live controller read (`get_input`: the pad sample, the binding holds of the modern
// actions, the press latches and the neighbour samples) next to the input layer's pad sample alone
// (`get_n64_input`), in the same run, with a virtual pad attached (dummy video driver).
// Usage: bench_game_input [calls per round]
#include "app_shell/game_input.hpp"

#include "gameinput/controllers.hpp"
#include "gameinput/players.hpp"
#include "gameinput/profiles.hpp"
#include "bench_support/median.hpp"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using dwg::bench::median_ns_per_call;

int main(int argc, char** argv) {
    const long calls = argc > 1 ? std::atol(argv[1]) : 20000;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
        return 1;
    }
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.vendor_id = 0x7100;
    desc.product_id = 1;
    desc.name = "Bench Pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0 || gameinput::register_controller_device(index) == nullptr) {
        std::fprintf(stderr, "no virtual pad: %s\n", SDL_GetError());
        return 1;
    }
    gameinput::players::set_single_player_mode(true);
    gameinput::profiles::initialize_input_bindings();
    gameinput::poll_inputs();

    volatile std::uint16_t sink = 0;
    const double sample_ns = median_ns_per_call(calls, [&] {
        std::uint16_t buttons = 0;
        float x = 0, y = 0;
        gameinput::profiles::get_n64_input(0, &buttons, &x, &y);
        sink = buttons;
    });
    const double read_ns = median_ns_per_call(calls, [&] {
        std::uint16_t buttons = 0;
        float x = 0, y = 0;
        dwg::app::get_input(0, &buttons, &x, &y);
        sink = buttons;
    });
    std::printf("get_n64_input       %8.1f ns/call\n", sample_ns);
    std::printf("get_input (live 0)  %8.1f ns/call  (%.2fx the pad sample)\n", read_ns, read_ns / sample_ns);
    SDL_Quit();
    return 0;
}
