#pragma once

// The device side of input: the registry of open SDL game controllers (keyed by joystick instance
// id), the snapshot the game's controller read takes, and how far a binding is held for a player.
//
// Registration and removal run on the main thread from SDL's events; the poll and the reads run on
// the thread that reads the game's controllers (or any other). Reads never fail: a player without a
// controller, an input without an atom slot or a key outside the keyboard array reads as released.

#include <cstddef>
#include <cstdint>
#include <span>

#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_keyboard.h>

#include "gameinput/game_input.hpp"

namespace gameinput {

// Opens and registers the game controller at an SDL device index. Null for an index that is not a
// game controller or cannot be opened; the registered handle when its instance id is known already.
SDL_GameController* register_controller_device(int32_t device_index);
// Registers every connected game controller; returns how many are registered (known ones count).
size_t discover_connected_controllers();
// Sets the registry entry of an instance id to a handle (ignored for null or a negative id).
void add_controller_state(int32_t instance_id, SDL_GameController* controller);
// Forgets a controller: it leaves the polled list and every player slot at once, and its handle is closed.
void remove_controller_state(int32_t instance_id);
SDL_GameController* get_controller_from_joystick_id(int32_t instance_id);
size_t get_registered_controller_count();

// Snapshots the keyboard and the connected controllers for the reads until the next poll, and hands
// the motion gathered since the last poll to this one.
void poll_inputs();

bool get_input_digital(int player, const InputField& field);
bool get_input_digital(int player, std::span<const InputField> fields); // any held
float get_input_analog(int player, const InputField& field);           // 0..1
float get_input_analog(int player, std::span<const InputField> fields); // sum, clamped to 0..1

// Stick directions read reversed while no UI context captures input.
void set_stick_axis_inversions(bool left_x, bool left_y, bool right_x, bool right_y);
// While set, bindings on right-stick directions read released (the right stick is read as a whole).
void set_right_analog_suppressed(bool suppressed);
bool input_uses_suppressed_axis(const InputField& field);

// The dead zone, applied to each component separately and rescaling the rest to 0..1.
void apply_joystick_deadzone(float x, float y, float* out_x, float* out_y);
// The player's right stick with the dead zone; claims and suppression do not apply.
void get_right_analog(int player, float* x, float* y);

// A UI context has the input, so the game must not see it.
bool game_input_disabled();
// A player assignment short of players, or a binding capture, has every input.
bool all_input_disabled();
// Return while either Alt key is held belongs to the fullscreen toggle, never to a binding.
bool should_override_keystate(SDL_Scancode scancode, SDL_Keymod mods);

} // namespace gameinput
