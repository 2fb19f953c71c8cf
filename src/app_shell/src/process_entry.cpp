#include "app_shell/process_entry.hpp"

#include "app_shell/app_folder.hpp"
#include "app_shell/command_line_switches.hpp"
#include "app_shell/links/modernization_link.hpp"
#include "app_shell/program_startup.hpp"
#include "app_shell/gfx_callbacks.hpp"
#include "audio/output.hpp"
#include "local_aot/headless_services.hpp"
#include "local_aot/prepare.hpp"

#include <filedialog/filedialog.hpp>

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <system_error>

namespace dwg::app {

namespace {

void print_failure(const char* format, const std::string& text) {
    std::fprintf(stderr, format, text.c_str());
    std::fflush(stderr);
}

// The self-checks run before any other start-up step; they have no window, so their prompts go to
// standard error.
std::optional<int> run_switch(int argc, char** argv, const GameSetup& setup) {
    static local_aot::HeadlessServices headless;
    local_aot::configure_preparation({setup.profile, &headless, app_folder_path(), {}, setup.forwarders});
    return run_command_line_switch(argc, argv);
}

// Everything between the prepared process and the shutdown; returns the provisional exit status.
int run_guarded(int argc, char** argv, const std::filesystem::path& rom_path, const GameSetup& setup,
                const StartupCalls& calls) {
    try {
        return run_application(argc, argv, rom_path, setup, calls);
    } catch (const std::exception& e) {
        print_failure("Fatal error: %s\n", e.what());
        return 1;
    }
}

// Runs after the runtime has stopped: only the metadata writer and the audio worker are left.
int shut_down(int status) {
    try {
        linked<ModernizationLink>().flush_save_metadata();
    } catch (const std::exception& e) {
        print_failure("QoL save did not complete: %s\n", e.what());
        status = 1;
    }
    audio::shutdown_audio();
    if (audio::output_failed()) {
        status = 1;
    }
    filedialog::quit();
    release_window();
    SDL_Quit();
    return status;
}

} // namespace

int main(int argc, char** argv, const GameSetup& setup) {
    link_subsystems();
    return run_process(argc, argv, setup, program_startup_calls(setup));
}

int run_process(int argc, char** argv, const GameSetup& setup, const StartupCalls& calls) {
    if (argc == 3 && is_command_line_switch(argv[1])) {
        return *run_switch(argc, argv, setup);
    }
    if (argc == 2 && std::strcmp(argv[1], "--test-small-stack-thread") == 0) {
        return run_small_stack_probe();
    }

    // Before the directory change: a relative path names a file where the user started the program.
    std::filesystem::path rom_path;
    if (argc == 2) {
        std::error_code error;
        rom_path = std::filesystem::absolute(argv[1], error);
        if (error) {
            print_failure("Failed to resolve ROM path: %s\n", error.message());
            return 1;
        }
    }

    SDL_SetMainReady();
    SDL_SetHint("SDL_GAMECONTROLLER_USE_BUTTON_LABELS", "0");
    SDL_SetHint("SDL_JOYSTICK_HIDAPI", "1");
    SDL_SetHint("SDL_JOYSTICK_HIDAPI_STEAMDECK", "1");
    SDL_SetHint("SDL_GAMECONTROLLER_ALLOW_STEAM_VIRTUAL_GAMEPAD", "1");
    if (SDL_Init(0) != 0) {
        print_failure("Failed to initialize SDL: %s\n", SDL_GetError());
        return 1;
    }
    const std::optional<std::filesystem::path> directory = application_directory();
    if (!directory) {
        print_failure("Failed to locate application assets: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    std::error_code error;
    std::filesystem::current_path(*directory, error);
    if (error) {
        print_failure("Failed to open application directory: %s\n", error.message());
        SDL_Quit();
        return 1;
    }
    if (const std::optional<std::string> missing = first_missing_asset()) {
        print_failure("Required application asset is missing: %s. Launch the complete application package, not the "
                      "standalone binary.\n",
                      *missing);
        SDL_Quit();
        return 1;
    }
    if (!filedialog::init()) {
        print_failure("Failed to initialize file dialogs: %s\n", filedialog::last_error());
        SDL_Quit();
        return 1;
    }
    return shut_down(run_guarded(argc, argv, rom_path, setup, calls));
}

} // namespace dwg::app
