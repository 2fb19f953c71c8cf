#include "app_shell/runtime_services.hpp"

#include "app_shell/shell_state.hpp"
#include "enhancements/modern_control_readings.hpp"
#include "game_profile/microcode.hpp"
#include "gameinput/ui_hooks.hpp"
#include "local_aot/prepare.hpp"
#include "modernization/control_readings.hpp"
#include "recomp/mods.hpp"
#include "texture_packs/font_pack.hpp"
#include "vorezadi/launcher_menu.hpp"
#include "vorezadi/prompt_services.hpp"
#include "vorezadi/renderer/texture_packs.hpp"
#include "vorezadi/ui_input.hpp"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace dwg::app {

namespace {

// Set by the first install, on the main thread before the runtime starts.
std::atomic<bool> installed{false};

} // namespace

ProgramTexturePacks::ProgramTexturePacks(std::filesystem::path app_folder) : app_folder_(std::move(app_folder)) {}

std::filesystem::path ProgramTexturePacks::app_folder_path() { return app_folder_; }

std::filesystem::path ProgramTexturePacks::prepare_font_pack(const profile::GameProfile& game,
                                                             std::span<const uint8_t> rom,
                                                             const std::filesystem::path& app_folder) {
    return textures::prepare_font_pack(game, rom, app_folder);
}

void ProgramTexturePacks::set_base_texture_pack_paths(const std::vector<std::filesystem::path>& paths) {
    vorezadi::renderer::set_base_texture_pack_paths(paths);
}

void install_runtime_services(const GameSetup& setup, const std::filesystem::path& app_folder) {
    if (installed.exchange(true)) {
        throw std::logic_error("The runtime services are already installed");
    }
    // The renderer identifies the game's tasks by its microcode from its first frame on.
    profile::register_graphics_microcode(setup.profile != nullptr ? *setup.profile : profile::production_profile());

    // Sprint asks the modern controls, which sit above the modernization, through what it declares.
    modernization::lend_control_readings(enhancements::modern_control_readings());

    // Both live for the rest of the process: the game-start thread and the preparation keep them.
    static vorezadi::PromptServices prompt_services;
    static ProgramTexturePacks texture_packs(app_folder);
    local_aot::configure_preparation({setup.profile, &prompt_services, app_folder, {}, setup.forwarders});
    local_aot::install_start_services(&prompt_services, &texture_packs);

    gameinput::set_ui_hooks(std::make_shared<vorezadi::RoutingInputHooks>());
    // The built-in game the start-up registered, first when no ROM was given.
    std::vector<recomp::GameEntry> games = setup.supported_games;
    if (setup.built_in_game && !offered_built_in_game.empty()) {
        games.insert(built_in_game_first ? games.begin() : games.end(), setup.built_in_game->entry);
        if (setup.built_in_game->profile != nullptr) {
            profile::register_graphics_microcode(*setup.built_in_game->profile);
        }
    }
    vorezadi::set_supported_games(games);
}

} // namespace dwg::app
