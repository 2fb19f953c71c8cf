#version 450
#extension GL_EXT_samplerless_texture_functions : require

// Interface only: the bindings, push constants, group size and outputs its users rely on. It
// computes nothing until its body is written.

layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(push_constant) uniform RSPWorldCB {
    layout(offset = 0) uint vertexStart;
    layout(offset = 4) uint vertexCount;
    layout(offset = 8) float prevFrameWeight;
    layout(offset = 12) float curFrameWeight;
} gConstants;

layout(set = 0, binding = 1) uniform samplerBuffer srcPos;
layout(set = 0, binding = 2) uniform samplerBuffer srcVel;
layout(set = 0, binding = 3) uniform isamplerBuffer srcNorm;
layout(set = 0, binding = 4) uniform usamplerBuffer srcIndices;
layout(set = 0, binding = 5) readonly buffer WorldMats {
    mat4 worldMats[];
};
layout(set = 0, binding = 6) readonly buffer InvTWorldMats {
    mat4 invTWorldMats[];
};
layout(set = 0, binding = 7) readonly buffer PrevWorldMats {
    mat4 prevWorldMats[];
};
layout(set = 0, binding = 8) buffer DstPos {
    vec4 dstPos[];
};
layout(set = 0, binding = 9) buffer DstNorm {
    vec4 dstNorm[];
};
layout(set = 0, binding = 10) buffer DstVel {
    vec4 dstVel[];
};

void main() {
}
