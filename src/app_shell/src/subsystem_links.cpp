#include "app_shell/program_startup.hpp"

#include "app_shell/links/native_hud_link.hpp"
#include "app_shell/program_links.hpp"
#include "enhancements/diagnostics.hpp"
#include "enhancements/enhancement_state.hpp"
#include "enhancements/shell_slots.hpp"
#include "modernization/modernization_sidecar.hpp"
#include "modernization/restored_audio_activity.hpp"
#include "modernization/shell_slots.hpp"
#include "re64/host/re64_context.hpp"
#include "save_states/links/audio_activity_link.hpp"
#include "save_states/links/sidecar_links.hpp"
#include "vorezadi/config_registry.hpp"
#include "vorezadi/graphics_tab.hpp"
#include "vorezadi/mod_installation.hpp"
#include "vorezadi/settings_links.hpp"

#include <utility>

namespace dwg::app {

namespace {

// Lends `Link` one `Implementation` that lives for the rest of the process.
template <typename Link, typename Implementation>
void lend_for_the_process() {
    static Implementation implementation;
    lend<Link>(implementation);
}

} // namespace

void link_subsystems() {
    // The graphics tab offers the antialiasing levels the renderer found on the device.
    vorezadi::config::GraphicsRenderer graphics_renderer;
    graphics_renderer.max_msaa = RE64::RE64MaxMSAA;
    vorezadi::config::program_registry().graphics_tab().set_renderer(std::move(graphics_renderer));
    // The settings UI serves the UI library's settings links from the program's registry.
    static vorezadi::config::RegistryLinks settings{vorezadi::config::program_registry()};
    vorezadi::lend<vorezadi::SettingsModalLink>(settings.modal);
    vorezadi::lend<vorezadi::GeneralOptionsLink>(settings.general);
    vorezadi::lend<vorezadi::SoundOptionsLink>(settings.sound);
    vorezadi::lend<vorezadi::GraphicsSettingsLink>(settings.graphics);
    vorezadi::lend<vorezadi::SettingsTabsLink>(settings.tabs);
    // The enhancements' diagnostics read their variables when the subsystem is linked.
    enhancements::install_control_diagnostics();
    lend_for_the_process<AimControlsLink, enhancements::ShellAimControls>();
    lend_for_the_process<EnhancedViewLink, enhancements::ShellView>();
    lend_for_the_process<CameraSettingsLink, camera_settings::ShellLink>();
    lend_for_the_process<ModernActionsLink, modernization::ShellActions>();
    lend_for_the_process<ModernizationLink, modernization::ShellServices>();
    lend_for_the_process<NativeHudLink, NativeHudCapture>();
    lend_for_the_process<InputPromptsLink, GamePrompts>();
    lend_for_the_process<SoundTabLink, AudioSoundTab>();
    lend_for_the_process<SaveStatesLink, ProgramSaveStates>();
    lend_for_the_process<TextureLauncherLink, ProgramTextureLauncher>();
    // The save states capture and prepare the sidecars through these, for the real save states and
    // for the rendezvous probe alike.
    static state::EnhancementsSidecar enhancements_sidecar;
    state::lend<state::EnhancementsSidecarLink>(enhancements_sidecar);
    static state::ModernizationSidecar modernization_sidecar;
    state::lend<state::ModernizationSidecarLink>(modernization_sidecar);
    // A restore reports the audio phase the restored memory shows.
    static modernization::RestoredAudioActivity restored_audio_activity;
    state::lend<state::AudioActivityLink>(restored_audio_activity);
    // Files dropped onto the window are installed into the mods folder, and the mods UI's list
    // update makes the registry know them.
    static vorezadi::ModInstaller::FolderInstaller installer;
    vorezadi::lend<vorezadi::ModInstallerLink>(installer);
    static ProgramModsUi mods_ui;
    vorezadi::lend<vorezadi::ModsUiLink>(mods_ui);
}

} // namespace dwg::app
