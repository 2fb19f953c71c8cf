#version 450

// Writes depth base + x / 8 + y / 64 at pixel (x, y) into the samples of sampleMask only, so a
// multisampled depth target can be given a different known depth in every sample.

layout(push_constant) uniform Fill {
    float base;
    uint sampleMask;
} fill;

layout(location = 0) in vec2 TEXCOORD0; // from the full-screen vertex shader; not needed here

void main() {
    const vec2 pixel = floor(gl_FragCoord.xy);
    gl_FragDepth = fill.base + pixel.x * 0.125 + pixel.y * 0.015625;
    gl_SampleMask[0] = int(fill.sampleMask);
}
