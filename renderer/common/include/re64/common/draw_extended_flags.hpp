#pragma once

// The extended-flags word a draw call carries from the extended command set: forced upscaling and
// filtering overrides, and the draw scale with the point it scales about.

#include <cstdint>

namespace RE64 {

struct DrawExtendedFlags {
    // Draw scale in 1/256 (256 = 1.0); the scale applies only when bits 4..11 are not all clear.
    static constexpr uint32_t DrawScaleShift = 4;
    // Horizontal anchor in 1/1024 of the framebuffer width; 0x800 and above mean the centre.
    static constexpr uint32_t DrawScaleOriginShift = 13;
    // Vertical anchor: 0 top, 1 and 3 centre, 2 bottom.
    static constexpr uint32_t DrawScaleModeShift = 25;
    static constexpr uint32_t AnchorCentre = 0x800;

    uint32_t value = 0;

    constexpr DrawExtendedFlags() = default;
    constexpr explicit DrawExtendedFlags(uint32_t value_) : value(value_) {}

    constexpr bool upscale2D() const { return (value & 1u) != 0; }
    constexpr uint32_t trueBilerp() const { return (value >> 1) & 3u; }
    constexpr bool scaleLOD() const { return (value & 8u) != 0; }
    constexpr uint32_t drawScale() const { return (value >> DrawScaleShift) & 0x1FFu; }
    constexpr uint32_t drawScaleOrigin() const { return (value >> DrawScaleOriginShift) & 0xFFFu; }
    constexpr uint32_t drawScaleMode() const { return (value >> DrawScaleModeShift) & 3u; }
    // False for scales 0 and 256, which both mean 1.0.
    constexpr bool scalesDraws() const { return ((value >> DrawScaleShift) & 0xFFu) != 0; }

    static constexpr DrawExtendedFlags withDrawScale(uint32_t scale, uint32_t origin, uint32_t mode) {
        return DrawExtendedFlags(((scale & 0x1FFu) << DrawScaleShift) | ((origin & 0xFFFu) << DrawScaleOriginShift) |
                                 ((mode & 3u) << DrawScaleModeShift));
    }

    bool operator==(const DrawExtendedFlags&) const = default;
};

} // namespace RE64
