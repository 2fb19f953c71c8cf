#pragma once

// What the filters share: the validity check, integer luma, the clamped luma delta and rounding.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "texture_packs/image.hpp"

namespace dwg::textures {

// Throws "Invalid reconstruction image dimensions/payload" unless both sides are 1 to 4096 and the
// pixel vector holds exactly width x height x 4 bytes.
void require_valid(const Image& image);

inline uint8_t luma(const uint8_t* pixel) {
    return static_cast<uint8_t>((54u * pixel[0] + 183u * pixel[1] + 19u * pixel[2] + 128u) >> 8);
}

// One luma byte a pixel, row-major.
std::vector<uint8_t> luma_plane(const Image& image);

// Adds one luma delta to R, G and B, limited to +-limit and to what keeps every channel in 0..255.
inline void add_clamped_delta(uint8_t* pixel, int delta, int limit) {
    const int r = pixel[0], g = pixel[1], b = pixel[2];
    const int lower = std::max({-limit, -r, -g, -b});
    const int upper = std::min({limit, 255 - r, 255 - g, 255 - b});
    delta = delta < lower ? lower : std::min(delta, upper);
    pixel[0] = static_cast<uint8_t>(r + delta);
    pixel[1] = static_cast<uint8_t>(g + delta);
    pixel[2] = static_cast<uint8_t>(b + delta);
}

// Distance of (x, y) to the nearest border of a width x height image.
inline uint32_t border_distance(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    return std::min({x, y, width - 1 - x, height - 1 - y});
}

// Nearest integer, halves away from zero, as a byte; the callers' values lie in 0..255 by
// construction, the clamp only absorbs a last-bit excursion of float rounding.
inline uint8_t round_to_byte(float value) {
    return static_cast<uint8_t>(std::clamp(std::round(value), 0.0f, 255.0f));
}

} // namespace dwg::textures
