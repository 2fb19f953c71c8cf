#pragma once

#include "recomp/mods.hpp"

namespace recomp::mods {

// The mod system for recomp::mods::install_mod_system: a fresh ModRegistry (its saver running) with
// the registration of the configuration exports and of the hook getters.
ModSystem make_mod_system();

} // namespace recomp::mods
