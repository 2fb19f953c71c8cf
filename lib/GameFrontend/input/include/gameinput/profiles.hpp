#pragma once

// The profile store: named, device-specific sets of bindings (four slots for each game action),
// the Controller and Keyboard profile of each of the 128 players, the single-player and multiplayer
// keyboard profiles, and the remembered controllers with the profile each uses.
//
// Profile and controller indices are stable for the life of the process: entries are only appended
// and never move, so the keys, names and GUIDs handed out by reference stay valid. Bindings and the
// per-player and per-controller profile choices change while other threads read them (the guest
// thread samples the pad, the UI edits bindings, the main thread adds profiles and controllers), so
// they are read under the store's lock and returned by value.
//
// Lock order of the input layer: the profile store's lock, then the input state's mutex, then the
// player table's mutex (a leaf). SDL may hold its joystick lock while it hands controller events to
// the event filter, which records them under the input state's mutex; so the input state takes SDL's
// lock before its mutex wherever it calls SDL's controller functions under it, and inputs are read
// (get_input_digital and the like) without the profile store's lock held. The input state's mouse
// mutex, the UI hooks' mutex and the default-mapping table's mutex are leaves. No lock of the input
// layer is held while a UI hook runs.
//
// Profile indices out of range throw std::out_of_range, as do players outside 0..127 and controller
// indices out of range.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gameinput/controller_guid.hpp"
#include "gameinput/game_input.hpp"

namespace gameinput {

inline constexpr size_t binding_slot_count = 4;
inline constexpr int max_player_count = 128;

namespace profiles {

// An existing key returns its profile unchanged (name, device and custom flag stay).
int add_input_profile(const std::string& key, const std::string& name, InputDevice device, bool custom);
int get_input_profile_by_key(const std::string& key); // -1 when no profile has the key
const std::string& get_input_profile_key(int profile);
const std::string& get_input_profile_name(int profile);
InputDevice get_input_profile_device(int profile);
bool is_input_profile_custom(int profile);
int get_input_profile_count();
// The custom profiles of Controller or Keyboard in creation order; empty for any other device.
std::vector<int> get_indices_for_custom_profiles(InputDevice device);

// A slot above 3 reads as the empty binding; an action above 43 throws std::out_of_range.
InputField get_input_binding(int profile, GameInput input, size_t slot);
// Refuses an invalid field with std::invalid_argument "Invalid input combination" (nothing stored),
// then an action above 43 with std::out_of_range; a slot above 3 is ignored.
void set_input_binding(int profile, GameInput input, size_t slot, const InputField& field);
void clear_input_binding(int profile, GameInput input);
// Slot i takes the device's i-th default binding while there is one; the other slots are emptied.
void reset_input_binding(int profile, InputDevice device, GameInput input);
// Every action from the device's defaults; a multiplayer keyboard profile of an assigned player
// (reset as Keyboard) has no defaults and is emptied instead.
void reset_profile_bindings(int profile, InputDevice device);

// Any device other than Controller and Keyboard: the setter ignores it, the getter answers -1.
void set_input_profile_for_player(int player, int profile, InputDevice device);
int get_input_profile_for_player(int player, InputDevice device);
int get_sp_controller_profile_index(); // -1 before the single-player profiles exist
int get_sp_keyboard_profile_index();
// Creates "keyboard_sp" then "controller_sp" (or finds them) and makes them player 0's profiles.
void initialize_input_bindings();

std::string get_mp_keyboard_profile_key(int player);  // "keyboard_mp_player_<N>"
std::string get_mp_keyboard_profile_name(int player); // "Keyboard (Player <N + 1>)"
// The multiplayer keyboard profile of player N; a new one starts with no bindings at all.
int get_or_create_mp_keyboard_profile_index(int player);

// Hands every chord of the profiles in use (menu actions while a UI context has the input, game
// actions otherwise, the menu toggle always; disabled actions never) to the chord state, so that a
// held chord takes its keys and buttons from the smaller bindings on them. Runs before every pad
// sample and after every input event.
void claim_active_chords();
// One player's pad sample, the union of the player's Controller and Keyboard profiles: the console
// pad's button word and the stick, x to the right and y upwards, each within -1..1 (the controller
// profile's part after the dead zone). All zero while a UI context has the input; in single-player
// mode the single-player profiles answer for every player. Always true.
bool get_n64_input(int player, uint16_t* buttons, float* x, float* y);

// Remembers which profile a controller uses. A known hash keeps its stored GUID (serial included)
// and takes the new profile; returns the controller index.
int add_controller(const ControllerGUID& guid, int profile);
int get_controller_by_guid(const ControllerGUID& guid); // -1 when the hash is not remembered
size_t get_controller_count();
const ControllerGUID& get_controller_guid(int controller);
int get_controller_profile_index(int controller);
// -1 for a null controller, one without identity, or one never remembered.
int get_controller_profile_index_from_sdl_controller(SDL_GameController* controller);

} // namespace profiles

void clear_mapping(int profile, GameInput input);       // as profiles::clear_input_binding
void clear_all_mappings(int profile);                   // empties actions 4..43; the stick directions stay
void assign_all_mappings(int profile, InputDevice device); // every action as profiles::reset_input_binding

} // namespace gameinput
