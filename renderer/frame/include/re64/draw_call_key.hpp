#pragma once

// What the developer tools' draw-call presets match a draw call by: its combine and other-mode
// words, its geometry mode and the texture hashes of the tiles it samples from TMEM. Tiles copied
// from a framebuffer change every frame, so they add no hash. Plain data, compared member-wise.

#include "re64/draw_call.hpp"

#include <array>
#include <compare>
#include <cstdint>

namespace RE64 {

struct DrawData;

struct DrawCallKey {
    static constexpr uint32_t MaxTextures = 8;

    uint32_t ccL = 0; // the combine command's first word
    uint32_t ccH = 0; // and its second
    uint32_t omL = 0;
    uint32_t omH = 0;
    uint32_t geometryMode = 0;
    uint32_t textureCount = 0;
    // The first textureCount entries are live; the rest stay 0.
    std::array<uint64_t, MaxTextures> textureHashes{};

    auto operator<=>(const DrawCallKey&) const = default;

    // The call's tiles are read from the draw data's callTiles; tiles past the list add nothing.
    static DrawCallKey fromDrawCall(const DrawCall& call, const DrawData& drawData);
};

} // namespace RE64
