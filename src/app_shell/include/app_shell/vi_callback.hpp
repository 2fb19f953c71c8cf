#pragma once

#include "dazaredovir/threads.hpp"

#include <chrono>
#include <functional>
#include <string>

// The shell's clock: the console OS layer's VI thread calls on_vi once after every VI tick. It
// starts the game named on the command line, counts the ticks of the running game (shell_state's
// vi_number, the first tick of a game being VI 1), fires the diagnostic save-state requests and
// quits at their VI numbers, gives the VI number to the crash reporter, prints the VI-rate report,
// injects scripted mouse motion and advances rumble.
namespace dwg::app {

// The on_vi slot of the console OS layer's event table. Runs on the VI thread only.
void on_vi();

// The game_thread_name slot of the thread table: "SMR" for a null record, else "SMR <id>".
std::string game_thread_name(const dazaredovir::OSThread* thread);

// What on_vi calls that a test needs to see in order or to control; an empty slot makes the real call.
// Installed before the console OS layer runs; a default-constructed struct restores them. A test
// seam: the program never installs any.
struct ViCalls {
    std::function<void()> hide_all_contexts;
    std::function<void(const std::u8string& game_id, const std::string& game_mode_id)> start_game;
    // The clock of the VI-rate window.
    std::function<std::chrono::steady_clock::time_point()> now;
};
void install_vi_calls(ViCalls calls);

} // namespace dwg::app
