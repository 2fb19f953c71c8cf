#pragma once

#include "recomp/mod_context.hpp"

#include <mutex>

namespace recomp::mods::detail {

// Guards every call into the registry. Taken after current_game_mutex, never before it.
extern std::mutex mod_context_mutex;

// The installed registry; the caller holds mod_context_mutex. Throws std::logic_error when none is
// installed.
ModContext& context_locked();

} // namespace recomp::mods::detail
