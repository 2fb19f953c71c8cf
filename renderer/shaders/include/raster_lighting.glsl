// Modern lighting of the pixel stage: the draw's point lights (binding 37, from
// `modernLightIndex`, `modernLightCount` of them) lit at the pixel's world position and normal
// and added to the shade colour. Each light gives col x max(N . L, 0) / (kc + kl d + kq d^2),
// L the unit vector to the light at distance d; a denominator that is not positive counts as 1.
// A draw takes at most ModernLightLimit lights; the specialiser takes no loops, so they are
// written out.

const uint ModernLightWords = 12u;
const uint ModernLightLimit = 8u;

vec3 modernLightWord3(uint word) {
    return vec3(uintBitsToFloat(ModernLights[word]), uintBitsToFloat(ModernLights[word + 1u]),
                uintBitsToFloat(ModernLights[word + 2u]));
}

vec3 pointLight(uint k, vec3 position, vec3 normal) {
    vec3 light = vec3(0.0);
    if (k < min(gConstants.modernLightCount, ModernLightLimit)) {
        uint base = (gConstants.modernLightIndex + k) * ModernLightWords;
        vec3 toLight = modernLightWord3(base) - position;
        float d = length(toLight);
        float lambert = d > 0.0 ? max(dot(normal, toLight / d), 0.0) : 1.0;
        float kc = uintBitsToFloat(ModernLights[base + 9u]);
        float kl = uintBitsToFloat(ModernLights[base + 10u]);
        float kq = uintBitsToFloat(ModernLights[base + 11u]);
        float denominator = kc + kl * d + kq * d * d;
        light = modernLightWord3(base + 3u) * lambert / (denominator > 0.0 ? denominator : 1.0);
    }
    return light;
}

// The shade colour with the draw's point lights added; a count of 0 leaves it as it is.
vec4 modernLitShade(vec4 shade, vec3 position, vec3 normal) {
    if (gConstants.modernLightCount != 0u) {
        vec3 n = length(normal) > 0.0 ? normalize(normal) : vec3(0.0);
        vec3 sum = pointLight(0u, position, n) + pointLight(1u, position, n) + pointLight(2u, position, n) +
                   pointLight(3u, position, n) + pointLight(4u, position, n) + pointLight(5u, position, n) +
                   pointLight(6u, position, n) + pointLight(7u, position, n);
        shade.rgb = clamp(shade.rgb + sum, 0.0, 1.0);
    }
    return shade;
}
