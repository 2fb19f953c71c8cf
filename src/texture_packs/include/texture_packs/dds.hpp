#pragma once

// Replacement textures as DirectDraw Surface files: 8-bit RGBA (DXGI 28) behind the "DX10" extension
// header, with the whole mip chain down to 1 x 1.

#include <cstdint>
#include <vector>

#include "texture_packs/image.hpp"

namespace dwg::textures {

// The file's bytes: the 148-byte header, level 0 (the image's own pixels), then each level halved
// (sides rounded down, at least 1) from the level before it by an exact area average. Throws
// "Invalid reconstruction image dimensions/payload" for an invalid image.
std::vector<uint8_t> make_dds(const Image& image);

} // namespace dwg::textures
