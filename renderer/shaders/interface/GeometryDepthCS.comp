#version 450
#extension GL_EXT_samplerless_texture_functions : require

// Interface only: the bindings, push constants, group size and outputs its users rely on. It
// computes nothing until its body is written.

// GeometryDepthCS and GeometryDepthCSMS (MULTISAMPLED defined).
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform GeometryDepthCB {
    layout(offset = 0) uint width;
    layout(offset = 4) uint height;
    layout(offset = 8) uint samples;
} gConstants;

#ifdef MULTISAMPLED
layout(set = 0, binding = 1) uniform texture2DMS sourceDepth;
#else
layout(set = 0, binding = 1) uniform texture2D sourceDepth;
#endif
layout(set = 0, binding = 2) buffer DepthExtrema {
    vec2 depthExtrema[];
};

void main() {
}
