#pragma once

#include "game_profile/game_profile.hpp"
#include "local_aot/services.hpp"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

// The services a game start reaches through the local build: the UI (prompts) and what the bootstrap
// hook needs of the application shell, the enhanced texture packs and the UI's texture-pack queue. The
// program installs the real ones before the first game start; tests install doubles.
namespace dwg::local_aot {

class TexturePackServices {
public:
    virtual ~TexturePackServices() = default;

    // The application folder; relative asset paths resolve against it.
    virtual std::filesystem::path app_folder_path() = 0;
    // Reuses or rebuilds the native font pack that `game` makes from the ROM under the application
    // folder and returns its path; throws (std::runtime_error and others) when the game has no known
    // pack, the ROM is not its supported one or the cache cannot be used.
    virtual std::filesystem::path prepare_font_pack(const profile::GameProfile& game, std::span<const uint8_t> rom,
                                                    const std::filesystem::path& app_folder) = 0;
    // Queues the list of base texture packs for the graphics thread, first entry lowest.
    virtual void set_base_texture_pack_paths(const std::vector<std::filesystem::path>& paths) = 0;
};

// Installs both (either may be null to remove it). Call before the game-start thread runs; the
// services must outlive every game start that uses them.
void install_start_services(Services* ui, TexturePackServices* texture_packs);
// The installed services; std::logic_error "Game start services are not installed" without them.
Services& ui_services();
TexturePackServices& texture_pack_services();

} // namespace dwg::local_aot
