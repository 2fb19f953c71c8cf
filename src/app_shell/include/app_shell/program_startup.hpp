#pragma once

#include "app_shell/startup.hpp"
#include "save_states/sidecar_slots.hpp"

// The program's start-up: the real game's setup, the subsystems' own functions in the start-up's
// slots, and the one bootstrap that links the shell to the subsystems. Tests run the same start-up
// with the test game's setup and recording doubles of the links.
namespace dwg::app {

// The real game: one entry with the program's hooks and the game module's entry forwarder. The
// production profile carries no ROM digest, so the entry's is zero and every command-line ROM is
// refused (never a made-up digest), but the test cartridge's image: in a build with the test
// cartridge, the cartridge is the setup's built-in game, its image "test-cartridge.z64" beside the
// program's "assets" folder.
GameSetup production_setup();

// The bootstrap: lends the shell's links their subsystems' implementations (the enhancements' aim
// controls, view and sidecar, the camera settings, the modernization's actions, services and
// sidecar, the native HUD, the button prompts, the sound tab, the save states and the texture
// launcher; see app_shell/links/), fills the UI's slots (the settings, the mod installer, and a
// rescan of the mods folder as the mod list's update), puts the sidecars into the save states'
// rendezvous and the modernization's audio-phase reading into their restore. Once, on the main
// thread, before run_application.
void link_subsystems();

// The sidecars a save state carries beside guest memory, as the program installs them: the
// enhancements' and the modernization's capture and preparation.
state::SidecarSlots program_sidecar_slots();

// Every slot filled: the UI core, the crash reporter, the options, input and host audio directly;
// the subsystems linked by link_subsystems through their links; the runtime services for `setup`.
StartupCalls program_startup_calls(const GameSetup& setup);

} // namespace dwg::app
