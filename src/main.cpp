#include <SDL2/SDL.h>

#include "app_shell/app_folder.hpp"
#include "app_shell/command_line_switches.hpp"
#include "app_shell/process_entry.hpp"
#include "local_aot/headless_services.hpp"
#include "local_aot/prepare.hpp"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--test-small-stack-thread") == 0) {
        return dwg::app::run_small_stack_probe();
    }
    // The self-checks come before any other start-up step; they have no window, so their prompts
    // go to standard error.
    static dwg::local_aot::HeadlessServices headless;
    dwg::local_aot::configure_preparation({nullptr, &headless, dwg::app::app_folder_path(), {}});
    if (const auto status = dwg::app::run_command_line_switch(argc, argv)) {
        return *status;
    }
    // The application start-up (window, launcher, game start) arrives with the application shell.
    std::fprintf(stderr, "Fatal error: %s\n", "this build has no application start-up yet");
    return 1;
}
