#version 450

// Zeroes the 64 bins of the luminance histogram: dispatched as one 8 x 8 group, one thread per
// bin. Other groups of a larger dispatch write nothing, so the buffer is never touched past bin 63.

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 0) buffer LuminanceHistogramBuffer {
    uint LuminanceHistogram[];
};

void main() {
    if (gl_WorkGroupID != uvec3(0)) {
        return;
    }
    LuminanceHistogram[gl_LocalInvocationIndex] = 0;
}
