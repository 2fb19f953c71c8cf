#version 450
#extension GL_EXT_samplerless_texture_functions : require

// Interface only: the bindings, push constants, group size and outputs its users rely on. It
// computes nothing until its body is written.

layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(push_constant) uniform RSPSmoothNormalCB {
    layout(offset = 0) uint indexStart;
    layout(offset = 4) uint indexCount;
} gConstants;

layout(set = 0, binding = 1) readonly buffer SrcWorldPos {
    vec4 srcWorldPos[];
};
layout(set = 0, binding = 2) readonly buffer SrcCol {
    uint srcCol[];
};
layout(set = 0, binding = 3) readonly buffer SrcFaceIndices {
    uint srcFaceIndices[];
};
layout(set = 0, binding = 4) buffer DstWorldNorm {
    vec4 dstWorldNorm[];
};

void main() {
}
