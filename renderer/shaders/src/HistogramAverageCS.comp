#version 450
#extension GL_GOOGLE_include_directive : require

// Moves the adapted luminance (the 1 x 1 LuminanceOutput) towards the histogram's average.
//
// Average: the geometric mean luminance of the frame, read from the bins (rule in
// luminance_histogram.glsl): each bin counts as the log2 luminance of its centre, so
//
//     target = exp2( sum over bins of count_i x centre_i / pixelCount )
//
// Adaptation: exponential approach with time constant tau (seconds) over the frame's timeDelta
// (seconds), independent of the frame rate:
//
//     adapted = previous + (target - previous) x (1 - exp(-timeDelta / tau))
//
// A tau of 0 or less jumps to the target at once. With a pixelCount of 0 there is no average and
// the adapted value stays as it was. Dispatched as one 8 x 8 group: each thread loads one bin,
// thread 0 sums them in bin order (a fixed order, so the result does not depend on scheduling).

#include "luminance_histogram.glsl"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform HistogramAverageCB {
    layout(offset = 0) uint pixelCount;
    layout(offset = 4) float minLuminance;
    layout(offset = 8) float luminanceRange;
    layout(offset = 12) float timeDelta;
    layout(offset = 16) float tau;
} gConstants;

layout(set = 0, binding = 1) readonly buffer LuminanceHistogramBuffer {
    uint LuminanceHistogram[];
};
layout(set = 0, binding = 2, r32f) uniform image2D LuminanceOutput;

shared uint HistogramShared[64];

void main() {
    if (gl_WorkGroupID != uvec3(0)) {
        return;
    }
    const uint thread = gl_LocalInvocationIndex;
    HistogramShared[thread] = LuminanceHistogram[thread];
    barrier();
    if (thread != 0 || gConstants.pixelCount == 0) {
        return;
    }
    float logSum = 0.0;
    for (uint bin = 0; bin < HistogramBinCount; bin++) {
        logSum += float(HistogramShared[bin]) * histogramBinCentre(bin, gConstants.minLuminance, gConstants.luminanceRange);
    }
    const float target = exp2(logSum / float(gConstants.pixelCount));
    const float previous = imageLoad(LuminanceOutput, ivec2(0, 0)).r;
    float adapted = target;
    if (gConstants.tau > 0.0) {
        adapted = previous + (target - previous) * (1.0 - exp(-gConstants.timeDelta / gConstants.tau));
    }
    imageStore(LuminanceOutput, ivec2(0, 0), vec4(adapted));
}
