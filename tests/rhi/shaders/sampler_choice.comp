#version 450
// Samples texture 1 of a two-texture array through two immutable samplers, at two coordinates,
// once with the texture index read from a buffer and once with it written out, and writes the red
// of each sample.
layout(local_size_x = 1) in;
layout(set = 0, binding = 0) uniform texture2D images[2];
layout(set = 0, binding = 1) uniform sampler linearClamp;
layout(set = 0, binding = 2) uniform sampler nearestWrap;
layout(set = 0, binding = 3) readonly buffer Given {
    uint index;
} given;
layout(set = 0, binding = 4) buffer Written {
    uint words[];
} written;

uint red(vec4 texel) {
    return uint(texel.r * 255.0 + 0.5);
}

void main() {
    uint k = 0u;
    for (int i = 0; i < 2; i++) {
        vec2 at = vec2(i == 0 ? 0.5 : 1.25, 0.5);
        written.words[k++] = red(textureLod(sampler2D(images[given.index], nearestWrap), at, 0.0));
        written.words[k++] = red(textureLod(sampler2D(images[given.index], linearClamp), at, 0.0));
        written.words[k++] = red(textureLod(sampler2D(images[1], nearestWrap), at, 0.0));
        written.words[k++] = red(textureLod(sampler2D(images[1], linearClamp), at, 0.0));
    }
}
