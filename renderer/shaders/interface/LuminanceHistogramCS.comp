#version 450
#extension GL_EXT_samplerless_texture_functions : require

// Interface only: the bindings, push constants, group size and outputs its users rely on. It
// computes nothing until its body is written.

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
}
