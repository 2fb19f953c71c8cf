#version 450
#extension GL_EXT_samplerless_texture_functions : require

// Interface only: the bindings, push constants, group size and outputs its users rely on. It
// computes nothing until its body is written.

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform FbReinterpretCB {
    layout(offset = 0) uvec2 resolution;
    layout(offset = 8) float sampleScale;
    layout(offset = 12) uint srcSiz;
    layout(offset = 16) uint srcFmt;
    layout(offset = 20) uint dstSiz;
    layout(offset = 24) uint dstFmt;
    layout(offset = 28) uint tlutFormat;
    layout(offset = 32) uint ditherPattern;
    layout(offset = 36) uint ditherRandomSeed;
    layout(offset = 40) ivec2 ditherOffset;
    layout(offset = 48) uint usesHDR;
} gConstants;

layout(set = 0, binding = 1) uniform texture2D gInputColor;
layout(set = 0, binding = 2) uniform utexture1D gInputTLUT;
// A tile copy's texture: the render-target colour format.
layout(set = 0, binding = 3, rgba8) uniform writeonly image2D gOutput;

void main() {
}
