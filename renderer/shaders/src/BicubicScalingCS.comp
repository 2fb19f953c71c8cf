#version 450
#extension GL_EXT_samplerless_texture_functions : require

// Scales gInput (InputResolution) to gOutput (OutputResolution) with the Catmull-Rom cubic, the
// Keys kernel with a = -0.5:
//
//     W(x) =  1.5|x|^3 - 2.5|x|^2 + 1          for |x| <= 1
//     W(x) = -0.5|x|^3 + 2.5|x|^2 - 4|x| + 2   for 1 < |x| < 2
//     W(x) =  0                                otherwise
//
// It passes through the input texels (W(0) = 1, W(1) = W(2) = 0), so a flat image stays flat and
// an unscaled one is copied, and it overshoots slightly at edges (outputs may leave 0..1).
//
// Output texel o maps to input position s = (o + 0.5) x In / Out - 0.5 on each axis, with texel
// centres at whole numbers. With i = floor(s) and f = s - i, the four taps i - 1 .. i + 2 weigh
// W(1 + f), W(f), W(1 - f), W(2 - f); the 2D result is the sum over the 4 x 4 taps of the
// product of the two axes' weights. Taps are read through gSampler (clampClamp of nearest), so
// those past the edge take the edge texel. All four channels are filtered alike.

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform BicubicCB {
    layout(offset = 0) uvec2 InputResolution;
    layout(offset = 8) uvec2 OutputResolution;
} gConstants;

layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2, rgba32f) uniform writeonly image2D gOutput;
layout(set = 0, binding = 3) uniform sampler gSampler;

float cubic(float x) {
    x = abs(x);
    if (x <= 1.0) {
        return (1.5 * x - 2.5) * x * x + 1.0;
    }
    if (x < 2.0) {
        return ((-0.5 * x + 2.5) * x - 4.0) * x + 2.0;
    }
    return 0.0;
}

vec4 weightsOf(float f) {
    return vec4(cubic(1.0 + f), cubic(f), cubic(1.0 - f), cubic(2.0 - f));
}

void main() {
    const uvec2 texel = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(texel, gConstants.OutputResolution))) {
        return;
    }
    const vec2 inputSize = vec2(gConstants.InputResolution);
    const vec2 position = (vec2(texel) + 0.5) * inputSize / vec2(gConstants.OutputResolution) - 0.5;
    const vec2 first = floor(position);
    const vec2 fraction = position - first;
    const vec4 weightsX = weightsOf(fraction.x);
    const vec4 weightsY = weightsOf(fraction.y);
    vec4 sum = vec4(0.0);
    for (int j = 0; j < 4; j++) {
        vec4 row = vec4(0.0);
        for (int i = 0; i < 4; i++) {
            const vec2 tapCentre = (first + vec2(i - 1, j - 1) + 0.5) / inputSize;
            row += textureLod(sampler2D(gInput, gSampler), tapCentre, 0.0) * weightsX[i];
        }
        sum += row * weightsY[j];
    }
    imageStore(gOutput, ivec2(texel), sum);
}
