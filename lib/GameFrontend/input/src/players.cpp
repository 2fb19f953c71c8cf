#include "gameinput/players.hpp"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string>

#include "player_state.hpp"
#include "profile_store.hpp"

namespace gameinput {

namespace detail {

std::mutex& player_state_mutex() {
    static std::mutex mutex;
    return mutex;
}

PlayerState& player_state_unlocked() {
    static PlayerState state;
    return state;
}

} // namespace detail

namespace players {

using detail::PlayerState;
using detail::with_player_state;

namespace {

bool in_table(int index) {
    return index >= 0 && index < max_player_count;
}

// Player counts are held within the table: no card or assignment reaches past its last player.
uint64_t within_table(uint64_t count) {
    return std::min<uint64_t>(count, max_player_count);
}

bool is_assigned(const PlayerState& state, int index, bool pending) {
    return in_table(index) && static_cast<uint64_t>(index) < (pending ? state.pending_count : state.player_count);
}

} // namespace

uint64_t get_number_of_assigned_players() {
    return with_player_state([](const PlayerState& state) { return state.player_count; });
}

uint64_t get_max_number_of_players() {
    return with_player_state(
        [](const PlayerState& state) { return state.single_player_mode ? uint64_t{1} : state.max_players; });
}

bool is_single_player_mode() {
    return with_player_state([](const PlayerState& state) { return state.single_player_mode; });
}

void set_single_player_mode(bool single_player) {
    // The store's lock comes first in the lock order and is held throughout, so a controller that
    // connects meanwhile is either deferred before the purge or given its profile after it.
    detail::ProfileStore& store = detail::profile_store();
    std::unique_lock store_lock(store.mutex);
    const bool was_single_player = with_player_state([single_player](PlayerState& state) {
        const bool previous = state.single_player_mode;
        state.single_player_mode = single_player;
        return previous;
    });
    if (was_single_player && !single_player) {
        detail::purge_deferred_controllers(store);
    }
}

void set_min_number_of_players(uint64_t count) {
    with_player_state([count](PlayerState& state) { state.min_players = within_table(count); });
}

void set_max_number_of_players(uint64_t count) {
    with_player_state([count](PlayerState& state) { state.max_players = within_table(count); });
}

void set_player_count_range(uint64_t min_count, uint64_t max_count) {
    with_player_state([=](PlayerState& state) {
        state.min_players = within_table(min_count);
        state.max_players = within_table(max_count);
    });
}

Player get_player(int index, bool pending) {
    if (!in_table(index)) {
        throw std::out_of_range("player " + std::to_string(index) + " is outside 0..127");
    }
    return with_player_state([=](const PlayerState& state) {
        return (pending ? state.pending_players : state.players)[static_cast<size_t>(index)];
    });
}

bool get_player_is_assigned(int index, bool pending) {
    return with_player_state([=](const PlayerState& state) { return is_assigned(state, index, pending); });
}

bool has_enough_players_assigned() {
    return with_player_state([](const PlayerState& state) { return state.player_count >= state.min_players; });
}

InputDevice get_player_input_device(int index, bool pending) {
    return with_player_state([=](const PlayerState& state) {
        if (!is_assigned(state, index, pending)) {
            return InputDevice::None;
        }
        const Player& player = (pending ? state.pending_players : state.players)[static_cast<size_t>(index)];
        if (player.controller != nullptr) {
            return InputDevice::Controller;
        }
        return player.keyboard ? InputDevice::Keyboard : InputDevice::None;
    });
}

void detach_controller(SDL_GameController* controller) {
    if (controller == nullptr) {
        return;
    }
    with_player_state([controller](PlayerState& state) {
        for (auto* table : {&state.players, &state.pending_players}) {
            for (Player& player : *table) {
                if (player.controller == controller) {
                    player.controller = nullptr;
                }
            }
        }
    });
}

void reset_for_tests() {
    detail::with_player_state([](detail::PlayerState& state) { state = detail::PlayerState{}; });
}

} // namespace players

} // namespace gameinput
