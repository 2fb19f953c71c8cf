#version 450
#extension GL_EXT_samplerless_texture_functions : require

// Interface only: the bindings, push constants, group size and outputs its users rely on. It
// computes nothing until its body is written.

// VideoInterfacePSRegular and VideoInterfacePSPixel (PIXEL defined).
layout(push_constant) uniform VideoInterfaceCB {
    layout(offset = 0) vec2 videoResolution;
    layout(offset = 8) vec2 textureResolution;
    layout(offset = 16) float gamma;
} gConstants;

layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) uniform sampler gSampler;

layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 SV_TARGET;

void main() {
    SV_TARGET = vec4(0.0);
}
