#pragma once

// The three refinement passes of material reconstruction, each over images nine times the input's
// size. They belong to the material unit; this header lets the tests check each pass on its own.

#include "texture_packs/image.hpp"

namespace dwg::textures::material_passes {

// Pass 1: E, the denoised upscale U smoothed along its coherent edges.
Image refine_edges(const Image& u);

// Pass 2, in place: S becomes T, S with E's boosted detail held to the 5 x 5 source texels around
// each pixel's own, faded in from 18 pixels off the border. The output must be at least 37 a side.
void boost_detail(Image& s, const Image& e, const Image& input);

// Pass 3: the output, T with its own detail boosted and the plain upscale U0's detail transferred,
// each channel held to the range of nine samples of T and moved by at most 12.
Image transfer_detail(const Image& t, const Image& u0);

} // namespace dwg::textures::material_passes
