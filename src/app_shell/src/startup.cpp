#include "app_shell/startup.hpp"

#include "app_shell/app_folder.hpp"
#include "app_shell/diagnostic_options.hpp"
#include "app_shell/identity.hpp"
#include "app_shell/shell_state.hpp"
#include "recomp/config_path.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <system_error>

namespace dwg::app {

std::string_view rom_failure_reason(int code) {
    switch (code) {
    case 0: return "none: valid and stored";
    case 1: return "the file could not be opened";
    case 2: return "the selected file is not an N64 ROM";
    case 3: return "the ROM must be exactly 33,554,432 bytes; it may be truncated or modified";
    case 4: return "the ROM byte order is unsupported; use a valid .z64, .v64 or .n64 image";
    case 5: return "the ROM is not Starmoor";
    case 6: return "this ROM revision is not supported yet";
    case 7: return "the ROM content does not match the supported US revision 0 image; modified images are unsupported";
    default: return "the ROM could not be validated";
    }
}

namespace {

const recomp::GameEntry* find_entry(const GameSetup& setup) {
    auto found = std::find_if(setup.supported_games.begin(), setup.supported_games.end(),
                              [&](const recomp::GameEntry& entry) { return entry.game_id == setup.rom_game_id; });
    return found == setup.supported_games.end() ? nullptr : &*found;
}

// The command line after registration: -1 to go on, else the status to return.
int check_command_line(int argc, char** argv, const std::filesystem::path& rom_path, const GameSetup& setup) {
    if (argc > 2) {
        std::fprintf(stderr, "Usage: %s [path-to-supported-rom]\n", argc > 0 && argv[0] ? argv[0] : "");
        return 1;
    }
    if (argc < 2) {
        return -1;
    }
    const recomp::GameEntry* entry = find_entry(setup);
    if (entry != nullptr && entry->rom_digest == 0) {
        std::fprintf(stderr, "ROM validation failed: game profile '%s' lacks the ROM digest\n",
                     setup.profile_name.c_str());
        return 1;
    }
    int code = static_cast<int>(recomp::select_rom(rom_path, setup.rom_game_id));
    if (code != 0) {
        std::fprintf(stderr, "ROM validation failed: %s\n", std::string(rom_failure_reason(code)).c_str());
        return 1;
    }
    startup_game = setup.rom_game_id;
    if (diagnostics::validate_rom_only()) {
        return 0;
    }
    return -1;
}

} // namespace

int run_application(int argc, char** argv, const std::filesystem::path& rom_path, const GameSetup& setup,
                    const StartupCalls& calls) {
    calls.set_diagnostic_capture_request();

    diagnostics::read_state_options();
    if (diagnostics::state_probe_requested()) {
        // The probe's callbacks are not part of this build; refusing beats a run that ignores the request.
        std::fprintf(stderr, "The save-state rendezvous probe is not part of this build\n");
        return 1;
    }
    std::fprintf(stderr, "DWG_BUILD version=%s config_schema=%d source=%s\n", std::string(build_label).c_str(),
                 config_schema_version, std::string(source_fingerprint()).c_str());
    diagnostics::read_remaining_options();

    calls.set_program_identity();
    std::fprintf(stderr, "DWG_UI settings_build=%s\n", std::string(build_label).c_str());
    std::fprintf(stderr, "DWG_BUILD_IDENTITY main=%s source=%s\n", std::string(commit_identifier()).c_str(),
                 std::string(source_fingerprint()).c_str());

    const std::filesystem::path app_folder = app_folder_path();
    std::error_code error;
    std::filesystem::create_directories(app_folder, error);
    if (error) {
        std::fprintf(stderr, "Failed to create config directory: %s\n", error.message().c_str());
        return 1;
    }

    calls.install_crash_reporter(app_folder);
    if (!calls.initialize_save_metadata(app_folder)) {
        return 1;
    }
    recomp::register_config_path(app_folder);
    calls.initialize_save_states(app_folder);
    calls.load_fonts();
    // Lives until this function returns: the graphics tab's texture section refers to it.
    const std::shared_ptr<void> texture_launcher = calls.create_texture_launcher(app_folder);
    calls.register_and_apply_options(app_folder);
    calls.set_single_player_mode();
    calls.register_ui_exports();
    for (const recomp::GameEntry& entry : setup.supported_games) {
        recomp::register_game(entry);
    }

    if (int status = check_command_line(argc, argv, rom_path, setup); status >= 0) {
        return status;
    }

    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || !calls.open_host_audio()) {
        std::fprintf(stderr, "Audio disabled: %s\n", SDL_GetError());
    }
    calls.install_runtime_services(app_folder);
    calls.start_runtime();
    return 0;
}

} // namespace dwg::app
