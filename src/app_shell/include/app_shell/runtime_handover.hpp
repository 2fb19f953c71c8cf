#pragma once

#include "app_shell/callback_tables.hpp"
#include "recomp/version.hpp"

struct SDL_Window;

// The last step of the start-up: the callback tables filled and handed to the runtime core, which
// runs the main loop and returns when the program exits. Main thread, once.
namespace dwg::app {

// What receives the tables: recomp::start unless a test records the call instead. Set before
// start_runtime; null restores recomp::start. A test seam: the program never installs one.
using RuntimeStart = void (*)(const recomp::Version& version, SDL_Window* window, const CallbackTables& tables);
void install_runtime_start(RuntimeStart start);

// Fills the callback tables; while the performance profiler records (its mode is not 0) also notes
// the guest-VI producer in its session metadata and makes it the console OS layer's VI observer; then
// starts the runtime with the program version and no window (the runtime makes it through the
// graphics callbacks). Returns when the runtime does.
void start_runtime();

} // namespace dwg::app
