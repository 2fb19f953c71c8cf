#version 450
#extension GL_EXT_samplerless_texture_functions : require
#ifdef MULTISAMPLED
#extension GL_ARB_shader_texture_image_samples : require
#endif

// Per-pixel depth extremes of a depth target, for the profiler's coverage images: element
// y x width + x of depthExtrema becomes (minimum, maximum) of the pixel's depth samples.
// GeometryDepthCS (one sample) writes (d, d). GeometryDepthCSMS (MULTISAMPLED defined) starts
// from sample 0 and folds in samples 1 .. samples - 1 with a minimum and maximum that skip a NaN
// operand, so one NaN sample does not hide the others (a pixel whose samples are all NaN stays
// NaN). One thread per pixel; threads past width x height write nothing.

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform GeometryDepthCB {
    layout(offset = 0) uint width;
    layout(offset = 4) uint height;
    layout(offset = 8) uint samples;
} gConstants;

#ifdef MULTISAMPLED
layout(set = 0, binding = 1) uniform texture2DMS sourceDepth;
#else
layout(set = 0, binding = 1) uniform texture2D sourceDepth;
#endif
layout(set = 0, binding = 2) buffer DepthExtrema {
    vec2 depthExtrema[];
};

#ifdef MULTISAMPLED
// GLSL leaves min and max of a NaN undefined; these take the other operand. NaN is told by its
// bits, which no compiler's float assumptions can fold away.
bool isNaN(float x) {
    return (floatBitsToUint(x) & 0x7FFFFFFFu) > 0x7F800000u;
}
float minSkippingNaN(float a, float b) {
    return isNaN(a) ? b : (isNaN(b) ? a : min(a, b));
}
float maxSkippingNaN(float a, float b) {
    return isNaN(a) ? b : (isNaN(b) ? a : max(a, b));
}
#endif

void main() {
    const uvec2 pixel = gl_GlobalInvocationID.xy;
    if (pixel.x >= gConstants.width || pixel.y >= gConstants.height) {
        return;
    }
#ifdef MULTISAMPLED
    const float first = texelFetch(sourceDepth, ivec2(pixel), 0).r;
    vec2 extrema = vec2(first);
    // A count past the texture's own would read outside the pixel; the texture's count bounds it.
    const uint samples = min(gConstants.samples, uint(textureSamples(sourceDepth)));
    for (uint s = 1; s < samples; s++) {
        const float d = texelFetch(sourceDepth, ivec2(pixel), int(s)).r;
        extrema = vec2(minSkippingNaN(extrema.x, d), maxSkippingNaN(extrema.y, d));
    }
#else
    const float d = texelFetch(sourceDepth, ivec2(pixel), 0).r;
    const vec2 extrema = vec2(d);
#endif
    depthExtrema[pixel.y * gConstants.width + pixel.x] = extrema;
}
