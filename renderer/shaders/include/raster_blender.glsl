// The blender, (P x A + M x B) / (A + B) per cycle, on dual-source blending.
//
// The target's blending is fixed: output 0 x w + memory x (1 - w), w being output 1's alpha. So
// every blender value is carried as a pair: .rgb the part that does not come from memory, .a the
// weight of the memory colour. The formula is linear in its colours, so each cycle maps pairs to a
// pair, and at the end w = 1 - .a and output 0 = .rgb / w give exactly the blended colour. This
// covers every blender class the front end assigns (and the unclassified two-cycle forms too);
// only the memory alpha is not readable here and counts as 1. Pixel stage only.

struct BlenderInputs {
    vec4 pixel;      // the cycle's pixel colour as a pair: the combiner's, or the first cycle's blend
    float pixelAlpha; // combined alpha, after the coverage selections
    float shadeAlpha;
    vec3 blendColor;
    vec4 fogColor;
};

vec4 blenderColor(uint selector, BlenderInputs i) {
    vec4 value = vec4(0.0);
    switch (selector) {
    case 0u: value = i.pixel; break;
    case 1u: value = vec4(0.0, 0.0, 0.0, 1.0); break; // memory
    case 2u: value = vec4(i.blendColor, 0.0); break;
    default: value = vec4(i.fogColor.rgb, 0.0); break;
    }
    return value;
}

float blenderFactorA(uint selector, BlenderInputs i) {
    float value = 0.0;
    switch (selector) {
    case 0u: value = i.pixelAlpha; break;
    case 1u: value = i.fogColor.a; break;
    case 2u: value = i.shadeAlpha; break;
    default: break;
    }
    return value;
}

float blenderFactorB(uint selector, float a) {
    float value = 0.0;
    switch (selector) {
    case 0u: value = 1.0 - a; break;
    case 1u: value = 1.0; break; // memory alpha
    case 2u: value = 1.0; break;
    default: break;
    }
    return value;
}

// Cycle 0 takes the selectors in bits 30, 26, 22 and 18 of the low other-mode word, cycle 1 those
// in 28, 24, 20 and 16. A cycle whose A + B is 0 weighs nothing, neither P nor memory: black, as
// the console's blender sums weighted products. (Passing P through instead would keep memory where
// a pipeline that sees no memory weight does not blend, so the dynamic and specialised modules
// would differ.)
vec4 blendCycle(uint cycle, BlenderInputs i) {
    uint shift = cycle == 0u ? 2u : 0u;
    uint p = bitsOf(paramOmL(), 28u + shift, 2u);
    uint a = bitsOf(paramOmL(), 24u + shift, 2u);
    uint m = bitsOf(paramOmL(), 20u + shift, 2u);
    uint b = bitsOf(paramOmL(), 16u + shift, 2u);
    float factorA = blenderFactorA(a, i);
    float factorB = blenderFactorB(b, factorA);
    vec4 result = vec4(0.0);
    if (factorA + factorB > 0.0) {
        result = (blenderColor(p, i) * factorA + blenderColor(m, i) * factorB) / (factorA + factorB);
    }
    return result;
}

// The last cycle blends only with the blend-always bit; without it the cycle passes its P through.
vec4 lastBlendCycle(uint cycle, BlenderInputs i) {
    vec4 result = blenderColor(bitsOf(paramOmL(), cycle == 0u ? 30u : 28u, 2u), i);
    if (blendAlways()) {
        result = blendCycle(cycle, i);
    }
    return result;
}

// One-cycle mode uses the cycle-0 selectors; two-cycle mode runs cycle 0, whose result is cycle
// 1's pixel colour. Copy and fill modes do not blend.
vec4 blend(BlenderInputs i) {
    vec4 result = i.pixel;
    uint cycles = cycleType();
    if (cycles == CycleOne) {
        result = lastBlendCycle(0u, i);
    } else if (cycles == CycleTwo) {
        i.pixel = blendCycle(0u, i);
        result = lastBlendCycle(1u, i);
    }
    return result;
}
