#pragma once

// The rendezvous of the game's three root threads (0 the main thread, 1 the audio manager, 2 the
// scheduler). A request arms it; each root asks dwg_state_requested in its loop and parks in
// dwg_state_root, strictly in the order 0, 1, 2, holding a playback pause; root 0 of a save or
// restore first records the sidecars. Once all three are parked and no other guest thread can run,
// the game's idle loop runs the transaction on its own thread (for a pause: holds the game until it
// is released). Then root 0 resumes alone, commits the sidecars a successful restore staged, reloads
// its record (the staged one after a successful restore) and lets roots 1 and 2 go, which reload
// theirs; the last root to resume destroys the staged sidecars and runs the completion. A request
// whose roots have not all parked 3 seconds after arming fails, and the roots that had parked carry
// on.
//
// Requests come from any thread; the hooks and the idle checkpoint run on guest threads, one at a
// time. No callback runs with the rendezvous's lock held.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "recomp.h"
#include "save_states/root_state.hpp"

namespace dwg::state {

enum class Action : uint32_t {
    save = 1,
    restore = 2,
    pause = 3, // holds the game without touching its state
};

enum class Slot : uint32_t {
    manual = 0,
    checkpoint = 1,
};

// The game sidecars of one save or restore: the enhancements' and the modernization's section
// payloads.
struct GameState {
    std::vector<uint8_t> enhancements;
    std::vector<uint8_t> modernization;
};

using ParkedRoots = std::array<RootState, root_count>;
// Runs on the idle thread with every root parked; an exception fails the request with its text.
using Transaction = std::function<void(Action action, uint8_t* rdram, const ParkedRoots& roots)>;
// Runs once per accepted request, on the guest thread that ends it; no error on success.
using Completion = std::function<void(Action action, const std::optional<std::string>& error)>;

inline constexpr std::chrono::seconds root_parking_limit{3};
inline constexpr const char* late_rendezvous_message = "Save-state rendezvous must be installed before the game starts";
inline constexpr const char* parking_timeout_message = "Game threads did not reach a save point within 3 seconds";

// Installs both callbacks and the console OS layer's idle checkpoint. Throws std::logic_error
// (late_rendezvous_message) once a game has been started.
void initialize_rendezvous(Transaction transaction, Completion completion);

// Arms the rendezvous. False, and nothing changes, while the game is not running, once the program
// is quitting, without a transaction, while another request is pending, or for an unknown action.
bool request(Action action);

// True from arming a request until it has ended.
bool request_pending();

// Arms the pause action: the returned future is ready once every root is parked and the game is held
// (the VI thread parked redrawing the last picture, playback paused), and carries a
// std::runtime_error when the rendezvous fails, is cancelled, or the program quits first. The game
// stays held until release_pause or shutdown. Throws std::runtime_error (the two texts below) while
// the game is not running or another request is pending, and std::logic_error before
// initialize_rendezvous.
std::future<void> request_pause();
// Ends the pause; a pause not held yet is cancelled at the idle thread's next turn. Never fails.
void release_pause();

inline constexpr const char* pause_not_running_message = "Wait for the game to finish loading before installing textures.";
inline constexpr const char* pause_busy_message = "A save or restore is in progress. Try again after it finishes.";
inline constexpr const char* pause_cancelled_message = "The pause was released before the game was held";
inline constexpr const char* pause_quit_message = "The game quit before it was held";

// Inside a transaction, with every root parked: the sidecars root 0 recorded. Throws
// std::logic_error "Game sidecar capture requires all roots parked" otherwise.
GameState captured_game_state();
// Inside a restore transaction, with every root parked: prepares the enhancements' then the
// modernization's sidecar through their links; on success both replace (and destroy) the handles
// staged before, and root 0 commits them when the restore has succeeded. A preparation's exception
// (a null link's "not installed" among them) passes through and leaves the earlier handles staged.
// Throws std::logic_error "Game sidecar preparation requires a restore rendezvous" otherwise.
void stage_restore_game(const GameState& game);
// Inside a restore transaction, with every root parked: the saved root records each root reloads
// when the restore has succeeded. Each must pass validate_root against its live record; the first
// that does not throws its std::runtime_error and nothing is staged. Throws std::logic_error "Root
// records can be staged only during a restore rendezvous" otherwise.
void stage_restore_roots(const ParkedRoots& saved);

// The time source of the parking limit; nullptr restores the steady clock. For tests.
using RendezvousClock = std::chrono::steady_clock::time_point (*)();
void set_rendezvous_clock(RendezvousClock clock);

} // namespace dwg::state

// The root hooks that the game's code calls (C linkage, reached through the host import table).
extern "C" {

// Nonzero while the armed request waits for roots to park: one atomic load.
uint32_t dwg_state_requested(void);

// The root point of root 0, 1 or 2. Returns at once unless this root is the next to park. `locals`
// holds the calling function's hi, lo, result and float control-status locals; after a completed
// rendezvous they, the registers and the rounding mode are reloaded from the root's record. Shutdown
// passes through as dazaredovir::thread_terminated.
void dwg_state_root(uint8_t* rdram, recomp_context* ctx, uint32_t root, uint64_t* locals);
}
