#version 450
#extension GL_EXT_samplerless_texture_functions : require

// Interface only: the bindings, push constants, group size and outputs its users rely on. It
// computes nothing until its body is written.

// RSPVertexTestZCS, and RSPVertexTestZCSMS (MULTISAMPLED defined).
layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;

layout(push_constant) uniform RSPVertexTestZCB {
    layout(offset = 0) vec2 resolutionScale;
    layout(offset = 8) uint vertexIndex;
    layout(offset = 12) uint srcIndexStart;
    layout(offset = 16) uint dstIndexStart;
    layout(offset = 20) uint indexCount;
} gConstants;

layout(set = 0, binding = 1) readonly buffer ScreenPos {
    vec4 screenPos[];
};
layout(set = 0, binding = 2) readonly buffer SrcFaceIndices {
    uint srcFaceIndices[];
};
layout(set = 0, binding = 3) buffer DstFaceIndices {
    uint dstFaceIndices[];
};
#ifdef MULTISAMPLED
layout(set = 1, binding = 2) uniform texture2DMS gBackgroundDepth;
#else
layout(set = 1, binding = 2) uniform texture2D gBackgroundDepth;
#endif

void main() {
}
