#version 450
#extension GL_GOOGLE_include_directive : require

// Interface only: the bindings, push constants and outputs its users rely on. It computes nothing
// until its body is written.

// RasterPSDynamic and RasterPSDynamicMS (DYNAMIC_RENDER_PARAMS), the four RasterPSSpecConstant
// forms (SPEC_CONSTANTS; FLAT, MULTISAMPLED). Colour and blend weight go to the two sources of
// target 0; the coverage combines with the incoming one.
#include "raster_interface.glsl"

layout(location = 0, index = 0) out vec4 pixelColor;
layout(location = 0, index = 1) out vec4 pixelAlpha;

void main() {
    pixelColor = vec4(0.0);
    pixelAlpha = vec4(0.0);
    gl_SampleMask[0] = gl_SampleMaskIn[0];
}
