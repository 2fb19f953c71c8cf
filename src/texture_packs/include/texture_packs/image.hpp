#pragma once

// The RGBA8 image that every texture routine of the enhanced packs passes around, and the filters
// that reconstruct a texture at a larger size. Every function is pure: it reads its input, allocates
// its result and keeps no state, so the pack writer runs them on many textures at once.
//
// A valid image has a width and a height of 1 to 4096 and exactly width x height x 4 pixel bytes.
// Each function throws std::runtime_error before building anything when its input is not valid
// ("Invalid reconstruction image dimensions/payload") or an argument is out of range; the input is
// never modified.

#include <cstdint>
#include <vector>

namespace dwg::textures {

struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    // Rows top to bottom, pixels left to right, four bytes a pixel: R, G, B, A.
    std::vector<uint8_t> pixels;

    bool operator==(const Image&) const = default;
};

// Upscales by an integer scale (1 to 16; the larger side may not pass 4096 / scale) with a monotone
// cubic kernel, separably, all four channels alike. Throws "Invalid reconstruction scale".
Image reconstruct(const Image& image, uint32_t scale);

// Removes fine luma noise at native resolution while keeping edges. Pixels within two of the border,
// and images with a side of 4 or less, are left as they are.
Image clean_grain(const Image& image);

// Sharpens luma at native resolution, never beyond the range of each pixel's 3 x 3 neighbourhood.
// Same border rule as clean_grain.
Image restore_detail(const Image& image);

// Smooths luma along edges of an image upscaled by `texel_scale` (1 to 16, dividing both sides), which
// removes the staircase the upscale leaves on diagonals. Throws "Invalid surface filter texel scale".
Image filter_surface(const Image& image, uint32_t texel_scale);

} // namespace dwg::textures
