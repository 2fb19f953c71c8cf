#pragma once

// One tile a draw call samples, as draw-state loading found it: the RDP's tile descriptor, where its
// texels come from and the texture-coordinate bounds the call's vertices reach.

#include "re64/load_tile.hpp"

#include <cstdint>

namespace RE64 {

struct DrawCallTile {
    LoadTile tile;
    // The RDP's replacement hash of the tile (0 = none), or the tile-copy id for a framebuffer tile.
    uint64_t textureHash = 0;
    uint16_t width = 0; // sampled size in texels
    uint16_t height = 0;
    uint16_t lineWidth = 0; // the tile's line in texels
    // How the shaders read a tile copy: GPU tile flag bits 0-4 before the renderer inverts bit 0
    // and sets bits 1 and 2.
    uint8_t copyFlags = 0;
    uint32_t tlutMode = 0;
    // Texel coordinates before the tile's shift; empty until vertices widen them.
    int32_t minTexcoord[2] = {0x7FFFFFFF, 0x7FFFFFFF};
    int32_t maxTexcoord[2] = {INT32_MIN, INT32_MIN};
    bool syncTMEM = false;
    bool fromFramebuffer = false;
    uint16_t framebufferTile[2] = {};
    bool reinterpret = false;
    uint8_t framebufferSiz = 0;
    uint8_t framebufferFmt = 0;
    bool exceedsTMEM = false;
    bool valid = false;
    bool uiAlphaScope = false;
};

static_assert(sizeof(DrawCallTile) == 72);

} // namespace RE64
