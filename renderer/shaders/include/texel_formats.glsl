// The console's native texel encodings, shared by every shader that moves pixels between native
// and GPU form.
//
// 16-bit depth code: an 18-bit depth z (0..262143) kept as a 3-bit exponent e (the leading one
// bits of z, at most 7) in bits 15..13 and an 11-bit mantissa in bits 12..2; bits 1..0 are the
// depth-slope field, always 0 here.
//
// RGBA 5-5-5-1: red bits 15..11, green 10..6, blue 5..1, alpha bit 0; a 5-bit channel widens to
// 8 bits as (c << 3) | (c >> 2).
#ifndef TEXEL_FORMATS_GLSL
#define TEXEL_FORMATS_GLSL

// The caller clamps z to 0..262143 where the rule asks for it; only the low 18 bits are read.
uint encodeDepth18(uint z) {
    z &= 0x3FFFFu;
    uint e = 0u;
    while (e < 7u && (z & (0x20000u >> e)) != 0u) {
        e++;
    }
    uint m = z >> (6u - min(6u, e));
    return (e << 13u) | ((m << 2u) & 0x1FFCu);
}

// Depth (not clamped) to its 16-bit code; the 18-bit value is rounded half to even.
uint encodeDepth16(float depth) {
    return encodeDepth18(uint(int(roundEven(depth * 262143.0))));
}

float decodeDepth16(uint value) {
    uint e = (value >> 13u) & 7u;
    uint m = (value >> 2u) & 0x7FFu;
    uint z = (m << (6u - min(6u, e))) + 0x40000u - (0x40000u >> e);
    return float(z) / 262143.0;
}

float widenChannel5(uint c) {
    return float((c << 3u) | (c >> 2u)) / 255.0;
}

vec4 decodeRGBA5551(uint value) {
    return vec4(widenChannel5((value >> 11u) & 31u), widenChannel5((value >> 6u) & 31u),
                widenChannel5((value >> 1u) & 31u), float(value & 1u));
}

// Colour to RGBA 5-5-5-1 with dither value `dither` (0..7). Coverage lives in the low alpha
// bits: the alpha bit is bit 2 of round(alpha x range) mod 8, range 65535 for the 16-bit colour
// format and 255 for the 8-bit one.
uint encodeRGBA5551(vec4 color, uint dither, bool usesHDR) {
    uvec3 c8 = uvec3(roundEven(clamp(color.rgb * 255.0, 0.0, 255.0)));
    uvec3 c5 = min(c8 + uvec3(dither), uvec3(255u)) >> 3u;
    float range = usesHDR ? 65535.0 : 255.0;
    uint coverage = uint(mod(roundEven(color.a * range), 8.0));
    uint alpha = (coverage >> 2u) & 1u;
    return (c5.r << 11u) | (c5.g << 6u) | (c5.b << 1u) | alpha;
}

#endif
