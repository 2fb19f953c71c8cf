#pragma once

// A closed draw call as a projection keeps it, with what the full sync adds before the render
// thread draws it.

#include "re64/hle/draw_call.hpp"
#include "re64/hle/interop_draw.hpp"
#include "re64/frame/shader_description.hpp"

#include <cstdint>

namespace RE64 {

struct GameCall {
    DrawCall callDesc;
    uint16_t reserved = 0;
    // Modern lighting: whether the call may be lit that way, and whether it asked for lighting.
    uint32_t modernLightingLit = 0;
    uint32_t modernLightingCandidate = 0;

    // Filled by the full sync.
    ShaderDescription shaderDesc;
    // The call's first faceIndices entry (projections through a viewport) or first RDP vertex (the
    // others); the other one is left alone.
    uint32_t faceIndicesStart = 0;
    uint32_t rdpVertexStart = 0;
    uint32_t highlightColor = 0; // RGBA32, 0 for none
    uint8_t interpolationEnabled = 1;
    interop::ExtraParams extraParams;
    // The point lights the modern lighting path gives the call: the first and how many.
    uint32_t modernLightIndex = 0;
    uint32_t modernLightCount = 0;
};

} // namespace RE64
