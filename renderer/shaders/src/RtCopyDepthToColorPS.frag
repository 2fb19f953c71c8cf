#version 450
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_GOOGLE_include_directive : require
#include "texel_formats.glsl"

// RtCopyDepthToColorPS, and its 2X, 4X and 8X forms (SAMPLES 2, 4 or 8): a depth target read as
// colour. The depth at the pixel (a multisampled source: the minimum over its samples) becomes
// its 16-bit native code, and those bits are read as an RGBA 5-5-5-1 colour. The layout keeps a
// 4-byte push-constant range that this shader does not declare.
#ifdef SAMPLES
layout(set = 0, binding = 1) uniform texture2DMS gInput;
#else
layout(set = 0, binding = 1) uniform texture2D gInput;
#endif

layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 SV_TARGET;

void main() {
    ivec2 texel = ivec2(gl_FragCoord.xy);
#ifdef SAMPLES
    float depth = 1.0;
    for (int i = 0; i < SAMPLES; i++) {
        depth = min(depth, texelFetch(gInput, texel, i).r);
    }
#else
    float depth = texelFetch(gInput, texel, 0).r;
#endif
    SV_TARGET = decodeRGBA5551(encodeDepth16(depth));
}
