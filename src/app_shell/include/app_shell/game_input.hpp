#pragma once

#include "dazaredovir/input.hpp"
#include "gameinput/game_input.hpp"

#include <cstdint>

// The player's bindings as the console's controller interface hands them to the game: the slots
// `get_input` and `connected_device` of the console OS layer's input table. Called on the guest
// thread that collects a controller read; one guest thread runs at a time.
namespace dwg::app {

// Fills one controller's button word and stick; false when the controller gave no sample. Player 0
// reads the script instead of the live devices while one is loaded (then always true).
bool get_input(int controller, std::uint16_t* buttons, float* x, float* y);

// Channel 0 is a controller with a rumble pak; the others are empty.
dazaredovir::input::connected_device_info_t connected_device(int controller);

// Player 0's binding of `input` pressed in this input frame or held, on the controller, the keyboard
// or (InputDevice::None) either. Mouse-wheel bindings count through the frame presses only.
bool game_input_held(gameinput::GameInput input, gameinput::InputDevice device);

// Every press latch of the controller read back to its reset state, and no scripted record
// reported: the state of a fresh process.
void reset_game_input_state();

} // namespace dwg::app
