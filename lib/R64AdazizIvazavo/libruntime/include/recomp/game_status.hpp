#pragma once

#include <atomic>
#include <cstdint>
#include <stop_token>

#include <concurrentqueue/concurrentqueue.h>
#include <concurrentqueue/lightweightsemaphore.h>

namespace recomp {

// The lifecycle of a game as the runtime core, the console OS layer, the shell and the UI share it.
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

} // namespace recomp

namespace dazaredovir {

// Requests the end of the program; callable from any thread, any number of times.
void quit();
bool is_game_started();
bool is_game_initialized();
// A token of the process-wide host shutdown source, which quit stops.
std::stop_token shutdown_token();

} // namespace dazaredovir
