#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace recomp {

// The start sequence holds this lock while it checks the game status and records the requested game.
extern std::mutex current_game_mutex;
extern std::optional<std::u8string> current_game; // guarded by current_game_mutex
extern std::string current_game_mode_id;           // guarded by current_game_mutex

} // namespace recomp
