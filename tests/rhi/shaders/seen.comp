#version 450
// Writes back what it was given: a specialisation constant, a word of a read-only buffer, the red
// of layer 1 of a texture array at its first texel, and two push constants.
layout(local_size_x = 1) in;
layout(constant_id = 3) const uint FIRST = 1;
layout(set = 0, binding = 0) uniform texture2DArray images;
layout(set = 0, binding = 1) uniform sampler pointSampler;
layout(set = 0, binding = 2) readonly buffer Given {
    uint words[];
} given;
layout(set = 0, binding = 3) buffer Written {
    uint words[];
} written;
layout(push_constant) uniform Pushed {
    layout(offset = 16) uint a;
    uint b;
} pushed;

void main() {
    vec4 texel = textureLod(sampler2DArray(images, pointSampler), vec3(0.1, 0.1, 1.0), 0.0);
    written.words[0] = FIRST;
    written.words[1] = given.words[1];
    written.words[2] = uint(texel.r * 255.0 + 0.5);
    written.words[3] = pushed.a;
    written.words[4] = pushed.b;
}
