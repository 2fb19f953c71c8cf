#pragma once

// TMEM images and the texel decoder of the ROM walks.

#include <array>
#include <cstdint>

#include "re64/load_tile.hpp"
#include "texture_packs/image.hpp"

namespace dwg::textures {

using TmemImage = std::array<uint8_t, 4096>;

// The console's image format (fmt) and texel size (siz) codes of the banks' format codes 0 to 6:
// RGBA32, RGBA16, I8, I4, IA16, IA8, IA4.
inline constexpr uint8_t formats[7] = {0, 0, 4, 4, 3, 3, 3};
inline constexpr uint8_t sizes[7] = {3, 2, 1, 0, 2, 1, 0};

// The width x height tile at `tile`'s address and pitch, decoded to RGBA8 as the console samples it
// (odd rows with their words swapped, RGBA32 split between the two halves).
Image decode_tmem(const TmemImage& tmem, const RE64::LoadTile& tile, uint32_t width, uint32_t height);

} // namespace dwg::textures
