#pragma once

// Events: named broadcasts of the base game and of mods, by global index (the base game's events
// first, then each code mod's block). Guest code triggers one with recomp_trigger_event (declared in
// recomp.h); every callback registered for it runs in the mods' load order, each from the
// registers the trigger had. The table is filled while mods load, on the game-start thread, and
// only read while the game runs, so it has no lock.

#include "recomp/mod_context.hpp"
#include "recomp/mods/function_handle.hpp"

#include <cstddef>
#include <cstdint>

namespace recomp::mods {

struct EventCallback {
    size_t mod_index; // opened-mod index: only its load-order position matters
    FunctionHandle callback;
};

// Resizes the table: new events have no callbacks, events beyond the count are dropped.
void setup_events(size_t num_events);
// The index must be below the count given to setup_events.
void register_event_callback(size_t event_index, size_t mod_index, FunctionHandle callback);
// Orders every event's callbacks by their mods' load-order positions, lowest first.
void finish_event_setup(const ModContext& context);
// Leaves no events at all: every trigger is then out of range.
void reset_events();

} // namespace recomp::mods
