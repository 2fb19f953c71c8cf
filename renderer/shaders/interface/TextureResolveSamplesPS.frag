#version 450
#extension GL_EXT_samplerless_texture_functions : require

// Interface only: the bindings, push constants, group size and outputs its users rely on. It
// computes nothing until its body is written.

// TextureResolveSamples2XPS, 4XPS and 8XPS (SAMPLES 2, 4 or 8).
layout(push_constant) uniform TextureCopyCB {
    layout(offset = 0) vec2 uvScroll;
    layout(offset = 8) vec2 uvScale;
} gConstants;

layout(set = 0, binding = 1) uniform texture2DMS gInput;

layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 SV_TARGET;

void main() {
    SV_TARGET = vec4(0.0);
}
