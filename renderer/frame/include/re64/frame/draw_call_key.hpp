#pragma once

// What the developer tools' draw-call presets match a draw call by: the texture hashes of its tiles
// (slot i for the call's i-th tile), its combine and other-mode words and its geometry mode. A slot
// holds 0 when the call has fewer tiles, when the tile samples a framebuffer tile copy (whose id
// changes every frame) or when the tile's hash is 0. Plain data, compared member-wise; its hash is
// XXH3-64 over the 88-byte little-endian image below.

#include "re64/hle/draw_call.hpp"

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>

namespace RE64 {

struct DrawData;

struct DrawCallKey {
    static constexpr uint32_t HashSlots = 8;
    // The eight hashes (bytes 0-63), the five words (64-83) and four zero bytes.
    static constexpr size_t ImageSize = 88;
    using Image = std::array<uint8_t, ImageSize>;

    std::array<uint64_t, HashSlots> tmemHashes{};
    uint32_t combineL = 0; // the combine command's first word
    uint32_t combineH = 0; // and its second
    uint32_t otherModeL = 0;
    uint32_t otherModeH = 0;
    uint32_t geometryMode = 0;

    auto operator<=>(const DrawCallKey&) const = default;

    // The call's tiles are read from the draw data's callTiles: at most the first eight, and none past
    // the end of the list.
    static DrawCallKey fromDrawCall(const DrawCall& call, const DrawData& drawData);

    Image image() const;
    uint64_t hash() const;
};

} // namespace RE64
