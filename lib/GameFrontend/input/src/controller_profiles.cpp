#include "gameinput/controller_profiles.hpp"

#include <mutex>

#include "gameinput/players.hpp"
#include "player_state.hpp"
#include "profile_store.hpp"

namespace gameinput {

using detail::ProfileStore;

namespace detail {

int controller_profile_for(ProfileStore& store, const ControllerGUID& guid) {
    const std::string key = profiles::get_string_from_controller_guid(guid);
    const int existing = find_profile(store, key);
    if (existing >= 0) {
        return existing;
    }
    const int created = add_profile(store, key, "Controller", InputDevice::Controller, false);
    reset_bindings(store, created, InputDevice::Controller);
    return created;
}

void purge_deferred_controllers(ProfileStore& store) {
    for (const auto& [hash, guid] : store.deferred_controllers) {
        remember_controller(store, guid, controller_profile_for(store, guid));
    }
    store.deferred_controllers.clear();
}

} // namespace detail

int get_or_create_controller_profile_index(const ControllerGUID& guid) {
    ProfileStore& store = detail::profile_store();
    std::unique_lock lock(store.mutex);
    return detail::controller_profile_for(store, guid);
}

void remember_connected_controller(const ControllerGUID& guid) {
    ProfileStore& store = detail::profile_store();
    // Held across the mode check, so a controller cannot be deferred after the deferred ones were
    // given their profiles.
    std::unique_lock lock(store.mutex);
    if (store.controller_index.contains(guid.hash)) {
        return;
    }
    if (players::is_single_player_mode()) {
        store.deferred_controllers.insert_or_assign(guid.hash, guid);
        return;
    }
    detail::remember_controller(store, guid, detail::controller_profile_for(store, guid));
}

void purge_deferred_controller_profiles() {
    ProfileStore& store = detail::profile_store();
    std::unique_lock lock(store.mutex);
    detail::purge_deferred_controllers(store);
}

size_t get_deferred_controller_count() {
    ProfileStore& store = detail::profile_store();
    std::shared_lock lock(store.mutex);
    return store.deferred_controllers.size();
}

} // namespace gameinput
