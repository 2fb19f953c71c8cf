#version 450
#extension GL_EXT_samplerless_texture_functions : require

// Copies a rectangle of the input into the target: the target's pixel at TEXCOORD0 takes the
// input texel at uvScroll + TEXCOORD0 x uvScale, truncated to integers (scroll: the rectangle's
// left and top; scale: its width and height, in input texels). Texels are fetched, never filtered.

layout(push_constant) uniform TextureCopyCB {
    layout(offset = 0) vec2 uvScroll;
    layout(offset = 8) vec2 uvScale;
} gConstants;

layout(set = 0, binding = 1) uniform texture2D gInput;

layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 SV_TARGET;

void main() {
    ivec2 texel = ivec2(gConstants.uvScroll + TEXCOORD0 * gConstants.uvScale);
    SV_TARGET = texelFetch(gInput, texel, 0);
}
