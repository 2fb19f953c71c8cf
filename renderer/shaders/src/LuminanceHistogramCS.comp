#version 450
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_GOOGLE_include_directive : require

// Counts every pixel of HDRTexture (inputWidth x inputHeight) into the 64-bin luminance histogram
// (the bin rule is in luminance_histogram.glsl). Each 8 x 8 group counts into its shared copy
// first, then its 64 threads add one bin each to the buffer, so the buffer sees 64 atomics per
// group instead of one per pixel. The buffer is added to, not replaced: clear it first.

#include "luminance_histogram.glsl"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform LuminanceHistogramCB {
    layout(offset = 0) uint inputWidth;
    layout(offset = 4) uint inputHeight;
    layout(offset = 8) float minLuminance;
    layout(offset = 12) float oneOverLuminanceRange;
} gConstants;

layout(set = 0, binding = 1) uniform texture2D HDRTexture;
layout(set = 0, binding = 2) buffer LuminanceHistogramBuffer {
    uint LuminanceHistogram[];
};

shared uint HistogramShared[64];

void main() {
    const uint thread = gl_LocalInvocationIndex; // 0 .. 63, one per bin
    HistogramShared[thread] = 0;
    barrier();

    const uvec2 pixel = gl_GlobalInvocationID.xy;
    if (pixel.x < gConstants.inputWidth && pixel.y < gConstants.inputHeight) {
        const vec3 color = texelFetch(HDRTexture, ivec2(pixel), 0).rgb;
        const uint bin = histogramBinOf(luminanceOf(color), gConstants.minLuminance, gConstants.oneOverLuminanceRange);
        atomicAdd(HistogramShared[bin], 1);
    }
    barrier();

    const uint count = HistogramShared[thread];
    if (count != 0) {
        atomicAdd(LuminanceHistogram[thread], count);
    }
}
