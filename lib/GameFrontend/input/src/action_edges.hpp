#pragma once

// The press-edge table: for every player, device half and action, which binding slots (bit k for
// slot k) were held at the last publication, rose since they were last taken, and rose in the
// current frame. The main thread publishes edges after each input event; the thread of the game's
// controller read starts frames and reads them. The pending and frame bytes are changed by both,
// only with atomic byte operations; the held byte is the main thread's own.

#include <array>
#include <atomic>
#include <cstdint>

#include "gameinput/game_input.hpp"
#include "gameinput/profiles.hpp"

namespace gameinput::detail {

struct ActionEdge {
    uint8_t held_slots = 0;                  // written only by the publication (main thread)
    std::atomic<uint8_t> pending_presses{0}; // rose since the last frame start or since taken
    std::atomic<uint8_t> frame_presses{0};   // rose in the current frame
};
static_assert(sizeof(ActionEdge) == 3);

inline constexpr int keyboard_half = 0;
inline constexpr int controller_half = 1;

// The half of a device: 0 for Keyboard, 1 otherwise.
inline int edge_half(InputDevice device) {
    return device == InputDevice::Keyboard ? keyboard_half : controller_half;
}

using ActionEdgeTable = std::array<std::array<std::array<ActionEdge, game_input_count>, 2>, max_player_count>;
ActionEdgeTable& action_edges();

// The players whose edges are kept: 1 in single-player mode, else the assigned players (at most 128).
int edge_player_count();

// What one publication found for an action.
struct PublishedAction {
    bool enabled = false;       // the action may be pressed now
    bool player0_pressed = false;
    bool by_controller = false; // a controller binding of player 0 took part
};

// Evaluates the bindings of every action for every active player and device through the atom
// states and records their rising edges. Runs on the main thread after each input event is recorded
// and the active chords are claimed.
std::array<PublishedAction, game_input_count> publish_binding_edges();

// Publishes the edges and turns presses and releases of player 0's menu actions into menu-input
// events for the UI: one press per hold, one release when it ends or the action stops being enabled.
// Main thread only.
void publish_menu_bindings();

// Forgets which menu presses were sent and which actions were held, as a new process starts. For
// tests, between cases of one process: a press left open would be released into the next case.
void reset_menu_bindings_for_testing();

// Focus loss: every pending and frame press is dropped; the held slots stay.
void clear_pending_presses();

} // namespace gameinput::detail
