#version 450
#extension GL_EXT_samplerless_texture_functions : require

// FbChangesDrawColorPS, and FbChangesDrawDepthPS (DEPTH defined): draws a framebuffer change. The
// change texel is TEXCOORD0 x Resolution, truncated; where its mask is 0 the pixel is discarded,
// else the change's colour is written (the depth form writes its depth, colour 0).
layout(push_constant) uniform FbChangesDrawCommonCB {
    layout(offset = 0) uvec2 Resolution;
} gConstants;

#ifdef DEPTH
layout(set = 0, binding = 2) uniform texture2D gDepth;
#else
layout(set = 0, binding = 1) uniform texture2D gColor;
#endif
layout(set = 0, binding = 3) uniform utexture2D gBoolean;

layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 SV_TARGET;

void main() {
    ivec2 texel = ivec2(TEXCOORD0 * vec2(gConstants.Resolution));
    if (texelFetch(gBoolean, texel, 0).r == 0u) {
        discard;
    }
#ifdef DEPTH
    SV_TARGET = vec4(0.0);
    gl_FragDepth = texelFetch(gDepth, texel, 0).r;
#else
    SV_TARGET = texelFetch(gColor, texel, 0);
#endif
}
