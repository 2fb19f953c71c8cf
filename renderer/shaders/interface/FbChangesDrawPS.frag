#version 450
#extension GL_EXT_samplerless_texture_functions : require

// Interface only: the bindings, push constants, group size and outputs its users rely on. It
// computes nothing until its body is written.

// FbChangesDrawColorPS, and FbChangesDrawDepthPS (DEPTH defined), which also writes depth.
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
    SV_TARGET = vec4(0.0);
#ifdef DEPTH
    gl_FragDepth = 0.0;
#endif
}
