#pragma once

// The pending draw call that the frame state fills with geometry and closes into the current
// framebuffer pair. One call is reused: closing it resets its counts and ranges only, so attributes
// loaded once stay valid until they are marked changed again.

#include "re64/common/draw_extended_flags.hpp"
#include "re64/hle/draw_status.hpp"
#include "re64/common/fixed_rect.hpp"
#include "re64/hle/interop_draw.hpp"

#include <array>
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
    // A flipped texture rectangle: s runs down the rectangle and t across.
    bool rectFlip = false;
    DrawExtendedFlags extendedFlags;
    // Rectangle aspect handed to the GPU passes: 1 or 3, else 0.
    uint8_t rectAspect = 0;

    // Vertex Z-test markers carried by a call.
    enum class TestZ : uint8_t { None = 0, Begin = 1, End = 2 };
    static constexpr uint16_t NoMinWorldIndex = 0xFFFF;
    // Origins of the rectangle and scissor when they have none (quarter pixels).
    static constexpr uint16_t NoOrigin = 0x800;

    struct Combine {
        uint32_t L = 0; // the command's second word
        uint32_t H = 0; // the command's first word
    };
    struct LoadOperationRange {
        uint32_t first = 0;
        uint32_t count = 0;
    };

    uint32_t uid = 0; // the owner's; only reset here
    uint32_t callIndex = 0;
    uint16_t minWorldIndex = NoMinWorldIndex;
    uint16_t maxWorldIndex = 0;
    uint32_t triangleCount = 0; // 0 = no open call
    uint32_t triangleExtra = 0; // the owner's; only reset here
    // Kept by the RSP triangle path: RSP triangles present, every vertex fit for modern lighting,
    // the game microcode's vertex flag.
    uint8_t rspTriangles = 0;
    uint8_t modernLightingEligible = 0;
    uint8_t vertexFlag = 0;
    std::array<int16_t, 2> rectScale{};
    std::array<uint16_t, 2> rectOrigins{NoOrigin, NoOrigin};
    std::array<uint16_t, 2> scissorOrigins{NoOrigin, NoOrigin};
    Combine colorCombiner;
    // Colours, LOD, depth, chroma key and YUV conversion as the shaders read them; a reset keeps
    // the key and the conversion.
    interop::RDPParams rdpParams;
    uint32_t fillColor = 0;
    // The call's first tile in the workload's tile lists.
    uint32_t tileIndex = 0;
    uint32_t tileCount = 0;
    LoadOperationRange loadOperations;
    uint8_t scissorMode = 0;
    uint8_t textureOn = 0;
    uint8_t textureTile = 0;
    uint8_t textureLevels = 0;
    uint32_t geometryMode = 0;
    uint32_t objRenderMode = 0;
    // The microcode's geometry-mode masks and NoN flag, copied when the call is closed.
    uint32_t cullBothMask = 0;
    uint32_t shadingSmoothMask = 0;
    uint8_t NoN = 0;
    bool earlyFarClip = false;
    TestZ testZ = TestZ::None;
    uint32_t testZIndex = 0;
    uint32_t drawStatus = 0; // the changed attributes when the call was closed

    // The inspector's name of an attribute; "Unknown" for the values without a name of their own.
    static const char* attributeName(DrawAttribute attribute);

    // Whether a texture rectangle maps texels to pixels one to one (either direction on each axis),
    // counting the draw scale: the step is then 4 x the scale, or 1024 without one.
    bool identityRectScale() const;
};

} // namespace RE64
