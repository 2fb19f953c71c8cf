#pragma once

// The profile store's records and the operations that run with its lock held, shared by the public
// profile, controller and binding operations.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "gameinput/controller_guid.hpp"
#include "gameinput/game_input.hpp"
#include "gameinput/profiles.hpp"

namespace gameinput::detail {

using ProfileMappings = std::array<std::array<InputField, binding_slot_count>, game_input_count>;

struct InputProfile {
    InputProfile(std::string key_, std::string name_, InputDevice device_, bool custom_)
        : key(std::move(key_)), name(std::move(name_)), device(device_), custom(custom_) {}

    const std::string key; // unique; the profile's name in the controls file
    const std::string name;
    const InputDevice device;
    const bool custom;      // made by the user
    ProfileMappings mappings{}; // guarded by ProfileStore::mutex
};

struct RememberedController {
    const ControllerGUID guid;
    int profile; // guarded by ProfileStore::mutex
};

struct ProfileStore {
    // First in the input layer's lock order (then the input state's mutex, then the player table).
    std::shared_mutex mutex;
    // Every field below is guarded by mutex. The deques only grow at the back, which never moves an
    // element, so the const members of their elements may be read through a reference taken under
    // the lock after it is released.
    std::deque<InputProfile> profiles;
    std::unordered_map<std::string, int> key_index;
    std::vector<int> custom_controller_profiles; // creation order
    std::vector<int> custom_keyboard_profiles;
    // Per player: the Controller profile, then the Keyboard profile; negative for none.
    std::array<std::array<int, 2>, max_player_count> player_profiles{};
    int controller_sp_profile = -1;
    int keyboard_sp_profile = -1;
    std::deque<RememberedController> controllers;
    std::unordered_map<uint64_t, int> controller_index; // GUID hash -> index in controllers
    // Controllers seen in single-player mode without a remembered profile, by GUID hash.
    std::unordered_map<uint64_t, ControllerGUID> deferred_controllers;
    std::optional<int32_t> binding_schema; // the revision of the defaults the bindings follow
};

ProfileStore& profile_store();

// Forgets every profile, remembered and deferred controller, player choice and binding schema, as a
// new process starts. For tests, between cases of one process: any reference into the store dies.
void reset_profile_store_for_testing();

// The caller holds profile_store().mutex: shared for the lookups, exclusive for the changes.
InputProfile& profile_at(ProfileStore& store, int profile); // std::out_of_range when unknown
int find_profile(const ProfileStore& store, const std::string& key);
int add_profile(ProfileStore& store, const std::string& key, const std::string& name, InputDevice device, bool custom);
void store_binding(ProfileStore& store, int profile, GameInput input, size_t slot, const InputField& field);
void reset_binding(ProfileStore& store, int profile, InputDevice device, GameInput input);
void reset_bindings(ProfileStore& store, int profile, InputDevice device);
int remember_controller(ProfileStore& store, const ControllerGUID& guid, int profile);
int controller_profile(ProfileStore& store, const ControllerGUID& guid);
// The controller's own profile (keyed by its GUID text), made with the controller defaults if missing.
int controller_profile_for(ProfileStore& store, const ControllerGUID& guid);
// Gives every deferred controller its profile and remembers it, then forgets the deferred entries.
void purge_deferred_controllers(ProfileStore& store);

} // namespace gameinput::detail
