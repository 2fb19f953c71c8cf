#version 450
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_GOOGLE_include_directive : require

// Interface only: the bindings, push constants, group size and outputs its users rely on. It
// computes nothing until its body is written.

layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) uniform texture2D gFlow;
layout(set = 0, binding = 3) uniform texture2D gLumaAvg;
layout(set = 0, binding = 4) uniform sampler gSampler;

#define RT_PARAMS_SET 0
#define RT_PARAMS_BINDING 0
#include "raytracing_params.glsl"

layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 SV_TARGET;

void main() {
    SV_TARGET = vec4(0.0);
}
