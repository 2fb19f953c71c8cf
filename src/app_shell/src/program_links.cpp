#include "app_shell/program_links.hpp"

#include "audio/settings.hpp"
#include "game_hooks/input_prompts.hpp"
#include "texture_launcher/launcher.hpp"
#include "texture_launcher/program_services.hpp"
#include "recomp/mods.hpp"
#include "vorezadi/mod_menu.hpp"
#include "vorezadi/ui_api.hpp"

#include <utility>

namespace dwg::app {

void GamePrompts::refresh_bindings(bool controller_connected) {
    input_prompts::refresh_bindings(controller_connected);
}

void AudioSoundTab::create() { audio_settings::create(); }

void ProgramModsUi::update_mod_list(bool rescan) {
    if (!vorezadi::update_mod_list(rescan) && rescan) {
        recomp::mods::scan_mods();
    }
}

void ProgramModsUi::update_game_mod_id(const std::string& mod_game_id) { vorezadi::update_game_mod_id(mod_game_id); }

std::string ProgramModsUi::get_game_mod_id() { return vorezadi::get_game_mod_id(); }

void ProgramModsUi::process_game_started() { vorezadi::process_game_started(); }

void ProgramModsUi::queue_ui_callback(vorezadi::ResourceId element, const vorezadi::Event& event,
                                      const vorezadi::UICallback& callback) {
    vorezadi::queue_mod_ui_callback(element, event, callback);
}

void ProgramModsUi::register_ui_exports() { vorezadi::register_ui_exports(); }

void ProgramModsUi::create_mods_tab() { vorezadi::register_mods_tab(); }

std::shared_ptr<void> ProgramTextureLauncher::create_launcher(const std::filesystem::path& app_folder,
                                                              const profile::GameProfile& game) {
    static textures::ProgramLauncherServices services;
    auto launcher = std::make_shared<textures::Launcher>(app_folder, game, services);
    made_ = launcher;
    return std::shared_ptr<void>(std::move(launcher));
}

void ProgramTextureLauncher::init_graphics(vorezadi::ContextId context, vorezadi::Element* parent) {
    if (const std::shared_ptr<textures::Launcher> launcher = made_.lock()) {
        launcher->init_graphics(context, parent);
    }
}

} // namespace dwg::app
