// The colour combiner: per cycle and per channel (A - B) x C + D on 8-bit values, as the RDP
// documents it, with the rounding ((A - B) x C + D x 256 + 128) >> 8 and the result clamped to
// 0..255. Selector tables and the approximations are in renderer/shaders/RASTER_MODEL.md.
// Pixel stage only; include after raster_params.glsl.

#include "raster_noise.glsl"

int noiseByte(uint stream) {
    return int(pixelNoise(stream) & 0xFFu);
}

// Everything a selector can name, as integers. ONE is 256 so that (1 - 0) x C + 0 is C exactly.
struct CombinerInputs {
    ivec4 combined;
    ivec4 texel0;
    ivec4 texel1;
    ivec4 prim;
    ivec4 shade;
    ivec4 env;
    ivec3 keyCenter;
    ivec3 keyScale;
    int lodFraction;
    int primLodFraction;
    int k4;
    int k5;
    int noise;
};
const int CombinerOne = 256;

// Codes 0 to 5 name the same six sources in every colour field; the fields differ from 6 on.
ivec3 rgbCommonInput(uint selector, CombinerInputs i) {
    ivec3 value = ivec3(0);
    switch (selector) {
    case 0u: value = i.combined.rgb; break;
    case 1u: value = i.texel0.rgb; break;
    case 2u: value = i.texel1.rgb; break;
    case 3u: value = i.prim.rgb; break;
    case 4u: value = i.shade.rgb; break;
    default: value = i.env.rgb; break;
    }
    return value;
}

ivec3 rgbInputA(uint selector, CombinerInputs i) {
    ivec3 value = ivec3(0);
    if (selector <= 5u) {
        value = rgbCommonInput(selector, i);
    } else if (selector == 6u) {
        value = ivec3(CombinerOne);
    } else if (selector == 7u) {
        value = ivec3(i.noise);
    }
    return value;
}

ivec3 rgbInputB(uint selector, CombinerInputs i) {
    ivec3 value = ivec3(0);
    if (selector <= 5u) {
        value = rgbCommonInput(selector, i);
    } else if (selector == 6u) {
        value = i.keyCenter;
    } else if (selector == 7u) {
        value = ivec3(i.k4);
    }
    return value;
}

ivec3 rgbInputC(uint selector, CombinerInputs i) {
    ivec3 value = ivec3(0);
    if (selector <= 5u) {
        value = rgbCommonInput(selector, i);
    } else {
        switch (selector) {
        case 6u: value = i.keyScale; break;
        case 7u: value = ivec3(i.combined.a); break;
        case 8u: value = ivec3(i.texel0.a); break;
        case 9u: value = ivec3(i.texel1.a); break;
        case 10u: value = ivec3(i.prim.a); break;
        case 11u: value = ivec3(i.shade.a); break;
        case 12u: value = ivec3(i.env.a); break;
        case 13u: value = ivec3(i.lodFraction); break;
        case 14u: value = ivec3(i.primLodFraction); break;
        case 15u: value = ivec3(i.k5); break;
        default: break;
        }
    }
    return value;
}

ivec3 rgbInputD(uint selector, CombinerInputs i) {
    ivec3 value = ivec3(0);
    if (selector <= 5u) {
        value = rgbCommonInput(selector, i);
    } else if (selector == 6u) {
        value = ivec3(CombinerOne);
    }
    return value;
}

// Alpha A, B and D share one table; C has the LOD fractions where the others have COMBINED and ONE.
int alphaInputABD(uint selector, CombinerInputs i) {
    int value = 0;
    switch (selector) {
    case 0u: value = i.combined.a; break;
    case 1u: value = i.texel0.a; break;
    case 2u: value = i.texel1.a; break;
    case 3u: value = i.prim.a; break;
    case 4u: value = i.shade.a; break;
    case 5u: value = i.env.a; break;
    case 6u: value = CombinerOne; break;
    default: break;
    }
    return value;
}

int alphaInputC(uint selector, CombinerInputs i) {
    int value = 0;
    switch (selector) {
    case 0u: value = i.lodFraction; break;
    case 1u: value = i.texel0.a; break;
    case 2u: value = i.texel1.a; break;
    case 3u: value = i.prim.a; break;
    case 4u: value = i.shade.a; break;
    case 5u: value = i.env.a; break;
    case 6u: value = i.primLodFraction; break;
    default: break;
    }
    return value;
}

ivec3 combineRGB(ivec3 a, ivec3 b, ivec3 c, ivec3 d) {
    return clamp(((a - b) * c + d * 256 + 128) >> 8, ivec3(0), ivec3(255));
}
int combineAlpha(int a, int b, int c, int d) {
    return clamp(((a - b) * c + d * 256 + 128) >> 8, 0, 255);
}

// One cycle with the eight selectors of its two combine-word fields. The selectors are plain
// values, not a struct, so that specialisation folds the switches they pick.
ivec4 combineCycle(uint rgbA, uint rgbB, uint rgbC, uint rgbD, uint alphaA, uint alphaB, uint alphaC, uint alphaD,
                   CombinerInputs i) {
    ivec3 rgb = combineRGB(rgbInputA(rgbA, i), rgbInputB(rgbB, i), rgbInputC(rgbC, i), rgbInputD(rgbD, i));
    int alpha = combineAlpha(alphaInputABD(alphaA, i), alphaInputABD(alphaB, i), alphaInputC(alphaC, i),
                             alphaInputABD(alphaD, i));
    return ivec4(rgb, alpha);
}

ivec4 combineFirstCycle(CombinerInputs i) {
    return combineCycle(bitsOf(paramCcL(), 20u, 4u), bitsOf(paramCcH(), 28u, 4u), bitsOf(paramCcL(), 15u, 5u),
                        bitsOf(paramCcH(), 15u, 3u), bitsOf(paramCcL(), 12u, 3u), bitsOf(paramCcH(), 12u, 3u),
                        bitsOf(paramCcL(), 9u, 3u), bitsOf(paramCcH(), 9u, 3u), i);
}

ivec4 combineSecondCycle(CombinerInputs i) {
    return combineCycle(bitsOf(paramCcL(), 5u, 4u), bitsOf(paramCcH(), 24u, 4u), bitsOf(paramCcL(), 0u, 5u),
                        bitsOf(paramCcH(), 6u, 3u), bitsOf(paramCcH(), 21u, 3u), bitsOf(paramCcH(), 3u, 3u),
                        bitsOf(paramCcH(), 18u, 3u), bitsOf(paramCcH(), 0u, 3u), i);
}

// One-cycle mode runs the second cycle's selectors with COMBINED reading 0. Two-cycle mode runs
// the first cycle, then the second with COMBINED holding the first's result and the two texels
// swapped, as the second cycle sees them.
ivec4 combine(CombinerInputs i) {
    ivec4 result = ivec4(0);
    i.combined = ivec4(0);
    if (cycleType() == CycleTwo) {
        i.combined = combineFirstCycle(i);
        ivec4 texel0 = i.texel0;
        i.texel0 = i.texel1;
        i.texel1 = texel0;
    }
    result = combineSecondCycle(i);
    return result;
}
