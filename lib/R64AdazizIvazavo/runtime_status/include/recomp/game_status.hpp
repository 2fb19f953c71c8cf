#pragma once

// The life of a game as the runtime core, the console OS layer, the shell and the UI share it. The
// runtime core's start sequence and dazaredovir::quit (dazaredovir/quit.hpp) drive it; everyone else reads.

#include <atomic>
#include <cstdint>
#include <stop_token>

#include "recomp/lightweight_semaphore.hpp"

namespace recomp {

enum class GameStatus : int32_t {
    None = 0,           // no game
    StartRequested = 1, // a start was requested; the game-start thread is preparing it
    Running = 2,
    Quitting = 3, // final: nothing leaves this state
};

// Waited on and notified (atomic wait/notify); every change is sequentially consistent.
extern std::atomic<int32_t> game_status;
// The exit flag: set once by dazaredovir::quit and never cleared.
extern std::atomic<bool> exited;
// Signalled once at shutdown, after the last guest thread ended: the Gfx thread waits on it before
// it shuts the renderer down.
extern moodycamel::LightweightSemaphore graphics_shutdown_ready;

// Stops the process-wide host shutdown source (runs its stop callbacks). Called by dazaredovir::quit;
// idempotent.
void request_host_shutdown();

// For test programs that run many cases in one process: no game, not exited, and a fresh host
// shutdown source (tokens taken before keep the old one), while no other thread uses them. The program never calls it.
void reset_game_status_for_tests();

} // namespace recomp

namespace dazaredovir {

bool is_game_started();
bool is_game_initialized();
// A token of the process-wide host shutdown source, which quit stops.
std::stop_token shutdown_token();

} // namespace dazaredovir
