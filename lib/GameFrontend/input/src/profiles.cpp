#include "gameinput/profiles.hpp"

#include <mutex>
#include <stdexcept>

#include "profile_store.hpp"

namespace gameinput {

using detail::profile_at;
using detail::profile_store;
using detail::ProfileStore;

namespace {

using SharedLock = std::shared_lock<std::shared_mutex>;
using UniqueLock = std::unique_lock<std::shared_mutex>;

// Index of a device in a player's pair of profiles; -1 for any other device.
int device_slot(InputDevice device) {
    return device == InputDevice::Controller ? 0 : device == InputDevice::Keyboard ? 1 : -1;
}

std::array<int, 2>& player_profiles(ProfileStore& store, int player) {
    if (player < 0 || player >= max_player_count) {
        throw std::out_of_range("player " + std::to_string(player) + " is outside 0..127");
    }
    return store.player_profiles[static_cast<size_t>(player)];
}

} // namespace

namespace profiles {

int add_input_profile(const std::string& key, const std::string& name, InputDevice device, bool custom) {
    ProfileStore& store = profile_store();
    UniqueLock lock(store.mutex);
    return detail::add_profile(store, key, name, device, custom);
}

int get_input_profile_by_key(const std::string& key) {
    ProfileStore& store = profile_store();
    SharedLock lock(store.mutex);
    return detail::find_profile(store, key);
}

const std::string& get_input_profile_key(int profile) {
    ProfileStore& store = profile_store();
    SharedLock lock(store.mutex);
    return profile_at(store, profile).key;
}

const std::string& get_input_profile_name(int profile) {
    ProfileStore& store = profile_store();
    SharedLock lock(store.mutex);
    return profile_at(store, profile).name;
}

InputDevice get_input_profile_device(int profile) {
    ProfileStore& store = profile_store();
    SharedLock lock(store.mutex);
    return profile_at(store, profile).device;
}

bool is_input_profile_custom(int profile) {
    ProfileStore& store = profile_store();
    SharedLock lock(store.mutex);
    return profile_at(store, profile).custom;
}

int get_input_profile_count() {
    ProfileStore& store = profile_store();
    SharedLock lock(store.mutex);
    return static_cast<int>(store.profiles.size());
}

std::vector<int> get_indices_for_custom_profiles(InputDevice device) {
    ProfileStore& store = profile_store();
    SharedLock lock(store.mutex);
    switch (device) {
    case InputDevice::Controller:
        return store.custom_controller_profiles;
    case InputDevice::Keyboard:
        return store.custom_keyboard_profiles;
    default:
        return {};
    }
}

InputField get_input_binding(int profile, GameInput input, size_t slot) {
    ProfileStore& store = profile_store();
    SharedLock lock(store.mutex);
    const auto& slots = profile_at(store, profile).mappings.at(static_cast<size_t>(input));
    return slot < slots.size() ? slots[slot] : InputField{};
}

void set_input_binding(int profile, GameInput input, size_t slot, const InputField& field) {
    ProfileStore& store = profile_store();
    UniqueLock lock(store.mutex);
    detail::store_binding(store, profile, input, slot, field);
}

void clear_input_binding(int profile, GameInput input) {
    ProfileStore& store = profile_store();
    UniqueLock lock(store.mutex);
    for (size_t slot = 0; slot < binding_slot_count; ++slot) {
        detail::store_binding(store, profile, input, slot, InputField{});
    }
}

void reset_input_binding(int profile, InputDevice device, GameInput input) {
    ProfileStore& store = profile_store();
    UniqueLock lock(store.mutex);
    detail::reset_binding(store, profile, device, input);
}

void reset_profile_bindings(int profile, InputDevice device) {
    ProfileStore& store = profile_store();
    UniqueLock lock(store.mutex);
    detail::reset_bindings(store, profile, device);
}

void set_input_profile_for_player(int player, int profile, InputDevice device) {
    const int slot = device_slot(device);
    if (slot < 0) {
        return;
    }
    ProfileStore& store = profile_store();
    UniqueLock lock(store.mutex);
    player_profiles(store, player)[static_cast<size_t>(slot)] = profile;
}

int get_input_profile_for_player(int player, InputDevice device) {
    const int slot = device_slot(device);
    if (slot < 0) {
        return -1;
    }
    ProfileStore& store = profile_store();
    SharedLock lock(store.mutex);
    return player_profiles(store, player)[static_cast<size_t>(slot)];
}

int get_sp_controller_profile_index() {
    ProfileStore& store = profile_store();
    SharedLock lock(store.mutex);
    return store.controller_sp_profile;
}

int get_sp_keyboard_profile_index() {
    ProfileStore& store = profile_store();
    SharedLock lock(store.mutex);
    return store.keyboard_sp_profile;
}

void initialize_input_bindings() {
    ProfileStore& store = profile_store();
    UniqueLock lock(store.mutex);
    store.keyboard_sp_profile = detail::add_profile(store, "keyboard_sp", "Keyboard (SP)", InputDevice::Keyboard, false);
    store.controller_sp_profile =
        detail::add_profile(store, "controller_sp", "Controller (SP)", InputDevice::Controller, false);
    store.player_profiles[0] = {store.controller_sp_profile, store.keyboard_sp_profile};
}

std::string get_mp_keyboard_profile_key(int player) {
    return "keyboard_mp_player_" + std::to_string(player);
}

std::string get_mp_keyboard_profile_name(int player) {
    return "Keyboard (Player " + std::to_string(player + 1) + ")";
}

int get_or_create_mp_keyboard_profile_index(int player) {
    ProfileStore& store = profile_store();
    UniqueLock lock(store.mutex);
    const std::string key = get_mp_keyboard_profile_key(player);
    const int existing = detail::find_profile(store, key);
    if (existing >= 0) {
        return existing;
    }
    // A new profile holds no bindings, so it needs no clearing.
    return detail::add_profile(store, key, get_mp_keyboard_profile_name(player), InputDevice::Keyboard, false);
}

} // namespace profiles

void clear_mapping(int profile, GameInput input) {
    profiles::clear_input_binding(profile, input);
}

void clear_all_mappings(int profile) {
    ProfileStore& store = profile_store();
    UniqueLock lock(store.mutex);
    for (size_t input = static_cast<size_t>(GameInput::A); input < game_input_count; ++input) {
        profile_at(store, profile).mappings[input] = {};
    }
}

void assign_all_mappings(int profile, InputDevice device) {
    ProfileStore& store = profile_store();
    UniqueLock lock(store.mutex);
    for (size_t input = 0; input < game_input_count; ++input) {
        detail::reset_binding(store, profile, device, static_cast<GameInput>(input));
    }
}

} // namespace gameinput
