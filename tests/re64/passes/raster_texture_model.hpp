#pragma once

// A CPU evaluator of the RDP's texture addressing and filters for the raster tests: the tile's
// shift and upper-left corner, clamp, mirror and mask on each axis, the tile copy's texel shift
// and mask, and the point, bilinear and three-point filters. Written from the console's published
// rules, sharing nothing with the shaders; raw TMEM is decoded by the texel-format twin, which the
// texel-format tests check against bytes worked by hand.

#include "raster_model.hpp"

#include "re64/passes/texel_formats.hpp"

#include <cstdint>
#include <vector>

namespace raster_model {

struct Texture {
    int width = 1;
    int height = 1;
    std::vector<Rgba> texels; // row by row
};

// One axis of a tile, with the sampled texture's scale over the native texture.
struct TileAxis {
    double shift = 1.0; // the shift's scale: 1 / 2^n, or 2^(16 - n) for shifts 11..15
    int upperLeft = 0;  // 10.2 fixed point
    int lowerRight = 0; // 10.2 fixed point
    int mask = 0;       // mask bits (0 none)
    bool mirror = false;
    bool clamp = false;
    double scale = 1.0;      // tcScale
    double cornerScale = 1.0; // ulScale
    int texelShift = 0;
    uint32_t texelMask = 0xFFFFFFFFu;
};

enum class Filter { Point, Bilinear, ThreePoint };

// The texel a tile gives at texture coordinate (u, v).
Rgba sampleTile(const Texture& texture, const TileAxis& s, const TileAxis& t, double u, double v, Filter filter);

// Raw TMEM read by a tile's format: no edges, the addresses wrap in TMEM.
struct TmemTexture {
    std::vector<uint8_t> bytes;
    RE64::TexelFormats::TMEMTile tile;
    uint32_t tlutMode = 0; // other-mode high bits 14-15, shifted down
};
Rgba sampleTile(const TmemTexture& texture, const TileAxis& s, const TileAxis& t, double u, double v, Filter filter);

// The integer texel column (or row) the axis reads for the sampled-texture coordinate i.
int addressTexel(const TileAxis& axis, int i);

} // namespace raster_model
