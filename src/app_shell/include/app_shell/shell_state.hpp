#pragma once

#include "app_shell/scripted_input.hpp"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// State the shell's parts share across threads.
namespace dwg::app {

// The VI count: incremented by the VI callback, read atomically by the controller reads.
extern std::atomic<std::uint64_t> vi_number;

// Player 0's input script, sorted and non-overlapping; empty for live input. Written on the main
// thread during start-up before the console OS layer runs, then only read (guest and VI threads).
extern std::vector<scripted_input::Event> scripted_inputs;

// The diagnostic values (diagnostic_options.hpp). Written on the main thread during start-up
// before the console OS layer runs, then only read; 0 (or empty) is off. VI numbers count the
// ticks of the running game, the first being 1.
extern std::uint64_t state_save_vi;    // scripted save into the manual slot
extern std::uint64_t state_restore_vi; // scripted restore from the manual slot
extern std::uint64_t state_probe_vi;   // save-state rendezvous probe
extern std::string diagnostic_config_tab; // settings tab to open once; cleared by the main loop
extern std::uint64_t diagnostic_visual_toggle_count; // counted down by the main loop
extern std::uint64_t profile_vi_interval; // VI ticks per VI-rate report
extern std::uint64_t exit_after_vi;       // quick exit, status 0
extern std::uint64_t graceful_quit_after_vi;

// The game to start at the first VI tick: set by the start-up sequence after the command-line ROM
// was stored, then read and cleared by the VI callback alone.
extern std::u8string startup_game;

// The built-in game the start-up sequence registered (its image checked), which the launcher offers
// beside the setup's games, and whether it offers it first (no ROM was given). Written by the
// start-up sequence on the main thread before the runtime services are installed, then only read.
extern std::u8string offered_built_in_game;
extern bool built_in_game_first;

// SDL id of the game window (0 while there is none): written by window creation on the main
// thread, read by the VI callback for scripted mouse motion.
extern std::atomic<std::uint32_t> game_window_id;

} // namespace dwg::app
