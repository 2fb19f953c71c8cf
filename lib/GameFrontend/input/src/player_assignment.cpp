#include "gameinput/player_assignment.hpp"

#include <vector>

#include "dazaredovir/time.hpp"
#include "gameinput/controllers.hpp"
#include "gameinput/profiles.hpp"
#include "gameinput/ui_hooks.hpp"
#include "player_state.hpp"

namespace gameinput {

void Player::button_pressed() {
    last_press = dazaredovir::time_since_start();
}

namespace playerassignment {

using detail::PlayerState;
using detail::with_player_state;

namespace {

constexpr SDL_Scancode escape_scancode = SDL_SCANCODE_ESCAPE;

bool is_arrow(SDL_Scancode scancode) {
    return scancode >= SDL_SCANCODE_RIGHT && scancode <= SDL_SCANCODE_UP;
}

void append_pending(PlayerState& state, SDL_GameController* controller, bool keyboard,
                    std::chrono::nanoseconds now) {
    if (state.pending_count < static_cast<uint64_t>(max_player_count)) {
        state.pending_players[state.pending_count++] = Player{controller, keyboard, now};
    }
}

void key_pressed(SDL_Scancode scancode) {
    if (is_arrow(scancode)) {
        return;
    }
    const std::chrono::nanoseconds now = dazaredovir::time_since_start();
    with_player_state([&](PlayerState& state) {
        if (!state.assignment_active) {
            return;
        }
        if (scancode == escape_scancode) {
            state.assignment_active = false;
            return;
        }
        bool refreshed = false;
        for (Player& player : state.pending_players) {
            if (player.keyboard && player.controller == nullptr) {
                player.last_press = now;
            }
            refreshed = refreshed || player.keyboard;
        }
        if (!refreshed) {
            append_pending(state, nullptr, true, now);
        }
    });
}

void controller_pressed(SDL_JoystickID instance) {
    // Asked before the player table's leaf mutex is taken.
    SDL_GameController* const controller = get_controller_from_joystick_id(instance);
    const std::chrono::nanoseconds now = dazaredovir::time_since_start();
    with_player_state([&](PlayerState& state) {
        if (!state.assignment_active) {
            return;
        }
        // An unregistered controller's null handle matches an empty slot: nothing is assigned.
        for (Player& player : state.pending_players) {
            if (player.controller == controller) {
                if (controller != nullptr) {
                    player.last_press = now;
                }
                return;
            }
        }
        append_pending(state, controller, false, now);
    });
}

} // namespace

bool is_active() {
    return with_player_state([](const PlayerState& state) { return state.assignment_active; });
}

void start() {
    with_player_state([](PlayerState& state) {
        state.assignment_active = true;
        state.pending_players = {};
        state.pending_count = 0;
    });
}

void stop() {
    with_player_state([](PlayerState& state) { state.assignment_active = false; });
}

void stop_and_close_modal() {
    with_player_state([](PlayerState& state) {
        state.assignment_active = false;
        state.close_requested = true;
    });
}

void commit_player_assignment() {
    struct Committed {
        SDL_GameController* controller;
    };
    std::vector<Committed> committed;
    with_player_state([&](PlayerState& state) {
        state.players = state.pending_players;
        state.player_count = state.pending_count;
        state.assignment_active = false;
        state.close_requested = true;
        for (uint64_t i = 0; i < state.player_count; ++i) {
            committed.push_back(Committed{state.players[i].controller});
        }
    });
    // The profiles are chosen after the table's leaf mutex is released (the store comes first).
    for (size_t i = 0; i < committed.size(); ++i) {
        const int player = static_cast<int>(i);
        if (committed[i].controller != nullptr) {
            const int profile = profiles::get_controller_profile_index_from_sdl_controller(committed[i].controller);
            if (profile >= 0) {
                profiles::set_input_profile_for_player(player, profile, InputDevice::Controller);
            }
        } else {
            profiles::set_input_profile_for_player(player, profiles::get_or_create_mp_keyboard_profile_index(player),
                                                   InputDevice::Keyboard);
        }
    }
}

void add_keyboard_player() {
    const std::chrono::nanoseconds now = dazaredovir::time_since_start();
    with_player_state([&](PlayerState& state) { append_pending(state, nullptr, true, now); });
}

bool met_assignment_requirements() {
    return with_player_state([](const PlayerState& state) { return state.pending_count >= state.min_players; });
}

bool is_blocking_input() {
    return with_player_state(
        [](const PlayerState& state) { return state.assignment_active && state.pending_count < state.min_players; });
}

bool is_player_currently_assigning(int index) {
    return with_player_state([index](const PlayerState& state) {
        return state.assignment_active && index >= 0 && static_cast<uint64_t>(index) == state.pending_count;
    });
}

bool was_keyboard_assigned() {
    return with_player_state([](const PlayerState& state) {
        for (const Player& player : state.pending_players) {
            if (player.keyboard) {
                return true;
            }
        }
        return false;
    });
}

std::chrono::nanoseconds get_player_time_since_last_button_press(int index) {
    const std::chrono::nanoseconds now = dazaredovir::time_since_start();
    return with_player_state([&](const PlayerState& state) {
        if (index < 0 || index >= max_player_count || static_cast<uint64_t>(index) >= state.pending_count) {
            return std::chrono::nanoseconds{0};
        }
        return now - state.pending_players[static_cast<size_t>(index)].last_press;
    });
}

void process_sdl_event(const SDL_Event* event) {
    const bool close = with_player_state([](PlayerState& state) {
        const bool requested = state.close_requested;
        state.close_requested = false;
        return requested;
    });
    if (close) {
        const auto hooks = get_ui_hooks();
        hooks->close_assign_players_modal();
        hooks->update_controls_page();
        return;
    }
    if (event == nullptr) {
        return;
    }
    switch (event->type) {
    case SDL_KEYDOWN:
        key_pressed(event->key.keysym.scancode);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        controller_pressed(event->cbutton.which);
        break;
    default:
        break;
    }
}

} // namespace playerassignment

} // namespace gameinput
