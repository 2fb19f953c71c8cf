#pragma once

// Player assignment: while it runs, each person presses a key or a controller button to claim the
// next free player number; the result is committed to the player table when the modal confirms.
// SDL events come in on the main thread, the modal's actions on the UI's thread. The assignment lives
// in the player table's record and takes only its mutex (a leaf); the UI hooks and the profile store
// are called with no lock held.

#include <chrono>

#include <SDL2/SDL_events.h>

namespace gameinput::playerassignment {

bool is_active();
// Empties the pending players and starts taking presses.
void start();
void stop(); // the modal stays open
void stop_and_close_modal();
// Makes the pending players the committed ones and gives each its profiles: a remembered controller
// its remembered profile, the keyboard the player's own multiplayer keyboard profile.
void commit_player_assignment();
// Appends a keyboard player even when one holds the keyboard already.
void add_keyboard_player();
bool met_assignment_requirements();
// Running and short of the minimum number of players.
bool is_blocking_input();
bool is_player_currently_assigning(int index);
bool was_keyboard_assigned();
// 0 for a player outside the pending ones.
std::chrono::nanoseconds get_player_time_since_last_button_press(int index);
// Serves a pending close request, else takes key and controller-button presses while running.
void process_sdl_event(const SDL_Event* event);

} // namespace gameinput::playerassignment
