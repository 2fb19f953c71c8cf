#pragma once

// The binding capture: the controls page starts it for one slot of one action of one player and
// device, and the next combination pressed and released on that device becomes the binding. The
// inputs pressed before the last one, in press order, are its modifiers.
//
// Captures are started on the UI's thread, fed and ended on the main thread and asked about on any
// thread; the record has its own mutex, a leaf held only to copy or change it (the profile store is
// written after it is released).

#include <cstdint>

#include "gameinput/game_input.hpp"

namespace gameinput::binding {

// Starts a capture into `binding_index` of `game_input` in the player's profile for `device`;
// clears the skip flag.
void start_scanning(int32_t player, GameInput game_input, int32_t binding_index, InputDevice device);
// Ends a capture without binding (the skip flag is set).
void stop_scanning();
bool is_binding();
// Whether controller input of this joystick instance feeds the running capture.
bool is_controller_being_bound(int32_t instance_id);
// Stores the field into the capture's slot and ends the capture. A player without a profile for the
// capture's device has nowhere to store it: the capture ends with nothing stored.
void set_scanned_input(const InputField& field);
// Feeds one input change (a main input only); source is the joystick instance id, -1 for keyboard
// and mouse. Unsuitable input is ignored.
void scan_input(const InputField& field, bool pressed, int32_t source);
InputDevice get_scanning_device();
GameInput get_scanning_game_input();
// Set when a capture ends: the events of that pass reach neither the UI nor the published bindings.
bool should_skip_events();
void stop_skipping_events();

} // namespace gameinput::binding
