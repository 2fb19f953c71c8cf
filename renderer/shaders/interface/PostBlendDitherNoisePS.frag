#version 450
#extension GL_GOOGLE_include_directive : require

// Interface only: the bindings, push constants and outputs its users rely on. It computes nothing
// until its body is written.

// PostBlendDitherNoiseAddPS, PostBlendDitherNoiseSubPS and PostBlendDitherNoiseSubNegativePS:
// drawn with the ubershader's layout and vertex shader, blended onto the target.
#define DYNAMIC_RENDER_PARAMS
#include "raster_interface.glsl"

layout(location = 0) out vec4 SV_TARGET;

void main() {
    SV_TARGET = vec4(0.0);
}
