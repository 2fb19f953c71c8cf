#include "game_profile/game_profile.hpp"

#include <stdexcept>
#include <string>

namespace dwg::profile {

std::span<const std::string_view> GameProfile::require_guest_functions() const {
    if (!guest_functions) {
        throw std::runtime_error("Game profile '" + std::string(id) +
                                 "' does not carry the game's guest function names; "
                                 "the function table and its forwarders cannot be generated from it");
    }
    return *guest_functions;
}

const GameProfile& find_profile(std::string_view id) {
    for (const GameProfile* profile : {&production_profile(), &test_profile()}) {
        if (profile->id == id) {
            return *profile;
        }
    }
    throw std::runtime_error("No game profile is named '" + std::string(id) + "'");
}

} // namespace dwg::profile
