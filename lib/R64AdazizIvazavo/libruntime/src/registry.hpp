#pragma once

#include "recomp/game.hpp"

#include <vector>

namespace recomp {

// Every registered entry; the pointers stay valid for the life of the process.
std::vector<const GameEntry*> registered_games();

} // namespace recomp
