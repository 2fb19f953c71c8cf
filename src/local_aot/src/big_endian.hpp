#pragma once

// The console's images hold big-endian words; the recipe reader and the recipe builder both read them.

#include <cstdint>

namespace dwg::local_aot {

inline std::uint32_t read_be32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

} // namespace dwg::local_aot
