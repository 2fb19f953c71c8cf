#pragma once

#include "app_shell/startup.hpp"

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
// controls and view, the camera settings, the modernization's actions and services, the native
// HUD, the button prompts, the sound tab, the save states and the texture launcher; see
// app_shell/links/), lends the UI library's links theirs (the mod installer, and the mods UI with a
// rescan of the mods folder as the mod list's update) and fills its settings slots, lends the save
// states' links the enhancements' and the modernization's sidecars and puts the modernization's
// audio-phase reading into their restore. Once, on the main thread, before run_application.
void link_subsystems();

// Every slot filled: the UI core, the crash reporter, the options, input and host audio directly;
// the subsystems linked by link_subsystems through their links; the runtime services for `setup`.
StartupCalls program_startup_calls(const GameSetup& setup);

} // namespace dwg::app
