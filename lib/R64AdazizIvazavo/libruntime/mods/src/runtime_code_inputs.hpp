#pragma once

#include "recomp/mods/mod_code_handle.hpp"

#include <cstdint>

namespace recomp::mods {

// What every code handle takes from the runtime: its event trigger, function lookup, COP0 status,
// jump-table and break reporters and the game's section address table; `base_event_index` is the
// global index of the code's first event.
ModCodeHandleInputs runtime_code_inputs(uint32_t base_event_index);

} // namespace recomp::mods
