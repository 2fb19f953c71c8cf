#version 450
#extension GL_GOOGLE_include_directive : require

// Interface only: the bindings, push constants and outputs its users rely on. It computes nothing
// until its body is written.

// StateWritePS, and StateWriteDepthPS (DEPTH) which writes the fragment depth: each covered pixel
// of the block takes its float4 from `source`, for one sample.
layout(push_constant) uniform StateCB {
    layout(offset = 0) uint width;
    layout(offset = 4) uint rows;
    layout(offset = 8) uint firstRow;
    layout(offset = 12) uint sampleIndex;
} state;

layout(set = 0, binding = 1) readonly buffer Source {
    vec4 source[];
};

layout(location = 0) in vec2 TEXCOORD0;
#ifndef DEPTH
layout(location = 0) out vec4 SV_TARGET;
#endif

void main() {
#ifdef DEPTH
    gl_FragDepth = 0.0;
#else
    SV_TARGET = vec4(0.0);
#endif
    gl_SampleMask[0] = 0;
}
