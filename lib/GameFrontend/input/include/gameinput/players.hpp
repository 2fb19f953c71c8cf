#pragma once

// The player table: which controller (and whether the keyboard) each of up to 128 players holds.
// In single-player mode every controller and the keyboard count for whichever player is read and
// the table is not consulted for devices. The table's mutex is a leaf of the input layer's lock
// order (see profiles.hpp): it is never held while anything else is locked or called.

#include <chrono>
#include <cstdint>

#include <SDL2/SDL_gamecontroller.h>

#include "gameinput/game_input.hpp"

namespace gameinput {

struct Player {
    SDL_GameController* controller = nullptr;
    bool keyboard = false;
    std::chrono::nanoseconds last_press{0}; // guest time of the last press during an assignment

    // Stamps last_press with the guest clock's time since start.
    void button_pressed();

    friend bool operator==(const Player&, const Player&) = default;
};

namespace players {

uint64_t get_number_of_assigned_players();
uint64_t get_max_number_of_players(); // 1 in single-player mode
bool is_single_player_mode();
// Leaving single-player mode gives every deferred controller its profile.
void set_single_player_mode(bool single_player);
// Counts above the table's max_player_count players are held at it.
void set_min_number_of_players(uint64_t count);
void set_max_number_of_players(uint64_t count);
void set_player_count_range(uint64_t min_count, uint64_t max_count);
// A copy of the committed (or pending) slot; std::out_of_range outside 0..127.
Player get_player(int index, bool pending);
bool get_player_is_assigned(int index, bool pending);
bool has_enough_players_assigned();
InputDevice get_player_input_device(int index, bool pending);
// Every committed and pending slot holding the controller loses it; counts and keyboards stay.
void detach_controller(SDL_GameController* controller);
// For test programs that run many cases in one process: the table as at start (no players, no
// assignment, no close request pending, multiplayer with 1 to 4 players). The program never calls it.
void reset_for_tests();

} // namespace players

} // namespace gameinput
