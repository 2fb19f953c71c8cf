#include "app_shell/startup.hpp"

#include "app_shell/app_folder.hpp"
#include "app_shell/diagnostic_options.hpp"
#include "app_shell/identity.hpp"
#include "app_shell/shell_state.hpp"
#include "app_shell/state_probe.hpp"
#include "game_profile/game_profile.hpp"
#include "recomp/config_path.hpp"
#include "recomp/rom_check_texts.hpp"
#include "save_states/rendezvous.hpp"

#include <SDL.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <vector>
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>

namespace dwg::app {

std::string_view rom_failure_reason(int code) { return recomp::rom_check_texts(code).reason; }

namespace {

const recomp::GameEntry* find_entry(const GameSetup& setup) {
    auto found = std::find_if(setup.supported_games.begin(), setup.supported_games.end(),
                              [&](const recomp::GameEntry& entry) { return entry.game_id == setup.rom_game_id; });
    return found == setup.supported_games.end() ? nullptr : &*found;
}

// Whether both files can be read and hold the same bytes.
bool same_bytes(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    if (!first || !second) return false;
    std::vector<char> left(1 << 20), right(1 << 20);
    while (true) {
        first.read(left.data(), static_cast<std::streamsize>(left.size()));
        second.read(right.data(), static_cast<std::streamsize>(right.size()));
        if (first.gcount() != second.gcount() || !std::equal(left.begin(), left.begin() + first.gcount(), right.begin())) {
            return false;
        }
        if (first.gcount() == 0 || first.eof() || second.eof()) return first.eof() && second.eof();
    }
}

// The built-in game's image, stored unless the stored copy is that image already; a failure is one
// line, and the launcher still offers the game (with its ROM to select).
void store_built_in_image(const recomp::GameEntry& entry, const std::filesystem::path& image) {
    if (same_bytes(recomp::get_config_path() / entry.stored_filename(), image)) {
        return;
    }
    const int code = static_cast<int>(recomp::select_rom(image, entry.game_id));
    if (code != 0) {
        std::fprintf(stderr, "The built-in game's image %s could not be stored: %s\n", image.string().c_str(),
                     std::string(rom_failure_reason(code)).c_str());
    }
}

// The profile of the game the launcher offers first: the built-in game's when it goes first (no ROM
// given, or no other game), else the first supported game's.
const profile::GameProfile& first_offered_profile(const GameSetup& setup, bool built_in_offered, int argc) {
    if (built_in_offered && setup.built_in_game->profile != nullptr &&
        (argc < 2 || setup.supported_games.empty())) {
        return *setup.built_in_game->profile;
    }
    return setup.profile != nullptr ? *setup.profile : profile::production_profile();
}

// The command line after registration: -1 to go on, else the status to return. A ROM that is the
// built-in game's image (`built_in`, when offered) is taken as that game.
int check_command_line(int argc, char** argv, const std::filesystem::path& rom_path, const GameSetup& setup,
                       const recomp::GameEntry* built_in) {
    if (argc > 2) {
        std::fprintf(stderr, "Usage: %s [path-to-supported-rom]\n", argc > 0 && argv[0] ? argv[0] : "");
        return 1;
    }
    if (argc < 2) {
        return -1;
    }
    if (built_in != nullptr && recomp::select_rom(rom_path, built_in->game_id) == recomp::RomCheck::accepted) {
        startup_game = built_in->game_id;
        return diagnostics::validate_rom_only() ? 0 : -1;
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
        StateProbeCallbacks probe = state_probe_callbacks();
        dwg::state::initialize_rendezvous(std::move(probe.transaction), std::move(probe.completion));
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
    // The probe owns the rendezvous: the real save states would replace its callbacks.
    if (!diagnostics::state_probe_requested()) {
        calls.initialize_save_states(app_folder);
    }
    calls.load_fonts();
    // The built-in game is offered when its image beside the program checks out.
    std::optional<std::filesystem::path> built_in_image;
    if (setup.built_in_game) {
        built_in_image = setup.built_in_game->find_image(std::filesystem::current_path());
    }
    // Lives until this function returns: the launcher menu and the graphics tab's texture section
    // refer to it.
    const std::shared_ptr<void> texture_launcher =
        calls.create_texture_launcher(app_folder, first_offered_profile(setup, built_in_image.has_value(), argc));
    calls.register_and_apply_options(app_folder);
    calls.set_single_player_mode();
    calls.register_ui_exports();
    for (const recomp::GameEntry& entry : setup.supported_games) {
        recomp::register_game(entry);
    }
    if (built_in_image) {
        recomp::register_game(setup.built_in_game->entry);
        offered_built_in_game = setup.built_in_game->entry.game_id;
    }
    const recomp::GameEntry* built_in = built_in_image ? &setup.built_in_game->entry : nullptr;

    if (int status = check_command_line(argc, argv, rom_path, setup, built_in); status >= 0) {
        return status;
    }
    // Without a ROM the built-in game is ready at once: its image stored, the launcher's first game.
    if (argc < 2 && built_in != nullptr) {
        store_built_in_image(*built_in, *built_in_image);
        built_in_game_first = true;
    }

    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || !calls.open_host_audio()) {
        std::fprintf(stderr, "Audio disabled: %s\n", SDL_GetError());
    }
    calls.install_runtime_services(app_folder);
    calls.start_runtime();
    return 0;
}

} // namespace dwg::app
