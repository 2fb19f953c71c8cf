#include "app_shell/program_startup.hpp"

#include "app_shell/neighbours.hpp"
#include "audio/settings.hpp"
#include "enhancements/shell_slots.hpp"
#include "modernization/shell_slots.hpp"
#include "save_states/save_states.hpp"

#include <utility>

namespace dwg::app {

void install_neighbour_fills() {
    neighbours::install(enhancements::shell_slots());
    neighbours::install(camera_settings::shell_slots());
    neighbours::install(modernization::shell_slots());
    neighbours::install(weapons::shell_slots());
    neighbours::install(boss::shell_slots());
    neighbours::install(neighbours::native_hud_slots());
    neighbours::AudioSettings audio;
    audio.create = audio_settings::create;
    neighbours::install(std::move(audio));
    // Only the set-up: the save and restore requests keep refusing until their slots are filled.
    neighbours::SaveStates save_states;
    save_states.initialize = state::initialize;
    neighbours::install(std::move(save_states));
}

} // namespace dwg::app
