#include "app_shell/links/sound_tab_link.hpp"

#include "vorezadi/neighbours.hpp"

namespace dwg::app {

void PlainSoundTab::create() {
    vorezadi::neighbours::settings_ui().create_sound_tab(vorezadi::config::sound::tab_name, {});
}

} // namespace dwg::app
