#pragma once

// What the framebuffer operation tests share: a tile-copy operation over a 16-bit framebuffer and
// the description of a palette texture as the reinterpretation reads it.

#include "re64/frame/framebuffer_manager.hpp"

#include "rhi/render_interface.hpp"

#include <cstdint>

namespace re64_test {

inline RE64::FramebufferOperation tileCopyOp(uint64_t id, uint32_t address, uint32_t left, uint32_t top,
                                             uint32_t right, uint32_t bottom, uint32_t ditherPattern = 0) {
    RE64::FramebufferTile tile;
    tile.address = address;
    tile.siz = 2;
    tile.left = left;
    tile.top = top;
    tile.right = right;
    tile.bottom = bottom;
    tile.lineWidth = right - left;
    tile.ditherPattern = ditherPattern;
    return RE64::FramebufferManager::makeTileCopyTMEM(id, tile);
}

// A palette of `entries` 16-bit entries: a 1D unsigned texture.
inline rhi::RenderTextureDesc paletteDesc(uint32_t entries) {
    rhi::RenderTextureDesc desc;
    desc.dimension = rhi::RenderTextureDimension::TEXTURE_1D;
    desc.width = entries;
    desc.height = 1;
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.format = rhi::RenderFormat::R16_UINT;
    return desc;
}

} // namespace re64_test
