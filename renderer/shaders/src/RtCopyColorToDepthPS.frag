#version 450
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_GOOGLE_include_directive : require
#include "texel_formats.glsl"

// RtCopyColorToDepthPS, and its 2X, 4X and 8X forms (SAMPLES 2, 4 or 8): a colour target read as
// depth. The colour at the pixel is packed into RGBA 5-5-5-1 without dither, and those bits are
// read as a 16-bit native depth code; a multisampled source gives the minimum over its samples.
layout(push_constant) uniform RenderTargetCopyCB {
    layout(offset = 0) uint usesHDR;
} gConstants;

#ifdef SAMPLES
layout(set = 0, binding = 1) uniform texture2DMS gInput;
#else
layout(set = 0, binding = 1) uniform texture2D gInput;
#endif

layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 SV_TARGET;

float depthOf(vec4 color) {
    return decodeDepth16(encodeRGBA5551(color, 0u, gConstants.usesHDR != 0u));
}

void main() {
    ivec2 texel = ivec2(gl_FragCoord.xy);
#ifdef SAMPLES
    float depth = 1.0;
    for (int i = 0; i < SAMPLES; i++) {
        depth = min(depth, depthOf(texelFetch(gInput, texel, i)));
    }
#else
    float depth = depthOf(texelFetch(gInput, texel, 0));
#endif
    SV_TARGET = vec4(0.0);
    gl_FragDepth = depth;
}
