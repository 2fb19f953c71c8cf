#pragma once

// A game's graphics microcode builds as rows of the renderer's microcode database, and their
// registration in the database the renderer identifies tasks with.

#include "game_profile/game_profile.hpp"
#include "re64/gbi/gbi_database.hpp"

#include <vector>

namespace dwg::profile {

// Throws std::runtime_error for a row whose family the renderer has no command table for.
std::vector<RE64::MicrocodeRow> microcode_rows(const GameProfile& profile);

// Adds the profile's builds to RE64::productionGBIDatabase(); a build added before is skipped, so
// every game the program offers can be registered once. Call before the renderer starts (its
// microcode managers read the database from then on); throws like microcode_rows, or
// std::invalid_argument when a build collides with a known one, leaving the database as it was.
void register_graphics_microcode(const GameProfile& profile);

} // namespace dwg::profile
