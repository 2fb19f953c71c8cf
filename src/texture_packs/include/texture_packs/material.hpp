#pragma once

// The replacement texture of the enhanced pack: one game texture reconstructed at nine times its
// width and height, edges smoothed along their direction, surfaces keeping their grain, colours held
// to the range of the nearby source texels.

#include "texture_packs/image.hpp"

namespace dwg::textures {

// Takes a valid image of at most 455 pixels a side and returns one of nine times its size, whose
// alpha is the input's alpha upscaled by reconstruct at scale 9. Throws std::runtime_error on bad
// input ("Invalid reconstruction image dimensions/payload", "Invalid reconstruction scale").
Image reconstruct_material(const Image& image);

} // namespace dwg::textures
