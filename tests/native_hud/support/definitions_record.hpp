#pragma once

// The native game definitions in the synthetic image generator's golden form (native_rom.py's
// golden()): one fact a line; actors, routes and chests only where something is set.

#include "native_hud/native_data.hpp"

#include <string>

namespace dwg::test {

std::string describe_definitions(const native_data::Definitions& definitions);

} // namespace dwg::test
