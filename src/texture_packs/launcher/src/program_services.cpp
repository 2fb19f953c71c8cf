#include "texture_launcher/program_services.hpp"

#include "recomp/game.hpp"
#include "recomp/game_status.hpp"
#include "recomp/rom.hpp"
#include "save_states/rendezvous.hpp"
#include "vorezadi/graphics_tab.hpp"
#include "vorezadi/launcher_menu.hpp"
#include "vorezadi/prompt.hpp"
#include "vorezadi/renderer/texture_packs.hpp"

#include <vector>

namespace dwg::textures {

bool ProgramLauncherServices::is_game_started() { return dazaredovir::is_game_started(); }

std::future<void> ProgramLauncherServices::request_pause() { return dwg::state::request_pause(); }

void ProgramLauncherServices::release_pause() { dwg::state::release_pause(); }

std::future<bool> ProgramLauncherServices::set_builtin_texture_pack_path(std::filesystem::path path) {
    return vorezadi::renderer::set_builtin_texture_pack_path(std::move(path));
}

void ProgramLauncherServices::set_enhanced_textures_available(bool available) {
    vorezadi::config::graphics::set_enhanced_textures_available(available);
}

void ProgramLauncherServices::open_failure_prompt(const std::string& header, const std::string& body,
                                                  const std::string& button) {
    vorezadi::open_info_prompt(header, body, button, nullptr, vorezadi::ButtonStyle::Danger);
}

bool ProgramLauncherServices::is_rom_valid() {
    const std::vector<recomp::GameEntry>& games = vorezadi::get_supported_games();
    return !games.empty() && recomp::is_rom_valid(games.front().game_id);
}

std::filesystem::path ProgramLauncherServices::stored_rom_filename() {
    return std::filesystem::path(vorezadi::get_supported_games().at(0).stored_filename());
}

std::stop_token ProgramLauncherServices::shutdown_token() { return dazaredovir::shutdown_token(); }

} // namespace dwg::textures
