#version 450
#extension GL_GOOGLE_include_directive : require

// Interface only: the bindings, push constants and outputs its users rely on. It computes nothing
// until its body is written.

// StateReadCS, and StateReadCSMS (MULTISAMPLED) which reads one sample: one invocation per pixel
// of a block of rows, written as float4 per pixel, row-major.
#extension GL_EXT_samplerless_texture_functions : require
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform StateCB {
    layout(offset = 0) uint width;
    layout(offset = 4) uint rows;
    layout(offset = 8) uint firstRow;
    layout(offset = 12) uint sampleIndex;
} state;

#ifdef MULTISAMPLED
layout(set = 0, binding = 1) uniform texture2DMS source;
#else
layout(set = 0, binding = 1) uniform texture2D source;
#endif
layout(set = 0, binding = 2) buffer Destination {
    vec4 destination[];
};

void main() {
}
