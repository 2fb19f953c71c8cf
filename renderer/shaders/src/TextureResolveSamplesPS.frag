#version 450
#extension GL_EXT_samplerless_texture_functions : require

// TextureResolveSamples2XPS, 4XPS and 8XPS (SAMPLES 2, 4 or 8): the target pixel at TEXCOORD0
// takes the mean of the samples of the input texel at uvScroll + TEXCOORD0 x uvScale, truncated.

layout(push_constant) uniform TextureCopyCB {
    layout(offset = 0) vec2 uvScroll;
    layout(offset = 8) vec2 uvScale;
} gConstants;

layout(set = 0, binding = 1) uniform texture2DMS gInput;

layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 SV_TARGET;

void main() {
    ivec2 texel = ivec2(gConstants.uvScroll + TEXCOORD0 * gConstants.uvScale);
    vec4 sum = vec4(0.0);
    for (int i = 0; i < SAMPLES; i++) {
        sum += texelFetch(gInput, texel, i);
    }
    SV_TARGET = sum / float(SAMPLES);
}
