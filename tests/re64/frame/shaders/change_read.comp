#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Reads a change back through its sampled set: one word per pixel, the colour's four bytes packed
// from red upwards, then one word per pixel for the mask.
layout(local_size_x = 8, local_size_y = 8) in;
layout(set = 0, binding = 1) uniform texture2D gColor;
layout(set = 0, binding = 3) uniform utexture2D gBoolean;
layout(set = 1, binding = 0) buffer Words {
    uint words[];
} words;
layout(push_constant) uniform Size {
    uint width;
    uint height;
} size;

void main() {
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    uint index = uint(pixel.y) * size.width + uint(pixel.x);
    words.words[index] = packUnorm4x8(texelFetch(gColor, pixel, 0));
    words.words[size.width * size.height + index] = texelFetch(gBoolean, pixel, 0).r;
}
