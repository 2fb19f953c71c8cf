#version 450

// Writes base + x / 8 + y / 64 at pixel (x, y), or a quiet NaN when asked, into the samples of
// sampleMask only: a multisampled float target standing in for depth where a depth attachment
// could not hold a NaN.

layout(push_constant) uniform Fill {
    float base;
    uint sampleMask;
    uint writeNaN;
} fill;

layout(location = 0) in vec2 TEXCOORD0; // from the full-screen vertex shader; not needed here

layout(location = 0) out float value;

void main() {
    const vec2 pixel = floor(gl_FragCoord.xy);
    value = fill.writeNaN != 0 ? uintBitsToFloat(0x7FC00000u) : fill.base + pixel.x * 0.125 + pixel.y * 0.015625;
    gl_SampleMask[0] = int(fill.sampleMask);
}
