#pragma once

#include "app_shell/startup.hpp"
#include "local_aot/start_services.hpp"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

// What the runtime and the game start reach once the runtime runs, installed once before the
// hand-over: the local build's UI services (one object for the module preparation
// and the game start) with the texture-pack services, the UI's input hooks, the games the launcher
// offers. They live for the rest of the process.
namespace dwg::app {

// Throws std::logic_error "The runtime services are already installed" on a second call (the
// game start keeps pointers to the services). The mod system is installed earlier, before the
// games are registered (program_startup_calls).
void install_runtime_services(const GameSetup& setup, const std::filesystem::path& app_folder);

// The game start's texture packs: the application folder, the font pack, and the base pack list
// handed to the UI's texture-pack queue.
class ProgramTexturePacks final : public local_aot::TexturePackServices {
public:
    explicit ProgramTexturePacks(std::filesystem::path app_folder);

    std::filesystem::path app_folder_path() override;
    // The native font pack the game makes from its ROM (dwg::textures::prepare_font_pack).
    std::filesystem::path prepare_font_pack(const profile::GameProfile& game, std::span<const uint8_t> rom,
                                            const std::filesystem::path& app_folder) override;
    void set_base_texture_pack_paths(const std::vector<std::filesystem::path>& paths) override;

private:
    std::filesystem::path app_folder_;
};

} // namespace dwg::app
