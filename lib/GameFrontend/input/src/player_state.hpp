#pragma once

// The player table's record and its lock, for the operations of the input layer that change it.

#include <array>
#include <cstdint>
#include <mutex>

#include "gameinput/players.hpp"
#include "gameinput/profiles.hpp"

namespace gameinput::detail {

struct PlayerState {
    bool single_player_mode = false;
    bool assignment_active = false;
    uint64_t min_players = 1; // needed before a running assignment stops blocking input
    uint64_t max_players = 4; // offered in multiplayer mode
    std::array<Player, max_player_count> players{}; // committed; the first player_count in use
    uint64_t player_count = 0;
    std::array<Player, max_player_count> pending_players{}; // of the running assignment
    uint64_t pending_count = 0;
    bool close_requested = false; // close the assignment modal at the next SDL event
};

std::mutex& player_state_mutex();
PlayerState& player_state_unlocked(); // guarded by player_state_mutex()

// Runs `use` on the table under its mutex. The mutex is a leaf of the lock order: `use` must not lock
// anything else or call out of the input layer.
template <class Use>
decltype(auto) with_player_state(Use&& use) {
    std::lock_guard lock(player_state_mutex());
    return use(player_state_unlocked());
}

} // namespace gameinput::detail
