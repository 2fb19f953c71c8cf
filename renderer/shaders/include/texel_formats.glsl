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

// Native elements sit in buffers in the console's byte order: 8-bit elements as they are, 16-bit
// ones with their two bytes exchanged, 32-bit ones with their four bytes reversed. The swap is its
// own inverse.
uint swapNativeElement(uint value, uint siz) {
    if (siz == 2u) {
        return ((value & 0xFFu) << 8u) | ((value >> 8u) & 0xFFu);
    }
    if (siz == 3u) {
        return (value << 24u) | ((value & 0xFF00u) << 8u) | ((value >> 8u) & 0xFF00u) | (value >> 24u);
    }
    return value;
}

vec4 decodeRGBA8888(uint value) {
    return vec4(float(value >> 24u), float((value >> 16u) & 0xFFu), float((value >> 8u) & 0xFFu),
                float(value & 0xFFu)) / 255.0;
}

uint encodeRGBA8888(vec4 color) {
    uvec4 c = uvec4(roundEven(clamp(color, 0.0, 1.0) * 255.0));
    return (c.r << 24u) | (c.g << 16u) | (c.b << 8u) | c.a;
}

// A native colour element (already swapped) as the GPU holds it. 8-bit elements are intensities;
// 16-bit and 32-bit ones have a conversion only as RGBA (format 0), the rest read as 0.
vec4 decodeNativeColor(uint value, uint siz, uint fmt) {
    if (siz == 1u) {
        return vec4(float(value) / 255.0);
    }
    if (siz == 2u && fmt == 0u) {
        return decodeRGBA5551(value);
    }
    if (siz == 3u && fmt == 0u) {
        return decodeRGBA8888(value);
    }
    return vec4(0.0);
}

// The RDP's 4 x 4 colour dither matrices, row by row.
const uint DitherPatternMagicSquare[16] = uint[16](0u, 6u, 1u, 7u, 4u, 2u, 5u, 3u, 3u, 5u, 2u, 4u, 7u, 1u, 6u, 0u);
const uint DitherPatternBayer[16] = uint[16](0u, 4u, 1u, 5u, 4u, 0u, 5u, 1u, 3u, 7u, 2u, 6u, 7u, 3u, 6u, 2u);

// Per-pixel noise: 16 rounds of the TEA mix over (seed, pixel index). The key words are the ones
// the CPU-effects shader uses, so rows replayed from recorded seeds come out the same everywhere.
uint nativeNoiseSeed(uint seed, uint index) {
    uint lo = seed;
    uint hi = index;
    uint sum = 0u;
    for (uint n = 0u; n < 16u; n++) {
        sum += 0x9E3779B9u;
        lo += ((hi << 4u) + 0xA341316Cu) ^ (hi + sum) ^ ((hi >> 5u) + 0xC8013EA4u);
        hi += ((lo << 4u) + 0xAD90777Du) ^ (lo + sum) ^ ((lo >> 5u) + 0x7E95761Eu);
    }
    return lo;
}

// Dither value 0..7 of pattern 0 (magic square), 1 (Bayer), 2 (noise); 0 for 3 (none) and above.
uint ditherValue(uint pattern, uvec2 pixel, uint noiseSeed) {
    uint i = (pixel.y & 3u) * 4u + (pixel.x & 3u);
    if (pattern == 0u) {
        return DitherPatternMagicSquare[i];
    }
    if (pattern == 1u) {
        return DitherPatternBayer[i];
    }
    if (pattern == 2u) {
        return noiseSeed & 7u;
    }
    return 0u;
}

// A GPU colour as the native element of `siz` and image format `fmt` (not yet swapped); formats
// without a conversion give 0. 8-bit I and CI images keep red on even columns, green on odd ones.
uint encodeNativeColor(vec4 color, uint siz, uint fmt, uint column, uint dither, bool usesHDR) {
    if (siz == 1u && (fmt == 4u || fmt == 2u)) {
        float c = (column & 1u) != 0u ? color.g : color.r;
        return uint(roundEven(clamp(c, 0.0, 1.0) * 255.0));
    }
    if (siz == 2u && fmt == 0u) {
        return encodeRGBA5551(color, dither, usesHDR);
    }
    if (siz == 3u && fmt == 0u) {
        return encodeRGBA8888(color);
    }
    return 0u;
}

// Channel widening of the narrow texel fields: 4 bits repeat (c x 17), 3 bits repeat their
// pattern down the byte ((c << 5) | (c << 2) | (c >> 1)), 1 bit is 0 or 255.
float widenChannel4(uint c) {
    return float(c * 17u) / 255.0;
}

float widenChannel3(uint c) {
    return float((c << 5u) | (c << 2u) | (c >> 1u)) / 255.0;
}

// An intensity-alpha texel: 4-bit is I3 A1, 8-bit I4 A4, 16-bit I8 A8 (intensity in the high
// bits); it reads as (I, I, I, A).
vec4 decodeIA(uint value, uint siz) {
    float i;
    float a;
    if (siz == 0u) {
        i = widenChannel3((value >> 1u) & 7u);
        a = float(value & 1u);
    } else if (siz == 1u) {
        i = widenChannel4((value >> 4u) & 15u);
        a = widenChannel4(value & 15u);
    } else {
        i = float((value >> 8u) & 0xFFu) / 255.0;
        a = float(value & 0xFFu) / 255.0;
    }
    return vec4(i, i, i, a);
}

// A palette entry: RGBA 5-5-5-1 for palette format 0, IA 8-8 for format 1.
vec4 decodePaletteEntry(uint entry, uint paletteFormat) {
    return paletteFormat == 1u ? decodeIA(entry & 0xFFFFu, 2u) : decodeRGBA5551(entry & 0xFFFFu);
}

// A texel of `siz` and format `fmt` (RGBA 0, YUV 1, CI 2, IA 3, I 4) holding its bits in the low
// (4 << siz) bits of `value`, colour-indexed texels excluded (they need the palette). RGBA and
// YUV read as RGBA 5-5-5-1 at 16 bits and 8-8-8-8 at 32; I at 4 and 8 bits is (I, I, I, I); the
// narrow RGBA/YUV sizes, which the console does not sample, read as intensity; 16-bit I as IA 8-8.
// One return only, so that the raster modules' build can inline it.
vec4 decodeTexel(uint value, uint siz, uint fmt) {
    vec4 color;
    if (fmt == 3u) {
        color = decodeIA(value, siz);
    } else if (siz == 0u) {
        color = vec4(widenChannel4(value & 15u));
    } else if (siz == 1u) {
        color = vec4(float(value & 0xFFu) / 255.0);
    } else if (siz == 2u) {
        color = fmt == 4u ? decodeIA(value, 2u) : decodeRGBA5551(value & 0xFFFFu);
    } else {
        color = decodeRGBA8888(value);
    }
    return color;
}

// Raw TMEM: the 4096 bytes of texture memory in the console's byte order, as the loads leave them.
// A tile's texel (x, y) starts at byte address + y x stride + x x bits / 8, with 32-bit texels
// counted as their 16-bit half in each bank; odd rows have the two 32-bit halves of each 64-bit
// word exchanged (address XOR 4). 4-bit texels share a byte, the even column in the high nibble.
// 32-bit texels keep red and green in the lower 2 KiB and blue and alpha at the same offset in the
// upper 2 KiB. With a palette the texels stay in the lower half and the upper half holds 256
// 16-bit entries, one 64-bit word each (the palette load writes four copies).
//
// The byte address of the texel's first byte; `lowerHalf` keeps it within the lower 2 KiB (32-bit
// texels, palette mode), else within the whole 4 KiB. Negative coordinates wrap like the hardware's
// address arithmetic.
uint tmemTexelAddress(uint address, uint stride, uint siz, int x, int y, bool lowerHalf) {
    int offset = siz >= 3u ? x * 2 : (x << siz) >> 1;
    uint a = (address + uint(y) * stride + uint(offset)) ^ ((uint(y) & 1u) << 2u);
    return a & (lowerHalf ? 0x7FFu : 0xFFFu);
}

// The texel of `siz` from its bytes: b0 and b1 at the texel's address and the next one, b2 and b3
// at the same two in the upper half (32-bit only); a 4-bit texel takes its nibble by column.
uint tmemJoinTexel(uint siz, int x, uint b0, uint b1, uint b2, uint b3) {
    uint value;
    if (siz == 0u) {
        value = (x & 1) == 0 ? (b0 >> 4u) & 15u : b0 & 15u;
    } else if (siz == 1u) {
        value = b0 & 0xFFu;
    } else if (siz == 2u) {
        value = ((b0 & 0xFFu) << 8u) | (b1 & 0xFFu);
    } else {
        value = ((b0 & 0xFFu) << 24u) | ((b1 & 0xFFu) << 16u) | ((b2 & 0xFFu) << 8u) | (b3 & 0xFFu);
    }
    return value;
}

// Palette mode from other-mode high bits 14-15 (the word AND 0xC000, shifted down): bit 1 enables
// the palette, bit 0 picks IA 8-8 entries over RGBA 5-5-5-1. Colour-indexed texels of 4 and 8 bits
// read through it; without it their index reads as an intensity.
bool tmemUsesPalette(uint fmt, uint siz, uint tlutMode) {
    return fmt == 2u && siz <= 1u && (tlutMode & 2u) != 0u;
}

// The byte address of a palette entry: a 4-bit texel indexes the 16 entries of the tile's palette.
uint tmemPaletteAddress(uint value, uint siz, uint palette) {
    uint index = siz == 0u ? ((palette & 15u) << 4u) | (value & 15u) : value & 0xFFu;
    return 0x800u + (index << 3u);
}

// A texel read from TMEM: a colour-indexed one through its palette entry (the 16-bit entry from
// its two bytes), every other as decodeTexel reads it (an unpaletted index as an intensity).
vec4 decodeTMEMTexel(uint value, uint siz, uint fmt, uint tlutMode, uint entry) {
    return tmemUsesPalette(fmt, siz, tlutMode) ? decodePaletteEntry(entry, tlutMode & 1u)
                                               : decodeTexel(value, siz, fmt == 2u ? 4u : fmt);
}

#endif
