#version 450
#extension GL_EXT_samplerless_texture_functions : require

// Downsample: output pixel (x, y) is the mean of the m x m input texels at
// (x m + i, y m + j) + Misalignment, each coordinate clamped to the input; m = ResolutionScale.

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform BoxFilterCB {
    layout(offset = 0) ivec2 Resolution;
    layout(offset = 8) ivec2 ResolutionScale;
    layout(offset = 16) ivec2 Misalignment;
} gConstants;

layout(set = 0, binding = 1) uniform texture2D gInput;
// Bound to a render target's downsampled texture, in the render-target colour format: 8-bit
// channels, or with HDR (HDR defined) 16-bit ones, written without a declared format, which needs
// the device's format-less storage writes.
#ifdef HDR
layout(set = 0, binding = 2) uniform writeonly image2D gOutput;
#else
layout(set = 0, binding = 2, rgba8) uniform writeonly image2D gOutput;
#endif

void main() {
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(pixel, imageSize(gOutput)))) {
        return;
    }
    ivec2 scale = gConstants.ResolutionScale;
    ivec2 last = gConstants.Resolution - ivec2(1);
    vec4 sum = vec4(0.0);
    for (int j = 0; j < scale.y; j++) {
        for (int i = 0; i < scale.x; i++) {
            ivec2 texel = clamp(pixel * scale + ivec2(i, j) + gConstants.Misalignment, ivec2(0), last);
            sum += texelFetch(gInput, texel, 0);
        }
    }
    imageStore(gOutput, pixel, sum / float(scale.x * scale.y));
}
