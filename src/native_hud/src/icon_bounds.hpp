#pragma once

#include "native_hud/native_data.hpp"
#include "rom_readers.hpp"

namespace dwg::native_data {

// The x/y extent of a front-end item's 3D model variant, from its compressed model in the ROM.
IconBounds icon_bounds(rom::Bytes rom, uint32_t item, uint32_t variant);

} // namespace dwg::native_data
