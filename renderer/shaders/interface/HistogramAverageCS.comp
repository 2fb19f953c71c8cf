#version 450
#extension GL_EXT_samplerless_texture_functions : require

// Interface only: the bindings, push constants, group size and outputs its users rely on. It
// computes nothing until its body is written.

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
}
