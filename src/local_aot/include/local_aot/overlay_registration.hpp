#pragma once

// Hands the accepted game module's code to the runtime core, once per accepted module, before the
// runtime core initialises its overlays and before the first guest thread starts.

#include "game_profile/game_profile.hpp"

namespace dwg::local_aot {

// In this order: takes the accepted module's table (std::logic_error "Local game module has not
// been prepared" when there is none); runs the profile's module-registered hook with the
// host-called forwarders linked into this program and the tribal classifier; registers the
// module's section table and overlay index table with the runtime core. An exception from the
// hook leaves before anything is registered. A program calling this links a forwarder family.
void register_loaded_overlays(const profile::GameProfile& profile);
// The same for the real game.
void register_loaded_overlays();

} // namespace dwg::local_aot
