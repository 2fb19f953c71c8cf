#pragma once

// Reads of whole profiles for the per-event and per-sample loops, which would otherwise take the
// store's lock once per binding slot.

#include <array>

#include "profile_store.hpp"

namespace gameinput::detail {

// Runs `use` on the profile's bindings under the store's shared lock and returns true; false (and
// `use` is not run) for a negative or unknown profile. `use` only copies: it must not lock anything
// or call out of the input layer.
template <class Use>
bool with_profile_mappings(int profile, Use&& use) {
    ProfileStore& store = profile_store();
    std::shared_lock lock(store.mutex);
    if (profile < 0 || static_cast<size_t>(profile) >= store.profiles.size()) {
        return false;
    }
    use(static_cast<const ProfileMappings&>(store.profiles[static_cast<size_t>(profile)].mappings));
    return true;
}

// The player's Controller and Keyboard profiles (in that order); the caller keeps the player in 0..127.
inline std::array<int, 2> player_profile_pair(int player) {
    ProfileStore& store = profile_store();
    std::shared_lock lock(store.mutex);
    return store.player_profiles[static_cast<size_t>(player)];
}

} // namespace gameinput::detail
