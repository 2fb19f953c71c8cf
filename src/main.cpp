#include <SDL2/SDL.h>

#include "app_shell/app_folder.hpp"
#include "app_shell/command_line_switches.hpp"
#include "local_aot/forwarders_production.hpp"
#include "local_aot/headless_services.hpp"
#include "local_aot/prepare.hpp"

#include <cstdio>
#include <cstring>

namespace {

// Shows that a thread with a 256 KiB stack can be created and joined.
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

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--test-small-stack-thread") == 0) {
        return run_small_stack_probe();
    }
    // The self-checks come before any other start-up step; they have no window, so their prompts
    // go to standard error.
    static dwg::local_aot::HeadlessServices headless;
    dwg::local_aot::configure_preparation({nullptr, &headless, dwg::app::app_folder_path(), {},
                                           dwg::local_aot::forwarder_family::production::host_called()});
    if (const auto status = dwg::app::run_command_line_switch(argc, argv)) {
        return *status;
    }
    // The application start-up (window, launcher, game start) arrives with the application shell.
    std::fprintf(stderr, "Fatal error: %s\n", "this build has no application start-up yet");
    return 1;
}
