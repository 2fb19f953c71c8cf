#pragma once

// A framebuffer tile read with another format or size than the framebuffer was written with is
// reinterpreted on the GPU into a tile copy of its own. The key says what one reinterpretation
// makes, so that the draws of a workload that sample the same thing share one operation.

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace RE64 {

struct ReinterpretTileKey {
    uint64_t hash = 0;     // the source tile copy
    uint64_t tlutHash = 0; // the palette's texture, 0 without one
    // tile format << 24 | tile size << 16 | framebuffer format << 8 | framebuffer size
    uint32_t formats = 0;
    std::array<bool, 2> ulScale{true, true};
    std::array<uint32_t, 2> texelShift{};
    std::array<uint32_t, 2> texelMask{0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t tlutMode = 0;

    bool operator==(const ReinterpretTileKey&) const = default;

    static uint32_t packFormats(uint8_t tileFmt, uint8_t tileSiz, uint8_t fbFmt, uint8_t fbSiz) {
        return uint32_t(tileFmt) << 24 | uint32_t(tileSiz) << 16 | uint32_t(fbFmt) << 8 | uint32_t(fbSiz);
    }
};

struct ReinterpretTileKeyHash {
    size_t operator()(const ReinterpretTileKey& key) const;
};

// Key to the tile copy that holds the reinterpreted texels.
using ReinterpretTileMap = std::unordered_map<ReinterpretTileKey, uint64_t, ReinterpretTileKeyHash>;

} // namespace RE64
