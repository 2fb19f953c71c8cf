#version 450
#extension GL_EXT_samplerless_texture_functions : require

// Interface only: the bindings, push constants, group size and outputs its users rely on. It
// computes nothing until its body is written.

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform TextureDecodeCB {
    layout(offset = 0) uvec2 Resolution;
    layout(offset = 8) uint fmt;
    layout(offset = 12) uint siz;
    layout(offset = 16) uint address;
    layout(offset = 20) uint stride;
    layout(offset = 24) uint tlut;
    layout(offset = 28) uint palette;
} gConstants;

layout(set = 0, binding = 1) uniform utexture1D TMEM;
layout(set = 0, binding = 2, rgba8) uniform writeonly image2D RGBA32;

void main() {
}
