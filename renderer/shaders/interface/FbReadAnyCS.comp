#version 450
#extension GL_EXT_samplerless_texture_functions : require

// Interface only: the bindings, push constants, group size and outputs its users rely on. It
// computes nothing until its body is written.

// FbReadAnyChangesCS (CHANGES defined) and FbReadAnyFullCS share this interface; the full read
// names neither gCurInput nor gOutputCount, which stay in its layout.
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
// The change textures: colour in the render-target colour format, depth R32_FLOAT, mask R8_UINT.
layout(set = 1, binding = 0, rgba8) uniform writeonly image2D gOutputChangeColor;
layout(set = 1, binding = 1, r32f) uniform writeonly image2D gOutputChangeDepth;
layout(set = 1, binding = 2, r8ui) uniform writeonly uimage2D gOutputChangeBoolean;

void main() {
}
