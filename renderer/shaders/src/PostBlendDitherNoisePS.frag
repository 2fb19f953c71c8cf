#version 450
#extension GL_GOOGLE_include_directive : require

// The post-blend noise passes of draws that dither their colour with noise: drawn again over the
// same geometry with the ubershader's layout and vertex stage, blended onto the target. The RDP
// adds a random 0..7 to each 8-bit channel before it keeps five bits, so each pass writes one such
// value per pixel, times the frame's `ditherNoiseStrength`, in 8-bit units:
// PostBlendDitherNoiseAddPS (added) and PostBlendDitherNoiseSubPS (subtracted) run as a pair on
// streams of their own, so that together they give noise around the drawn colour;
// PostBlendDitherNoiseSubNegativePS (NEGATIVE) is the single subtractive pass. The alpha output is
// zero: the pipelines keep the target's alpha.
#define DYNAMIC_RENDER_PARAMS
#include "raster_interface.glsl"

layout(location = 0) out vec4 SV_TARGET;

#include "raster_noise.glsl"

#if defined(NEGATIVE)
const uint NoiseStream = NoiseStreamPostBlendNegative;
#elif defined(SUBTRACT)
const uint NoiseStream = NoiseStreamPostBlendSubtract;
#else
const uint NoiseStream = NoiseStreamPostBlendAdd;
#endif

void main() {
    float noise = float(pixelNoise(NoiseStream) & 7u);
    SV_TARGET = vec4(vec3(noise * FrParams.ditherNoiseStrength / 255.0), 0.0);
}
