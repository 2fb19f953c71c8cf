#pragma once

// Profiles of connected controllers. Each controller has its own profile keyed by its GUID text,
// named "Controller" and filled from the controller defaults when first made. Controllers seen in
// single-player mode, where every controller counts for the one player, are deferred and get their
// profiles when single-player mode is left.

#include <cstddef>

#include "gameinput/controller_guid.hpp"

namespace gameinput {

// The profile keyed by the GUID's text, created with the controller defaults when missing.
int get_or_create_controller_profile_index(const ControllerGUID& guid);
// A newly connected controller: nothing when it is remembered already; in single-player mode it is
// deferred (replacing a deferred entry of the same hash); otherwise its profile is made and it is
// remembered with it.
void remember_connected_controller(const ControllerGUID& guid);
// Makes and remembers the profile of every deferred controller, then forgets them.
void purge_deferred_controller_profiles();
size_t get_deferred_controller_count();

} // namespace gameinput
