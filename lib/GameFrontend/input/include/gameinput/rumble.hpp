#pragma once

// Rumble: the game switches it per player; once per video frame a smoothed envelope drives the
// controllers' high-frequency motors.

namespace gameinput {

// Players outside 0..127 are ignored. Matches the console OS layer's rumble callback.
void set_rumble(int player, bool on);
// Advances every player's envelope one step and sends the motor levels: player 0's to every
// connected controller in single-player mode, else each player's to its own controller. A controller
// that refuses a rumble request is never asked again.
void update_rumble();

} // namespace gameinput
