#pragma once

// A closed draw call as a projection keeps it.

#include "re64/draw_call.hpp"
#include "re64/shader_description.hpp"

namespace RE64 {

struct GameCall {
    DrawCall callDesc;
    uint16_t reserved = 0;
    // Modern lighting: whether the call may be lit that way, and whether it asked for lighting.
    uint32_t modernLightingLit = 0;
    uint32_t modernLightingCandidate = 0;
    // Written when the workload is closed: the raster shader key, where the call's geometry starts
    // (face indices for viewport projections, RDP vertices for the others), the inspector's
    // highlight (RGBA32, 0 for none) and the point lights the modern lighting path gives it.
    ShaderDescription shaderDesc;
    uint32_t faceIndicesStart = 0;
    uint32_t rdpVertexStart = 0;
    uint32_t highlightColor = 0;
    uint32_t modernLightIndex = 0;
    uint32_t modernLightCount = 0;
};

} // namespace RE64
