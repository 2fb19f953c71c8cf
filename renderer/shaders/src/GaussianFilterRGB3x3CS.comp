#version 450
#extension GL_EXT_samplerless_texture_functions : require

// 3 x 3 Gaussian blur of the colour channels. The kernel is the outer product of the binomial
// row (1 2 1) / 4:
//
//     1 2 1
//     2 4 2   / 16
//     1 2 1
//
// Neighbours are read through gSampler (clampClamp of nearest), so a tap past the edge takes the
// edge texel. Alpha is the centre texel's, unfiltered: it carries coverage, not colour. One thread
// per output texel; threads past TextureSize write nothing.

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform TextureCB {
    layout(offset = 0) uvec2 TextureSize;
    layout(offset = 8) vec2 TexelSize; // 1 / TextureSize
} gConstants;

layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2, rgba32f) uniform writeonly image2D gOutput;
layout(set = 0, binding = 3) uniform sampler gSampler;

vec4 tap(vec2 centre, int dx, int dy) {
    return textureLod(sampler2D(gInput, gSampler), centre + vec2(dx, dy) * gConstants.TexelSize, 0.0);
}

void main() {
    const uvec2 texel = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(texel, gConstants.TextureSize))) {
        return;
    }
    const vec2 centre = (vec2(texel) + 0.5) * gConstants.TexelSize;
    const float weights[3] = float[3](0.25, 0.5, 0.25);
    vec3 sum = vec3(0.0);
    for (int dy = -1; dy <= 1; dy++) {
        for (int dx = -1; dx <= 1; dx++) {
            sum += tap(centre, dx, dy).rgb * (weights[dx + 1] * weights[dy + 1]);
        }
    }
    imageStore(gOutput, ivec2(texel), vec4(sum, tap(centre, 0, 0).a));
}
