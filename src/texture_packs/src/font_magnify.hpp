#pragma once

// The first, 2x step of the glyph magnification, on its own for the tests of its rules.

#include "texture_packs/image.hpp"

namespace dwg::textures {

// The cell at twice its size: red and alpha each magnified by the pixel-art rules, red copied to
// green and blue. The cell must already be checked (1 to 16 texels a side, its exact byte count).
Image double_font_cell(const Image& cell);

} // namespace dwg::textures
