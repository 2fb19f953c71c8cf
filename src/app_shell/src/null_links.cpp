#include "app_shell/links/sound_tab_link.hpp"

#include "vorezadi/links/settings_tabs_link.hpp"

namespace dwg::app {

void PlainSoundTab::create() {
    vorezadi::linked<vorezadi::SettingsTabsLink>().create_sound_tab(vorezadi::config::sound::tab_name, {});
}

} // namespace dwg::app
