#pragma once

#include "recomp/game.hpp"
#include "recomp/rom.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dwg::profile {
struct GameProfile;
struct GuestForwarder;
}

// The start-up sequence: from a prepared process (SDL core up, working directory at the program,
// assets present) to the hand-over to the runtime core, in one fixed order, on the main thread.
// Later steps read what earlier ones set: the UI needs the program identity before any window, the
// configurations are registered before they are loaded, migrated and applied, the game is registered
// before a ROM can be selected for it, and the callback tables are complete before the runtime starts.
namespace dwg::app {

// The games the program offers: each entry carries its hooks and entry function.
struct GameSetup {
    // Names the game profile in messages.
    std::string profile_name;
    std::vector<recomp::GameEntry> supported_games;
    // The game a command-line ROM is checked and stored for.
    std::u8string rom_game_id;
    // The profile the local build prepares the game module for; the production profile when null.
    const profile::GameProfile* profile = nullptr;
    // That profile's host-called forwarders, from its forwarder family linked into the program
    // (local_aot::forwarder_family::<profile id>::host_called()); the module registration hands
    // them to the profile's hook.
    std::span<const profile::GuestForwarder> forwarders;

    // A game whose image the program carries beside its "assets" folder: registered beside the
    // supported games when its image checks out, and on the road without a ROM stored once and
    // offered first by the launcher.
    struct BuiltInGame {
        recomp::GameEntry entry;
        // The checked image in the program folder; none, after one line on stderr naming the file,
        // when it is missing or not the image this build made.
        std::function<std::optional<std::filesystem::path>(const std::filesystem::path& program_folder)> find_image;
        // Its profile: the renderer learns its graphics microcode when it is offered.
        const profile::GameProfile* profile = nullptr;
    };
    std::optional<BuiltInGame> built_in_game;
    // A build without the supported image's digest (zero) refuses every command-line ROM rather
    // than register a made-up digest.
};

// The steps that reach other subsystems, one slot each, in the order the sequence calls them. The
// program fills them with the subsystems' own functions; tests fill them with recording doubles. Every
// slot must be set.
struct StartupCalls {
    // The renderer's diagnostic-capture request, given to the enhancements.
    std::function<void()> set_diagnostic_capture_request;
    // Program name, program id, settings-open request, build label and build details, to the UI.
    std::function<void()> set_program_identity;
    std::function<void(const std::filesystem::path& app_folder)> install_crash_reporter;
    // The per-slot save metadata; false when it cannot be opened (the callee has reported why).
    std::function<bool(const std::filesystem::path& app_folder)> initialize_save_metadata;
    std::function<void(const std::filesystem::path& app_folder)> initialize_save_states;
    std::function<void()> load_fonts;
    // The texture launcher for the profile of the game the launcher offers first; the sequence owns
    // the handle until it returns.
    std::function<std::shared_ptr<void>(const std::filesystem::path& app_folder, const profile::GameProfile& game)>
        create_texture_launcher;
    // Every tab and option registered, the files loaded, the schema checked, older settings migrated,
    // the values pushed once and the change callbacks registered.
    std::function<void(const std::filesystem::path& app_folder)> register_and_apply_options;
    std::function<void()> set_single_player_mode;
    std::function<void()> register_ui_exports;
    // Opens host audio once SDL's audio subsystem is up; false when it cannot (SDL's error says why).
    std::function<bool()> open_host_audio;
    // What the runtime and the game start reach once the runtime runs (the local
    // build's services, the UI's input hooks and games); once, right before the hand-over.
    std::function<void(const std::filesystem::path& app_folder)> install_runtime_services;
    // Fills the callback tables and hands over to the runtime core; returns when the program exits.
    std::function<void()> start_runtime;
};

// The reason printed after "ROM validation failed: " for a code of recomp::select_rom.
std::string_view rom_failure_reason(int code);

// Runs the sequence. 0 after a normal run or a ROM-only validation; 1 (after its message on stderr)
// when the folder cannot be created, the save metadata cannot be opened, the command line is wrong
// or the command-line ROM is refused. Bad diagnostic values and subsystem failures leave as
// exceptions. With the rendezvous probe asked for, the probe's callbacks go to the rendezvous at
// once and the save states' own set-up (initialize_save_states) is skipped.
int run_application(int argc, char** argv, const std::filesystem::path& rom_path, const GameSetup& setup,
                    const StartupCalls& calls);

} // namespace dwg::app
