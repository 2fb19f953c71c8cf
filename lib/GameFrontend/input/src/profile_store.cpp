#include "profile_store.hpp"

#include <mutex>
#include <stdexcept>

#include "gameinput/players.hpp"

namespace gameinput::detail {

ProfileStore& profile_store() {
    static ProfileStore store;
    return store;
}

void reset_profile_store_for_testing() {
    ProfileStore& store = profile_store();
    std::unique_lock lock(store.mutex);
    store.profiles.clear();
    store.key_index.clear();
    store.custom_controller_profiles.clear();
    store.custom_keyboard_profiles.clear();
    store.player_profiles = {};
    store.controller_sp_profile = -1;
    store.keyboard_sp_profile = -1;
    store.controllers.clear();
    store.controller_index.clear();
    store.deferred_controllers.clear();
    store.binding_schema.reset();
}

InputProfile& profile_at(ProfileStore& store, int profile) {
    if (profile < 0 || static_cast<size_t>(profile) >= store.profiles.size()) {
        throw std::out_of_range("input profile " + std::to_string(profile) + " does not exist");
    }
    return store.profiles[static_cast<size_t>(profile)];
}

int find_profile(const ProfileStore& store, const std::string& key) {
    const auto found = store.key_index.find(key);
    return found == store.key_index.end() ? -1 : found->second;
}

int add_profile(ProfileStore& store, const std::string& key, const std::string& name, InputDevice device, bool custom) {
    const int existing = find_profile(store, key);
    if (existing >= 0) {
        return existing;
    }
    const int index = static_cast<int>(store.profiles.size());
    store.profiles.emplace_back(key, name, device, custom);
    store.key_index.emplace(key, index);
    if (custom && device == InputDevice::Controller) {
        store.custom_controller_profiles.push_back(index);
    } else if (custom && device == InputDevice::Keyboard) {
        store.custom_keyboard_profiles.push_back(index);
    }
    return index;
}

void store_binding(ProfileStore& store, int profile, GameInput input, size_t slot, const InputField& field) {
    if (!field.valid()) {
        throw std::invalid_argument("Invalid input combination");
    }
    auto& slots = profile_at(store, profile).mappings.at(static_cast<size_t>(input));
    if (slot < slots.size()) {
        slots[slot] = field;
    }
}

void reset_binding(ProfileStore& store, int profile, InputDevice device, GameInput input) {
    const std::vector<InputField>& defaults = get_default_mapping_for_input(device, input);
    for (size_t slot = 0; slot < binding_slot_count; ++slot) {
        store_binding(store, profile, input, slot, slot < defaults.size() ? defaults[slot] : InputField{});
    }
}

void reset_bindings(ProfileStore& store, int profile, InputDevice device) {
    InputProfile& target = profile_at(store, profile);
    if (device == InputDevice::Keyboard) {
        // A multiplayer keyboard profile has no defaults of its own.
        const uint64_t assigned = players::get_number_of_assigned_players();
        for (uint64_t player = 0; player < assigned && player < max_player_count; ++player) {
            if (find_profile(store, profiles::get_mp_keyboard_profile_key(static_cast<int>(player))) == profile) {
                target.mappings = {};
                return;
            }
        }
    }
    for (size_t input = 0; input < game_input_count; ++input) {
        reset_binding(store, profile, device, static_cast<GameInput>(input));
    }
}

int remember_controller(ProfileStore& store, const ControllerGUID& guid, int profile) {
    const auto found = store.controller_index.find(guid.hash);
    if (found != store.controller_index.end()) {
        store.controllers[static_cast<size_t>(found->second)].profile = profile;
        return found->second;
    }
    const int index = static_cast<int>(store.controllers.size());
    store.controllers.push_back(RememberedController{guid, profile});
    store.controller_index.emplace(guid.hash, index);
    return index;
}

int controller_profile(ProfileStore& store, const ControllerGUID& guid) {
    const auto found = store.controller_index.find(guid.hash);
    return found == store.controller_index.end() ? -1 : store.controllers[static_cast<size_t>(found->second)].profile;
}

} // namespace gameinput::detail
