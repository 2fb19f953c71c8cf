#pragma once

// SDL's video on the X server of the test run, for the tests that need a real window.

#include <SDL2/SDL.h>

#include <chrono>
#include <thread>

namespace rhi_test {

// 0 on success, else SDL_Init's failure (SDL_GetError says why). Always X11: no silent fall-back to
// a video driver without Vulkan.
inline int initialiseTestVideo() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    // The shared test server now and then refuses a connection while many programs open theirs at
    // once: try a few times.
    int initialised = -1;
    for (int attempt = 0; attempt < 5 && initialised != 0; attempt++) {
        if (attempt > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        initialised = SDL_Init(SDL_INIT_VIDEO);
    }
    return initialised;
}

} // namespace rhi_test
