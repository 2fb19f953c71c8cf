#pragma once

// A framebuffer area read back as a texture: which framebuffer, in which layout, which pixels, and
// how the load that read it addressed its rows. Tiles key the tile-copy tables, so equality covers
// every field and the hash agrees with it.

#include <cstddef>
#include <cstdint>

namespace RE64 {

struct FramebufferTile {
    uint32_t address = 0; // the framebuffer's RDRAM start
    uint8_t siz = 0;
    uint8_t fmt = 0; // 5 marks a depth image
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t right = 0;  // exclusive
    uint32_t bottom = 0; // exclusive
    uint32_t lineWidth = 0; // texels per row as the load addressed them
    uint32_t ditherPattern = 0;

    bool isEmpty() const { return top >= bottom || left >= right; }
    bool operator==(const FramebufferTile&) const = default;
};

struct FramebufferTileHash {
    size_t operator()(const FramebufferTile& tile) const;
};

} // namespace RE64
