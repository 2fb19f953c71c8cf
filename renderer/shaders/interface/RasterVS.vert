#version 450
#extension GL_GOOGLE_include_directive : require

// Interface only: the bindings, push constants and outputs its users rely on. It computes nothing
// until its body is written.

// RasterVSDynamic (DYNAMIC_RENDER_PARAMS), RasterVSSpecConstant and RasterVSSpecConstantFlat
// (SPEC_CONSTANTS; FLAT for flat shading).
#include "raster_interface.glsl"

layout(location = 0) in vec4 POSITION;
layout(location = 1) in vec2 TEXCOORD;
layout(location = 2) in vec4 COLOR;

layout(location = 0) out vec2 oUV;
layout(location = 1) out vec4 oSmoothColor;
layout(location = 2) flat out vec4 oFlatColor;
layout(location = 3) out vec3 oWorldPosition;
layout(location = 4) out vec3 oWorldNormal;

void main() {
    gl_Position = vec4(0.0);
    oUV = vec2(0.0);
    oSmoothColor = vec4(0.0);
    oFlatColor = vec4(0.0);
    oWorldPosition = vec3(0.0);
    oWorldNormal = vec3(0.0);
}
