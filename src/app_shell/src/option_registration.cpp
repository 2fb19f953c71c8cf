#include "app_shell/controls_page.hpp"
#include "app_shell/links/camera_settings_link.hpp"
#include "app_shell/links/sound_tab_link.hpp"
#include "app_shell/links/texture_launcher_link.hpp"
#include "app_shell/options.hpp"

#include "vorezadi/links/mods_ui_link.hpp"
#include "vorezadi/links/settings_tabs_link.hpp"

namespace dwg::app {

OptionConfigs register_options() {
    vorezadi::SettingsTabsLink& settings = vorezadi::linked<vorezadi::SettingsTabsLink>();
    // The page callbacks look their link up when the page is drawn, so a link lent later counts.
    recomp::config::Config& graphics = settings.create_graphics_tab(
        vorezadi::config::graphics::tab_name,
        [](vorezadi::ContextId context, vorezadi::Element* parent) {
            linked<TextureLauncherLink>().init_graphics(context, parent);
        },
        [](vorezadi::ContextId context, vorezadi::Element* parent) {
            linked<CameraSettingsLink>().create_resets(context, parent);
        });
    linked<CameraSettingsLink>().add_options(graphics);
    add_graphics_options(graphics);

    recomp::config::Config& qol = settings.create_config_tab("QOL", qol_config_id, false, {}, {});
    add_qol_options(qol);

    vorezadi::config::GeneralTabOptions general_tab;
    general_tab.has_rumble_strength = true;
    general_tab.has_gyro_sensitivity = false;
    general_tab.has_mouse_sensitivity = true;
    recomp::config::Config& general = settings.create_general_tab(general_tab, "Controls");
    add_general_options(general);

    configure_controls();
    settings.create_controls_tab("Bindings");
    // Shown while the chosen game names a mod game id.
    vorezadi::linked<vorezadi::ModsUiLink>().create_mods_tab();

    linked<SoundTabLink>().create();
    return {graphics, qol, general};
}

} // namespace dwg::app
