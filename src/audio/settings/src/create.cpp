#include "audio/settings.hpp"
#include "audio/settings_texts.hpp"

#include "output_controls.hpp"
#include "preference.hpp"

#include "vorezadi/links/settings_tabs_link.hpp"
#include "vorezadi/settings_ids.hpp"

#include <string>

namespace dwg::audio_settings {

void create() {
    recomp::config::Config& sound = vorezadi::linked<vorezadi::SettingsTabsLink>().create_sound_tab(
        vorezadi::config::sound::tab_name, build_output_controls);
    const std::string id(option_id);
    sound.add_string_option(id, std::string(option_name), "", "", true);
    sound.add_option_change_callback(
        id, [](recomp::config::ConfigValueVariant new_value, recomp::config::ConfigValueVariant,
               recomp::config::OptionChangeContext context) { apply_stored_preference(new_value, context); });
}

} // namespace dwg::audio_settings
