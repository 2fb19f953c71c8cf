#version 450
#extension GL_EXT_samplerless_texture_functions : require

// Interface only: the bindings, push constants, group size and outputs its users rely on. It
// computes nothing until its body is written.

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform BoxFilterCB {
    layout(offset = 0) ivec2 Resolution;
    layout(offset = 8) ivec2 ResolutionScale;
    layout(offset = 16) ivec2 Misalignment;
} gConstants;

layout(set = 0, binding = 1) uniform texture2D gInput;
// Bound to a render target's downsampled texture: the format is the render-target colour format.
layout(set = 0, binding = 2, rgba8) uniform writeonly image2D gOutput;

void main() {
}
