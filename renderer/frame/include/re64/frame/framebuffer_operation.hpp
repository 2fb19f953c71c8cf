#pragma once

// One queued framebuffer operation, recorded on the render side: drawing CPU-written pixels into a
// framebuffer's render target, copying a framebuffer tile into a tile copy, or reinterpreting a
// tile copy's texels in another format. Only the block that matches type is meaningful.

#include "re64/gpu/framebuffer_tile.hpp"

#include <array>
#include <cstdint>

namespace RE64 {

struct FramebufferOperation {
    enum class Type : uint32_t {
        None = 0,
        WriteChanges = 1,
        CreateTileCopy = 2,
        ReinterpretTile = 3,
    };

    Type type = Type::None;

    struct {
        uint32_t address = 0;
        uint64_t id = 0; // of the change in the change pool
    } writeChanges;

    struct {
        uint32_t address = 0; // equals tile.address
        uint64_t id = 0;
        FramebufferTile tile;
    } createTileCopy;

    struct {
        uint64_t srcId = 0;
        uint8_t srcSiz = 0;
        uint8_t srcFmt = 0;
        uint64_t dstId = 0;
        uint8_t dstSiz = 0;
        uint8_t dstFmt = 0;
        // Whether the tile sampling the result scales its upper-left coordinate, per axis.
        bool ulScaleS = false;
        bool ulScaleT = false;
        std::array<uint32_t, 2> texelShift{};
        std::array<uint32_t, 2> texelMask{};
        uint64_t tlutHash = 0; // 0: no palette
        uint32_t tlutFormat = 0; // the palette's entries: 0 RGBA 5-5-5-1, 1 IA 8-8
        // The tile's palette number: a 4-bit index reads entries 16 x palette onward.
        uint8_t palette = 0;
    } reinterpretTile;
};

} // namespace RE64
