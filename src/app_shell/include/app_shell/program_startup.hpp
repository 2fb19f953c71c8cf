#pragma once

#include "app_shell/neighbours.hpp"
#include "app_shell/startup.hpp"
#include "save_states/sidecar_slots.hpp"

// The program's start-up: the real game's setup, and the subsystems' own functions in the start-up's
// slots and in the neighbour tables. Tests run the same fill with the test game's setup and recording
// neighbour tables.
namespace dwg::app {

// The real game: one entry with the program's hooks and the game module's entry forwarder. The
// production profile carries no ROM digest, so the entry's is zero and every command-line ROM is
// refused (never a made-up digest), but the test cartridge's image: in a build with the test
// cartridge, the cartridge is the setup's built-in game, its image "test-cartridge.z64" beside the
// program's "assets" folder.
GameSetup production_setup();

// Puts the built subsystems' functions into the shell's neighbour table (enhancements, camera
// settings, modernization, native HUD, button prompts, the sound tab, save states, the
// texture launcher) and the UI's (the mod installer, and a rescan of the mods folder as the mod
// list's update), the sidecars into the save states' rendezvous and the modernization's audio-phase
// reading into their restore. Call before run_application.
void install_neighbour_fills();

// The sidecars a save state carries beside guest memory, as the program installs them: the
// enhancements' and the modernization's capture and preparation.
state::SidecarSlots program_sidecar_slots();

// Every slot filled: the UI core, the crash reporter, the options, input and host audio directly;
// the subsystems not linked here through the neighbour tables; the runtime services for `setup`.
StartupCalls program_startup_calls(const GameSetup& setup);

} // namespace dwg::app
