#version 450

// StateWritePS, and StateWriteDepthPS (DEPTH) which writes the fragment depth (the first channel):
// each covered pixel of the block takes its float4 from `source`, laid out as StateReadCS writes
// it, and only sample `sampleIndex` of the pixel is written, so the other samples keep what earlier
// passes wrote there. The scissor limits the pass to the block's rows.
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
    uvec2 pixel = uvec2(gl_FragCoord.xy);
    uint row = pixel.y - state.firstRow;
    if (pixel.x >= state.width || pixel.y < state.firstRow || row >= state.rows) {
        discard;
    }
    vec4 value = source[row * state.width + pixel.x];
#ifdef DEPTH
    gl_FragDepth = value.x;
#else
    SV_TARGET = value;
#endif
    gl_SampleMask[0] = int(1u << state.sampleIndex);
}
