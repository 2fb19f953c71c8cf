#version 450
#extension GL_EXT_samplerless_texture_functions : require

// Interface only: the bindings, push constants, group size and outputs its users rely on. It
// computes nothing until its body is written.

// FbWriteColorCS (COLOR defined), FbWriteDepthCS and FbWriteDepthCSMS (MULTISAMPLED defined).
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
}
