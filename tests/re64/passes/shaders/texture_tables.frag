#version 450
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_GOOGLE_include_directive : require

// Reads one entry of each texture table, the indices given per draw: colour from gTextures, alpha
// from the byte in gTMEM.
#include "texture_tables.glsl"

layout(push_constant) uniform Indices {
    uint colorIndex;
    uint tmemIndex;
} gConstants;

layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 SV_TARGET;

void main() {
    vec4 color = texelFetch(gTextures[gConstants.colorIndex], ivec2(0, 0), 0);
    uint tmem = texelFetch(gTMEM[gConstants.tmemIndex], 0, 0).r;
    SV_TARGET = vec4(color.rgb, float(tmem) / 255.0);
}
