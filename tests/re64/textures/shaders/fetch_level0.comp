#version 450
// Writes every texel of level 0 of the texture, as four 8-bit channels (red in the low byte), to
// the buffer in rows of the texture's width: one invocation per texel.
layout(local_size_x = 1) in;
layout(set = 0, binding = 0) uniform texture2D image;
layout(set = 0, binding = 1) uniform sampler nearest;
layout(set = 0, binding = 2) buffer Written {
    uint words[];
} written;

void main() {
    ivec2 at = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = textureSize(sampler2D(image, nearest), 0);
    uvec4 c = uvec4(texelFetch(sampler2D(image, nearest), at, 0) * 255.0 + 0.5);
    written.words[at.y * size.x + at.x] = c.r | (c.g << 8) | (c.b << 16) | (c.a << 24);
}
