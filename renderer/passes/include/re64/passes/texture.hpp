#pragma once

// One texture of the texture cache: a native texture made from a TMEM load, or a replacement from a
// texture pack. A native texture holds the load's TMEM bytes in `tmem` and, when decoded, its colours
// in `texture`; a replacement holds only `texture`, with its mip levels. A new texture has every
// field zero except `retiredEpoch`, which reads "not retired" until the cache retires it.

#include "re64/load_tile.hpp"

#include "rhi/render_interface.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace RE64 {

struct Texture {
    static constexpr uint64_t NotRetired = std::numeric_limits<uint64_t>::max();

    uint64_t creationFrame = 0;        // workload that loaded it
    uint64_t retiredEpoch = NotRetired; // read epoch at its retirement
    std::unique_ptr<rhi::RenderTexture> texture; // sampled colours; native textures only when decoded
    std::unique_ptr<rhi::RenderTexture> tmem;    // raw TMEM bytes (R8_UINT, 1D); native textures only
    rhi::RenderFormat format = rhi::RenderFormat::UNKNOWN;
    uint32_t width = 0;                // texels of mip level 0
    uint32_t height = 0;
    uint32_t tlut = 0;                 // TLUT mode of the load
    LoadTile loadTile;
    uint32_t mipmaps = 0;              // mip levels of `texture`
    uint64_t memorySize = 0;           // bytes counted against the cache's budgets
    std::vector<uint8_t> bytesTMEM;    // the load's 4096 TMEM bytes; empty for an empty texture
    // The load is decoded into `texture` on the GPU (a texture load, not a raw TMEM one), so shaders
    // may also decode the native colours from `tmem` themselves.
    bool decodeTMEM = false;
    bool opaque = false;               // every texel of the decoded load has full alpha
};

} // namespace RE64
