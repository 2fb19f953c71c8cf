#pragma once

// The pending draw call that the frame state fills with geometry and closes into the current
// framebuffer pair. Only the members the RSP and RDP state, the pairs and the draw-status inspector
// use are declared so far.

#include "re64/draw_extended_flags.hpp"
#include "re64/draw_status.hpp"
#include "re64/fixed_rect.hpp"

#include <cstdint>

namespace RE64 {

struct DrawCall {
    struct OtherMode {
        uint32_t L = 0;
        uint32_t H = 0;
    };

    // What the call drew and the scissor it drew under, in quarter pixels.
    FixedRect rect;
    FixedRect scissorRect;
    OtherMode otherMode;
    // Texture-rectangle steps in s5.10 texels per pixel (1024 = one texel per pixel).
    int16_t rectDsdx = 0;
    int16_t rectDtdy = 0;
    DrawExtendedFlags extendedFlags;
    // Rectangle aspect handed to the GPU passes: 1 or 3, else 0.
    uint8_t rectAspect = 0;

    // The inspector's name of an attribute; "Unknown" for the values without a name of their own.
    static const char* attributeName(DrawAttribute attribute);

    // Whether a texture rectangle maps texels to pixels one to one (either direction on each axis),
    // counting the draw scale: the step is then 4 x the scale, or 1024 without one.
    bool identityRectScale() const;
};

} // namespace RE64
