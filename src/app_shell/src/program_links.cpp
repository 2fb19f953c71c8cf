#include "app_shell/program_links.hpp"

#include "audio/settings.hpp"
#include "game_hooks/input_prompts.hpp"
#include "texture_launcher/launcher.hpp"
#include "texture_launcher/program_services.hpp"

#include <utility>

namespace dwg::app {

void GamePrompts::refresh_bindings(bool controller_connected) {
    input_prompts::refresh_bindings(controller_connected);
}

void AudioSoundTab::create() { audio_settings::create(); }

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
