#include "app_shell/neighbours.hpp"

#include "vorezadi/neighbours.hpp"

#include <utility>

namespace dwg::app::neighbours {

namespace {

Enhancements enhancement_slots;
Modernization modernization_slots;
InputPrompts input_prompt_slots;
CameraSettings camera_slots;
Textures texture_slots;
AudioSettings audio_settings_slots;
SaveStates save_state_slots;

} // namespace

Enhancements& enhancements() { return enhancement_slots; }
Modernization& modernization() { return modernization_slots; }
InputPrompts& input_prompts() { return input_prompt_slots; }
CameraSettings& camera_settings() { return camera_slots; }
Textures& textures() { return texture_slots; }
AudioSettings& audio_settings() { return audio_settings_slots; }
SaveStates& save_states() { return save_state_slots; }

void install(Enhancements slots) { enhancement_slots = std::move(slots); }
void install(Modernization slots) { modernization_slots = std::move(slots); }
void install(InputPrompts slots) { input_prompt_slots = std::move(slots); }
void install(CameraSettings slots) { camera_slots = std::move(slots); }
void install(Textures slots) { texture_slots = std::move(slots); }
void install(AudioSettings slots) { audio_settings_slots = std::move(slots); }
void install(SaveStates slots) { save_state_slots = std::move(slots); }

void AudioSettings::default_sound_tab() {
    vorezadi::neighbours::settings_ui().create_sound_tab(vorezadi::config::sound::tab_name, {});
}

} // namespace dwg::app::neighbours
