// The main loop's idle pass next to the SDL event pump it starts with (SDL_PumpEvents and one
// SDL_PollEvent), and the settings' build details on their first call (the running executable is
// hashed) next to a later call (the kept digest), all in the same run. An idle pass should cost
// little more than the pump: besides it and the grip poll it only reads flags. The grip reader looks
// where no device exists. Run it on a display (xvfb-run); without one SDL's dummy driver is used.
// Usage: bench_main_loop [passes per round]
#include "app_shell/build_details.hpp"
#include "app_shell/deck_grips.hpp"
#include "app_shell/gfx_callbacks.hpp"
#include "bench_support/median.hpp"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

using dwg::bench::median_ms;
using dwg::bench::median_ns_per_call;

int main(int argc, char** argv) {
    const long calls = argc > 1 ? std::atol(argv[1]) : 20000;
    if (std::getenv("DISPLAY") == nullptr) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    }
    dwg::deck_grips::DeviceAccess access;
    access.evdev_prefix = "/nonexistent-grips/event";
    access.hidraw_prefix = "/nonexistent-grips/hidraw";
    dwg::deck_grips::use_device_access(access);
    try {
        dwg::app::create_gfx();
        dwg::app::create_window(nullptr);
    } catch (const std::exception& error) {
        // The dummy driver has no Vulkan: a plain window serves the pass as well.
        std::printf("(%s; a plain window instead)\n", error.what());
        dwg::app::window = SDL_CreateWindow("bench", 0, 0, 1600, 900, SDL_WINDOW_HIDDEN);
    }
    dwg::app::update_gfx(nullptr); // the first grip scan and what the window's creation queued

    const double pump_ns = median_ns_per_call(calls, [] {
        SDL_Event event;
        SDL_PumpEvents();
        SDL_PollEvent(&event);
    });
    const double pass_ns = median_ns_per_call(calls, [] { dwg::app::update_gfx(nullptr); });
    std::printf("SDL_PumpEvents + SDL_PollEvent  %10.1f ns/call\n", pump_ns);
    std::printf("update_gfx (idle)               %10.1f ns/call  (%.2fx the pump)\n", pass_ns, pass_ns / pump_ns);

    std::size_t length = 0;
    const double first_ms = median_ms(7, [&] {
        dwg::app::forget_artifact_digests();
        length = dwg::app::settings_build_details().size();
        return length > 0;
    });
    const double later_ns = median_ns_per_call(100, [&] { length = dwg::app::settings_build_details().size(); });
    std::printf("settings_build_details, first   %10.3f ms\n", first_ms);
    std::printf("settings_build_details, later   %10.1f ns/call  (first is %.0fx)\n", later_ns,
                first_ms * 1e6 / later_ns);

    SDL_DestroyWindow(dwg::app::window);
    SDL_Quit();
    return 0;
}
