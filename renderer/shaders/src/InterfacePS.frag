#version 450

// The UI's pixel stage: the batch's texture at the vertex's coordinate, times the vertex colour.
// The sampler is the layout's immutable one (set 0); each texture brings its own set 1.

layout(set = 0, binding = 1) uniform sampler gSampler;
layout(set = 1, binding = 2) uniform texture2D gTexture;

layout(location = 0) in vec4 inColor;
layout(location = 1) in vec2 inTexCoord;

layout(location = 0) out vec4 SV_TARGET;

void main() {
    SV_TARGET = texture(sampler2D(gTexture, gSampler), inTexCoord) * inColor;
}
