#include "app_shell/program_links.hpp"

#include "audio/settings.hpp"
#include "game_hooks/input_prompts.hpp"

namespace dwg::app {

void GamePrompts::refresh_bindings(bool controller_connected) {
    input_prompts::refresh_bindings(controller_connected);
}

void AudioSoundTab::create() { audio_settings::create(); }

} // namespace dwg::app
