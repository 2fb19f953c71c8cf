#version 450
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_GOOGLE_include_directive : require

// A render target's pixels at native coordinates into native elements of the framebuffer's
// format, reproducing the console's quantisation. FbWriteColorCS (COLOR defined) dithers colour;
// FbWriteDepthCS and FbWriteDepthCSMS (MULTISAMPLED defined, reading sample 0) encode depth.
#include "texel_formats.glsl"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform FbCommonCB {
    layout(offset = 0) uvec2 offset;
    layout(offset = 8) uvec2 resolution;
    layout(offset = 16) uint fmt;
    layout(offset = 20) uint siz;
    layout(offset = 24) uint ditherPattern;
    layout(offset = 28) uint ditherRandomSeed;
    layout(offset = 32) uint usesHDR;
} gConstants;

layout(set = 0, binding = 1, r32ui) uniform writeonly uimageBuffer gOutput;
#ifdef MULTISAMPLED
layout(set = 1, binding = 0) uniform texture2DMS gInput;
#else
layout(set = 1, binding = 0) uniform texture2D gInput;
#endif

void main() {
    uvec2 local = gl_GlobalInvocationID.xy;
    if (local.x >= gConstants.resolution.x || local.y >= gConstants.resolution.y) {
        return;
    }
    uvec2 p = gConstants.offset + local;
    uint index = p.y * gConstants.resolution.x + p.x;
    // 4-bit images index past their buffers (two pixels a byte); nothing is written there.
    if (index >= uint(imageSize(gOutput))) {
        return;
    }
    vec4 texel = texelFetch(gInput, ivec2(p), 0);
#ifdef COLOR
    uint noiseSeed = nativeNoiseSeed(gConstants.ditherRandomSeed, index);
    uint dither = ditherValue(gConstants.ditherPattern, p, noiseSeed);
    uint value = encodeNativeColor(texel, gConstants.siz, gConstants.fmt, p.x, dither, gConstants.usesHDR != 0u);
#else
    uint value = encodeDepth18(uint(int(roundEven(clamp(texel.r, 0.0, 1.0) * 262143.0))));
#endif
    imageStore(gOutput, int(index), uvec4(swapNativeElement(value, gConstants.siz)));
}
