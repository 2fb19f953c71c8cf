#include "app_shell/process_entry.hpp"

#include <SDL2/SDL.h>

#include <cstdio>

namespace dwg::app {

int run_small_stack_probe() {
    SDL_SetMainReady();
    SDL_Thread* thread = SDL_CreateThreadWithStackSize([](void*) { return 0; }, "Startup check", 262144, nullptr);
    if (thread == nullptr) {
        std::fprintf(stderr, "Cannot create small-stack thread: %s\n", SDL_GetError());
        return 1;
    }
    int result = -1;
    SDL_WaitThread(thread, &result);
    return result == 0 ? 0 : 1;
}

} // namespace dwg::app
