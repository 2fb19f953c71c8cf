#version 450
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_GOOGLE_include_directive : require

// The final look of the frame: motion blur, exposure and tone mapping of gInput, blended over the
// target by the pipeline (colour by source alpha; alpha = source + destination x (1 - source
// alpha)). Texture reads go through gSampler (clampClamp of linear).
//
// 1. Motion blur, when RtParams.motionBlurSamples n >= 2 and motionBlurStrength s > 0: the colour
//    is the mean of n reads of gInput along the pixel's flow f (gFlow.rg, in pixels), centred on
//    the pixel: read k (0 .. n - 1) is offset by f x s x (k / (n - 1) - 0.5) pixels. Otherwise
//    the colour is gInput at TEXCOORD0. Alpha is always gInput's at TEXCOORD0.
// 2. Exposure: c = colour x tonemapExposure / max(average, 1e-4), the average being the adapted
//    luminance in texel (0, 0) of gLumaAvg (see HistogramAverageCS).
// 3. Tone mapping per channel, Reinhard with white point w = tonemapWhite (w maps to 1; w <= 0
//    means no white point): m = c x (1 + c / w^2) / (1 + c).
// 4. Black level b = tonemapBlack: out = clamp((m - b) / max(1 - b, 1e-4), 0, 1).

layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) uniform texture2D gFlow;
layout(set = 0, binding = 3) uniform texture2D gLumaAvg;
layout(set = 0, binding = 4) uniform sampler gSampler;

#define RT_PARAMS_SET 0
#define RT_PARAMS_BINDING 0
#include "raytracing_params.glsl"

layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 SV_TARGET;

vec4 inputAt(vec2 uv) {
    return textureLod(sampler2D(gInput, gSampler), uv, 0.0);
}

void main() {
    const vec4 centre = inputAt(TEXCOORD0);
    vec3 color = centre.rgb;
    const uint samples = RtParams.motionBlurSamples;
    const float strength = RtParams.motionBlurStrength;
    if (samples >= 2 && strength > 0.0) {
        const vec2 flow = textureLod(sampler2D(gFlow, gSampler), TEXCOORD0, 0.0).rg;
        const vec2 step = flow * strength / vec2(textureSize(gInput, 0));
        vec3 sum = vec3(0.0);
        for (uint k = 0; k < samples; k++) {
            sum += inputAt(TEXCOORD0 + step * (float(k) / float(samples - 1) - 0.5)).rgb;
        }
        color = sum / float(samples);
    }

    const float average = texelFetch(gLumaAvg, ivec2(0, 0), 0).r;
    const vec3 exposed = color * (RtParams.tonemapExposure / max(average, 1e-4));

    const float white = RtParams.tonemapWhite;
    const float inverseWhiteSquared = white > 0.0 ? 1.0 / (white * white) : 0.0;
    const vec3 mapped = exposed * (1.0 + exposed * inverseWhiteSquared) / (1.0 + exposed);

    const float black = RtParams.tonemapBlack;
    const vec3 leveled = clamp((mapped - black) / max(1.0 - black, 1e-4), 0.0, 1.0);
    SV_TARGET = vec4(leveled, centre.a);
}
