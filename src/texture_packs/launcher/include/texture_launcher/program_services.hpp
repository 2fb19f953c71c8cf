#pragma once

#include "texture_launcher/launcher_services.hpp"

namespace dwg::textures {

// The launcher's services in the running program: the console OS layer's game status and shutdown
// token, the save states' installation pause, the UI texture packs' built-in pack, the graphics
// tab's texture status, the UI's prompt and the launcher's first supported game.
class ProgramLauncherServices final : public LauncherServices {
public:
    bool is_game_started() override;
    std::future<void> request_pause() override;
    void release_pause() override;
    std::future<bool> set_builtin_texture_pack_path(std::filesystem::path path) override;
    void set_enhanced_textures_available(bool available) override;
    void open_failure_prompt(const std::string& header, const std::string& body, const std::string& button) override;
    bool is_rom_valid() override;
    std::filesystem::path stored_rom_filename() override;
    std::stop_token shutdown_token() override;
};

} // namespace dwg::textures
