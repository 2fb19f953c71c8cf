#version 450
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_GOOGLE_include_directive : require

// Native pixels uploaded from RDRAM into a framebuffer change: each thread decodes one element of
// gNewInput into the change's colour or depth texture and marks it. FbReadAnyChangesCS (CHANGES
// defined) first compares the element with the previous upload, leaves equal ones unmarked and
// counts the others; FbReadAnyFullCS names neither gCurInput nor gOutputCount.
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

layout(set = 0, binding = 1) uniform usamplerBuffer gNewInput;
#ifdef CHANGES
layout(set = 0, binding = 2) uniform usamplerBuffer gCurInput;
layout(set = 0, binding = 3) buffer OutputCount {
    uint gOutputCount[];
};
#endif
// The change textures: colour in the render-target colour format (8-bit channels, or with HDR
// defined 16-bit ones, written without a declared format, which needs the device's format-less
// storage writes), depth R32_FLOAT, mask R8_UINT.
#ifdef HDR
layout(set = 1, binding = 0) uniform writeonly image2D gOutputChangeColor;
#else
layout(set = 1, binding = 0, rgba8) uniform writeonly image2D gOutputChangeColor;
#endif
layout(set = 1, binding = 1, r32f) uniform writeonly image2D gOutputChangeDepth;
layout(set = 1, binding = 2, r8ui) uniform writeonly uimage2D gOutputChangeBoolean;

// 4-bit images index past their buffers (two pixels a byte); those elements read as 0.
uint fetchElement(usamplerBuffer source, uint index) {
    return index < uint(textureSize(source)) ? texelFetch(source, int(index)).r : 0u;
}

void main() {
    uvec2 local = gl_GlobalInvocationID.xy;
    if (local.x >= gConstants.resolution.x || local.y >= gConstants.resolution.y) {
        return;
    }
    uint index = local.y * gConstants.resolution.x + local.x;
    ivec2 pixel = ivec2(gConstants.offset + local);
    uint stored = fetchElement(gNewInput, index);
#ifdef CHANGES
    if (stored == fetchElement(gCurInput, index)) {
        imageStore(gOutputChangeBoolean, pixel, uvec4(0u));
        return;
    }
    atomicAdd(gOutputCount[0], 1u);
#endif
    uint value = swapNativeElement(stored, gConstants.siz);
    if (gConstants.fmt == 5u) {
        imageStore(gOutputChangeDepth, pixel, vec4(decodeDepth16(value)));
    } else {
        imageStore(gOutputChangeColor, pixel, decodeNativeColor(value, gConstants.siz, gConstants.fmt));
    }
    imageStore(gOutputChangeBoolean, pixel, uvec4(1u));
}
