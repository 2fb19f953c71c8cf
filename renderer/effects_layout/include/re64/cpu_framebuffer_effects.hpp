#pragma once

// The packet in which the host describes what the game's CPU does to a finished picture: per native
// pixel a start value (a literal RGBA16 colour, or another pixel with its chain of rain operations),
// a tint and an addition; the rain operations; and, for kind 2, a cursor span of four layers of
// additions. Words are unsigned 32-bit in host order.
//
// Layout of N words, with P = width x height and R rain operations:
//   0 magic, 1 kind (1 or 2), 2 width, 3 height, 4 pixel-operation count (= P), 5 R,
//   P pixel records of five words from word 6 (chain head, source, tint, red/green maps,
//   blue map and flags), R rain records of two words (operation, next) from word 6 + 5P,
//   then for kind 2 the cursor span at S = 6 + 5P + 2R: magic, length L (N = S + L),
//   displacement x and y, four layers of (origin x, origin y, extent width, extent height, data
//   offset), and each non-empty layer's data (two words per pixel) packed in layer order.
//
// validate walks the packet once, allocates nothing and throws std::invalid_argument naming the
// first broken rule. Every position is computed in 64 bits, so no count in the header can wrap an
// index back into the packet.

#include <cstdint>

namespace RE64 {

struct CpuFramebufferEffects {
    static constexpr uint32_t Magic = 0x43464531u;
    static constexpr uint32_t SpanMagic = 0x43525331u;
    static constexpr uint32_t KindPixels = 1;
    static constexpr uint32_t KindCursor = 2;
    static constexpr uint64_t HeaderWords = 6;
    static constexpr uint64_t PixelWords = 5;
    static constexpr uint64_t RainWords = 2;
    static constexpr uint64_t SpanHeaderWords = 24;
    static constexpr uint32_t LayerCount = 4;
    static constexpr uint64_t MaxPixels = 0x400000;
    static constexpr uint32_t NoChain = 0xFFFFFFFFu;
    static constexpr uint32_t LiteralSource = 0x80000000u;
    static constexpr uint32_t AdditionBit = 1u << 16;
    static constexpr int32_t MaxDisplacement = 65535;

    // Header word positions.
    static constexpr uint64_t KindWord = 1;
    static constexpr uint64_t WidthWord = 2;
    static constexpr uint64_t HeightWord = 3;
    static constexpr uint64_t PixelCountWord = 4;
    static constexpr uint64_t RainCountWord = 5;

    // Returns when the packet is acceptable or count is 0.
    static void validate(const uint32_t* words, uint64_t count);
    // The replay's packet (CpuFramebufferReplay): its own parts, then validate over the base packet.
    static void validateReplay(const uint32_t* words, uint64_t count);

    // A pixel record changes its pixel: it has a rain chain, a tint or an addition.
    static bool pixelActive(const uint32_t* record) {
        return record[0] != NoChain || (record[2] & AdditionBit) != 0 || (record[4] & AdditionBit) != 0;
    }
};

} // namespace RE64
