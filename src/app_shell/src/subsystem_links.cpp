#include "app_shell/program_startup.hpp"

#include "app_shell/program_links.hpp"
#include "enhancements/diagnostics.hpp"
#include "enhancements/shell_slots.hpp"
#include "modernization/shell_slots.hpp"
#include "recomp/mods.hpp"
#include "save_states/sidecar_slots.hpp"
#include "vorezadi/config_registry.hpp"
#include "vorezadi/graphics_tab.hpp"
#include "vorezadi/mod_installation.hpp"
#include "vorezadi/mod_menu.hpp"
#include "vorezadi/neighbours.hpp"
#include "vorezadi/renderer/re64_context.hpp"
#include "vorezadi/settings_slots.hpp"
#include "vorezadi/ui_api.hpp"

#include <utility>

namespace dwg::app {

void link_subsystems() {
    // The graphics tab offers the antialiasing levels the renderer found on the device.
    vorezadi::config::GraphicsRenderer graphics_renderer;
    graphics_renderer.max_msaa = vorezadi::renderer::RE64MaxMSAA;
    vorezadi::config::program_registry().graphics_tab().set_renderer(std::move(graphics_renderer));
    vorezadi::neighbours::install(vorezadi::config::settings_slots());
    // Each subsystem the shell reaches is lent once, for the process: the objects live as long.
    // The enhancements' diagnostics read their variables when the subsystem is linked.
    enhancements::install_control_diagnostics();
    static enhancements::ShellAimControls aim_controls;
    lend<AimControlsLink>(aim_controls);
    static enhancements::ShellView enhanced_view;
    lend<EnhancedViewLink>(enhanced_view);
    static enhancements::ShellSidecar enhancements_sidecar;
    lend<EnhancementsSidecarLink>(enhancements_sidecar);
    static camera_settings::ShellLink camera;
    lend<CameraSettingsLink>(camera);
    static modernization::ShellActions modern_actions;
    lend<ModernActionsLink>(modern_actions);
    static modernization::ShellServices modernization_services;
    lend<ModernizationLink>(modernization_services);
    static modernization::ShellSidecar modernization_sidecar;
    lend<ModernizationSidecarLink>(modernization_sidecar);
    static NativeHudCapture native_hud;
    lend<NativeHudLink>(native_hud);
    static GamePrompts prompts;
    lend<InputPromptsLink>(prompts);
    static AudioSoundTab sound_tab;
    lend<SoundTabLink>(sound_tab);
    static ProgramSaveStates save_states;
    lend<SaveStatesLink>(save_states);
    static ProgramTextureLauncher texture_launcher;
    lend<TextureLauncherLink>(texture_launcher);
    // The rendezvous records the sidecars for the real save states and for the probe alike.
    state::install_sidecar_slots(program_sidecar_slots());
    modernization::install_audio_activity_slot();
    // Files dropped onto the window are installed into the mods folder; while no mod menu is built,
    // the list update rescans the folder itself, so the registry knows what was just installed.
    vorezadi::neighbours::install(vorezadi::ModInstaller::installer_slots());
    // The mods UI's own slots: the UI exports offered to mods, and the mod menu's.
    vorezadi::neighbours::ModsUi mods = vorezadi::mods_ui_slots();
    mods.update_mod_list = [](bool rescan) {
        if (!vorezadi::update_mod_list(rescan) && rescan) {
            recomp::mods::scan_mods();
        }
    };
    mods.update_game_mod_id = vorezadi::update_game_mod_id;
    mods.get_game_mod_id = [] { return vorezadi::get_game_mod_id(); };
    mods.process_game_started = vorezadi::process_game_started;
    mods.create_mods_tab = vorezadi::register_mods_tab;
    vorezadi::neighbours::install(std::move(mods));
}

} // namespace dwg::app
