#include "app_shell/runtime_services.hpp"

#include "app_shell/shell_state.hpp"
#include "filebytes/read_file.hpp"
#include "filebytes/replace_file.hpp"
#include "game_profile/microcode.hpp"
#include "gameinput/ui_hooks.hpp"
#include "local_aot/prepare.hpp"
#include "recomp/mods.hpp"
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

std::filesystem::path ProgramTexturePacks::prepare_font_pack(std::span<const uint8_t>,
                                                             const std::filesystem::path& app_folder) {
    return empty_font_pack(app_folder);
}

void ProgramTexturePacks::set_base_texture_pack_paths(const std::vector<std::filesystem::path>& paths) {
    vorezadi::renderer::set_base_texture_pack_paths(paths);
}

std::filesystem::path empty_font_pack(const std::filesystem::path& app_folder) {
    const std::filesystem::path pack = app_folder / "cache" / "textures" / "native-fonts-empty";
    const std::filesystem::path database = pack / "re64.json";
    const std::span<const uint8_t> text(reinterpret_cast<const uint8_t*>(empty_font_pack_database.data()),
                                        empty_font_pack_database.size());
    const filebytes::FileRead present = filebytes::read_file_limited(database, text.size());
    if (present.status == filebytes::FileRead::Status::ok &&
        std::equal(present.bytes.begin(), present.bytes.end(), text.begin(), text.end())) {
        return pack;
    }
    std::error_code error;
    std::filesystem::create_directories(pack, error);
    if (error || filebytes::replace_file(database, text) == filebytes::ReplaceResult::failed) {
        throw std::runtime_error("Could not write the font pack database " + database.string());
    }
    return pack;
}

void install_runtime_services(const GameSetup& setup, const std::filesystem::path& app_folder) {
    if (installed.exchange(true)) {
        throw std::logic_error("The runtime services are already installed");
    }
    // The renderer identifies the game's tasks by its microcode from its first frame on.
    profile::register_graphics_microcode(setup.profile != nullptr ? *setup.profile : profile::production_profile());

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
