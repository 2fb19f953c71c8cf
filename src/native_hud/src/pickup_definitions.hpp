#pragma once

#include "native_hud/native_data.hpp"
#include "rom_readers.hpp"

namespace dwg::native_data {

// Fills the key models, the object-type pickups and the route, chest and event awards.
void pickup_definitions(rom::Bytes rom, Definitions& definitions);

} // namespace dwg::native_data
