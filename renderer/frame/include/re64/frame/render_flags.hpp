#pragma once

// The 32-bit render flags of a draw call, which key the raster shader together with the combine and
// other-mode words: projection and geometry bits, filtering, the blender class, the texels and
// tiles the combiner samples, upscaling, LOD scaling, HDR and the sample count.

#include "re64/hle/draw_call_tile.hpp"
#include "re64/common/draw_extended_flags.hpp"
#include "re64/hle/interop_draw.hpp"

#include <cstdint>

namespace RE64 {

struct RenderFlagInputs {
    // The combine command's first and second words, the other-mode words.
    uint32_t ccW0 = 0;
    uint32_t ccW1 = 0;
    uint32_t omL = 0;
    uint32_t omH = 0;
    bool rectangleProjection = false;
    bool usesViewport = true;
    uint8_t NoN = 0;
    uint32_t geometryMode = 0;
    uint32_t cullBothMask = 0;
    uint32_t shadingSmoothMask = 0;
    DrawExtendedFlags extendedFlags;
    bool identityRectScale = true;
    // The user's and the enhancement settings.
    bool threePointFiltering = true;
    enum class Upscale2D : int32_t { Original = 0, ScaledOnly = 1, All = 2 } upscale2D = Upscale2D::ScaledOnly;
    bool scaleLOD = false;
    bool hdr = false;
    int32_t sampleCount = 0; // the frame state's 0..3 code
    // The call's entries of the workload's tile lists.
    const DrawCallTile* callTiles = nullptr;
    const interop::RDPTile* rdpTiles = nullptr;
    uint32_t tileCount = 0;
};

struct RenderFlagResult {
    uint32_t flags = 0;
    // A tile read from TMEM overlaps a region a framebuffer filled without synchronising.
    bool needsTMEMSync = false;
    // The blender mixes memory in a way no fast path covers (class 0); developer mode warns.
    bool unusualBlender = false;
};

namespace RenderFlag {
constexpr uint32_t Rectangle = 1u << 0;
constexpr uint32_t NoN = 1u << 1;
constexpr uint32_t Cull = 1u << 2;
constexpr uint32_t SmoothShading = 1u << 3;
constexpr uint32_t TrueBilinear = 1u << 4;
constexpr uint32_t BlenderClassShift = 5;
constexpr uint32_t DifferentLODTiles = 1u << 7;
constexpr uint32_t ExceedsTMEM = 1u << 8;
constexpr uint32_t Tile0CMSShift = 9;
constexpr uint32_t Tile0CMTShift = 11;
constexpr uint32_t Tile1CMSShift = 13;
constexpr uint32_t Tile1CMTShift = 15;
constexpr uint32_t Texel0 = 1u << 17;
constexpr uint32_t Texel1 = 1u << 18;
constexpr uint32_t Tile0SamplerShift = 19;
constexpr uint32_t Tile1SamplerShift = 23;
constexpr uint32_t Upscale = 1u << 27;
constexpr uint32_t ScaleLOD = 1u << 28;
constexpr uint32_t HDR = 1u << 29;
constexpr uint32_t SampleCountShift = 30;
} // namespace RenderFlag

RenderFlagResult renderFlags(const RenderFlagInputs& in);

} // namespace RE64
