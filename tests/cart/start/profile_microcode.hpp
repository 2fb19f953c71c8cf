#pragma once

// A game profile's graphics microcode builds as rows of the renderer's microcode database, for
// tests that walk a game's tasks with the profile's microcode identified (RE64::withMicrocodeRows).

#include "game_profile/game_profile.hpp"
#include "re64/gbi_database.hpp"

#include <stdexcept>
#include <string>
#include <vector>

namespace cart_test {

// Throws std::runtime_error for a row whose family the renderer has no command table for.
inline std::vector<RE64::MicrocodeRow> microcode_rows(const dwg::profile::GameProfile& profile) {
    std::vector<RE64::MicrocodeRow> rows;
    for (const dwg::profile::GraphicsMicrocode& build : profile.graphics_microcode) {
        const std::optional<uint32_t> family = RE64::gbiFamilyNamed(build.family);
        if (!family) {
            throw std::runtime_error("Profile " + std::string(profile.id) + " names graphics microcode family \"" +
                                     std::string(build.family) + "\", which has no command table");
        }
        rows.push_back({std::string(build.name), *family, build.text_size, build.text_xxh3, build.data_size,
                        build.data_xxh3});
    }
    return rows;
}

} // namespace cart_test
