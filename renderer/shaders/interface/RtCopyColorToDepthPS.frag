#version 450
#extension GL_EXT_samplerless_texture_functions : require

// Interface only: the bindings, push constants, group size and outputs its users rely on. It
// computes nothing until its body is written.

// RtCopyColorToDepthPS, and its 2X, 4X and 8X forms (MULTISAMPLED defined); writes depth.
layout(push_constant) uniform RenderTargetCopyCB {
    layout(offset = 0) uint usesHDR;
} gConstants;

#ifdef MULTISAMPLED
layout(set = 0, binding = 1) uniform texture2DMS gInput;
#else
layout(set = 0, binding = 1) uniform texture2D gInput;
#endif

layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 SV_TARGET;

void main() {
    SV_TARGET = vec4(0.0);
    gl_FragDepth = 0.0;
}
