#include <mutex>
#include <stdexcept>

#include "gameinput/profiles.hpp"
#include "profile_store.hpp"

namespace gameinput::profiles {

using detail::profile_store;
using detail::ProfileStore;

namespace {

detail::RememberedController& controller_at(ProfileStore& store, int controller) {
    if (controller < 0 || static_cast<size_t>(controller) >= store.controllers.size()) {
        throw std::out_of_range("remembered controller " + std::to_string(controller) + " does not exist");
    }
    return store.controllers[static_cast<size_t>(controller)];
}

} // namespace

int add_controller(const ControllerGUID& guid, int profile) {
    ProfileStore& store = profile_store();
    std::unique_lock lock(store.mutex);
    return detail::remember_controller(store, guid, profile);
}

int get_controller_by_guid(const ControllerGUID& guid) {
    ProfileStore& store = profile_store();
    std::shared_lock lock(store.mutex);
    const auto found = store.controller_index.find(guid.hash);
    return found == store.controller_index.end() ? -1 : found->second;
}

size_t get_controller_count() {
    ProfileStore& store = profile_store();
    std::shared_lock lock(store.mutex);
    return store.controllers.size();
}

const ControllerGUID& get_controller_guid(int controller) {
    ProfileStore& store = profile_store();
    std::shared_lock lock(store.mutex);
    return controller_at(store, controller).guid;
}

int get_controller_profile_index(int controller) {
    ProfileStore& store = profile_store();
    std::shared_lock lock(store.mutex);
    return controller_at(store, controller).profile;
}

int get_controller_profile_index_from_sdl_controller(SDL_GameController* controller) {
    if (controller == nullptr) {
        return -1;
    }
    const ControllerGUID guid = get_guid_from_sdl_controller(controller);
    if (guid.hash == 0) {
        return -1;
    }
    ProfileStore& store = profile_store();
    std::shared_lock lock(store.mutex);
    return detail::controller_profile(store, guid);
}

} // namespace gameinput::profiles
