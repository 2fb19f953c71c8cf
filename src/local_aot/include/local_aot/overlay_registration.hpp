#pragma once

// Hands the accepted game module's code to the runtime core, once per accepted module, before the
// runtime core initialises its overlays and before the first guest thread starts.

#include "game_profile/game_profile.hpp"

#include <span>

namespace dwg::local_aot {

// In this order: takes the accepted module's table (std::logic_error "Local game module has not
// been prepared" when there is none); runs the profile's module-registered hook with `forwarders`
// (the profile's host-called forwarders from its family linked into this program), the tribal
// classifier, the prompt font printer and the camera query; registers the module's section table
// and overlay index table with the runtime core. An exception from the hook leaves before anything
// is registered.
void register_loaded_overlays(const profile::GameProfile& profile, std::span<const profile::GuestForwarder> forwarders);

} // namespace dwg::local_aot
