#version 450
#extension GL_GOOGLE_include_directive : require

// The raster vertex stage. RasterVSDynamic (DYNAMIC_RENDER_PARAMS), RasterVSSpecConstant and
// RasterVSSpecConstantFlat (SPEC_CONSTANTS; FLAT adds the non-interpolated colour, which the
// provoking first vertex of each triangle gives).
//
// Positions arrive in two forms. Indexed triangles (homogeneousPosition 1) carry the RSP pass's
// clip-space positions; raw triangles and rectangles carry x, y in normalised device units with y
// up, z the depth and w the RDP's perspective weight (0 or less counts as 1), expanded here to clip
// space by w. Both go through the draw's transform, screenScale x position + screenOffset in
// normalised units, and are flipped to the target's y-down.
#include "raster_interface.glsl"
#include "raster_params.glsl"

layout(location = 0) in vec4 POSITION;
layout(location = 1) in vec2 TEXCOORD;
layout(location = 2) in vec4 COLOR;

layout(location = 0) out vec2 oUV;
layout(location = 1) out vec4 oSmoothColor;
// The ubershader serves flat and smooth draws alike, so its vertex stage writes both colours.
#if defined(FLAT) || defined(DYNAMIC_RENDER_PARAMS)
layout(location = 2) flat out vec4 oFlatColor;
#endif
layout(location = 3) out vec3 oWorldPosition;
layout(location = 4) out vec3 oWorldNormal;
// Clip z - w: above 0 past the far plane; linear in clip space, so interpolated exactly.
layout(location = 5) out float oFarDistance;

vec4 clipPosition(vec4 position) {
    float w = position.w;
    if (gConstants.homogeneousPosition == 0u) {
        w = position.w > 0.0 ? position.w : 1.0;
        position = vec4(position.xyz * w, w);
    }
    vec2 xy = position.xy * gConstants.screenScale + gConstants.screenOffset * w;
    return vec4(xy.x, -xy.y, position.z, w);
}

// Rectangles take U from the pushed pair across their -1..1 extent, so both edges land on exactly
// the U the command gave; a flipped rectangle's U runs down it instead, from its top (y +1).
vec2 textureCoordinate(vec4 position) {
    vec2 uv = TEXCOORD;
    vec2 rectU = vec2(gConstants.rectUX, gConstants.rectUY);
    if (gConstants.homogeneousPosition == 0u && rectU != vec2(0.0)) {
        float along = gConstants.rectFlip != 0u ? 0.5 - position.y * 0.5 : position.x * 0.5 + 0.5;
        uv.x = mix(rectU.x, rectU.y, clamp(along, 0.0, 1.0));
    }
    return uv;
}

vec3 worldVector(bool normals, uint vertex) {
    uint base = vertex * 4u;
    vec3 value = vec3(0.0);
    if (normals) {
        value = vec3(uintBitsToFloat(ModernWorldNormals[base]), uintBitsToFloat(ModernWorldNormals[base + 1u]),
                     uintBitsToFloat(ModernWorldNormals[base + 2u]));
    } else {
        value = vec3(uintBitsToFloat(ModernWorldPositions[base]), uintBitsToFloat(ModernWorldPositions[base + 1u]),
                     uintBitsToFloat(ModernWorldPositions[base + 2u]));
    }
    return value;
}

void main() {
    vec4 clip = clipPosition(POSITION);
    gl_Position = clip;
    oFarDistance = clip.z - clip.w;
    oUV = textureCoordinate(POSITION);
    oSmoothColor = COLOR;
#if defined(FLAT) || defined(DYNAMIC_RENDER_PARAMS)
    oFlatColor = COLOR;
#endif
    // World space only for the modern-lighting draws, whose vertices the vertex processor wrote.
    oWorldPosition = vec3(0.0);
    oWorldNormal = vec3(0.0);
    if (gConstants.modernLightCount != 0u && gConstants.homogeneousPosition != 0u) {
        oWorldPosition = worldVector(false, uint(gl_VertexIndex));
        oWorldNormal = worldVector(true, uint(gl_VertexIndex));
    }
}
