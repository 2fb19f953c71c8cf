#pragma once

// Presses per frame. Presses of bound inputs are gathered as they happen (a press and release between
// two controller reads still counts); the game's controller read starts a frame, which moves what was
// gathered into it, and the pad sample asks whether an action was pressed in this frame. A few actions
// (the menu actions, save, restore and the enhanced-texture toggle) are taken instead as one-shot
// presses by the application's per-pass update.

#include <cstdint>

#include "gameinput/game_input.hpp"

namespace gameinput {

// On the thread of the game's controller read, after poll_inputs. While a UI context or a player
// assignment or binding capture has the input, the new frame is empty.
void begin_binding_frame();
// Stable until the next frame starts. Slots on a suppressed right-stick axis do not count.
bool binding_frame_pressed(int32_t player, GameInput input, InputDevice device);
// Whether the action rose since it was last taken, taking it; device None takes both devices.
bool take_binding_press(GameInput input, InputDevice device, int32_t player);

} // namespace gameinput
