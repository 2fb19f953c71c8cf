#include "re64/passes/texel_formats.hpp"

#include <algorithm>
#include <cmath>

namespace RE64::TexelFormats {

namespace {

// Round half to even, as the shaders' roundEven (the default floating-point rounding mode).
float roundEven(float value) {
    return std::nearbyint(value);
}

} // namespace

float widenChannel5(uint32_t c) {
    return float((c << 3) | (c >> 2)) / 255.0f;
}

const std::array<uint32_t, 16> DitherPatternMagicSquare = {0, 6, 1, 7, 4, 2, 5, 3, 3, 5, 2, 4, 7, 1, 6, 0};
const std::array<uint32_t, 16> DitherPatternBayer = {0, 4, 1, 5, 4, 0, 5, 1, 3, 7, 2, 6, 7, 3, 6, 2};

uint32_t swapNativeElement(uint32_t value, uint32_t siz) {
    if (siz == 2) {
        return ((value & 0xFFu) << 8) | ((value >> 8) & 0xFFu);
    }
    if (siz == 3) {
        return (value << 24) | ((value & 0xFF00u) << 8) | ((value >> 8) & 0xFF00u) | (value >> 24);
    }
    return value;
}

uint32_t encodeDepth18(uint32_t z) {
    z &= 0x3FFFFu;
    uint32_t e = 0;
    while (e < 7 && (z & (0x20000u >> e)) != 0) {
        e++;
    }
    const uint32_t m = z >> (6 - std::min(6u, e));
    return (e << 13) | ((m << 2) & 0x1FFCu);
}

uint32_t encodeDepth(float depth) {
    return encodeDepth18(uint32_t(int32_t(roundEven(std::clamp(depth, 0.0f, 1.0f) * 262143.0f))));
}

float decodeDepth16(uint32_t value) {
    const uint32_t e = (value >> 13) & 7;
    const uint32_t m = (value >> 2) & 0x7FF;
    return float((m << (6 - std::min(6u, e))) + 0x40000u - (0x40000u >> e)) / 262143.0f;
}

Color decodeRGBA5551(uint32_t value) {
    return {widenChannel5((value >> 11) & 31), widenChannel5((value >> 6) & 31), widenChannel5((value >> 1) & 31),
            float(value & 1)};
}

uint32_t encodeRGBA5551(const Color& color, uint32_t dither, bool usesHDR) {
    uint32_t c5[3];
    for (int c = 0; c < 3; c++) {
        const uint32_t c8 = uint32_t(roundEven(std::clamp(color[c] * 255.0f, 0.0f, 255.0f)));
        c5[c] = std::min(c8 + dither, 255u) >> 3;
    }
    const float range = usesHDR ? 65535.0f : 255.0f;
    const uint32_t coverage = uint32_t(std::fmod(roundEven(color[3] * range), 8.0f));
    const uint32_t alpha = (coverage >> 2) & 1;
    return (c5[0] << 11) | (c5[1] << 6) | (c5[2] << 1) | alpha;
}

Color decodeRGBA8888(uint32_t value) {
    return {float(value >> 24) / 255.0f, float((value >> 16) & 0xFF) / 255.0f, float((value >> 8) & 0xFF) / 255.0f,
            float(value & 0xFF) / 255.0f};
}

uint32_t encodeRGBA8888(const Color& color) {
    uint32_t value = 0;
    for (int c = 0; c < 4; c++) {
        value = (value << 8) | uint32_t(roundEven(std::clamp(color[c], 0.0f, 1.0f) * 255.0f));
    }
    return value;
}

Color decodeNativeColor(uint32_t value, uint32_t siz, uint32_t fmt) {
    if (siz == 1) {
        const float c = float(value) / 255.0f;
        return {c, c, c, c};
    }
    if (siz == 2 && fmt == 0) {
        return decodeRGBA5551(value);
    }
    if (siz == 3 && fmt == 0) {
        return decodeRGBA8888(value);
    }
    return {0.0f, 0.0f, 0.0f, 0.0f};
}

uint32_t encodeNativeColor(const Color& color, uint32_t siz, uint32_t fmt, uint32_t column, uint32_t dither,
                           bool usesHDR) {
    if (siz == 1 && (fmt == 4 || fmt == 2)) {
        const float c = (column & 1) != 0 ? color[1] : color[0];
        return uint32_t(roundEven(std::clamp(c, 0.0f, 1.0f) * 255.0f));
    }
    if (siz == 2 && fmt == 0) {
        return encodeRGBA5551(color, dither, usesHDR);
    }
    if (siz == 3 && fmt == 0) {
        return encodeRGBA8888(color);
    }
    return 0;
}

uint32_t nativeNoiseSeed(uint32_t seed, uint32_t index) {
    uint32_t lo = seed;
    uint32_t hi = index;
    uint32_t sum = 0;
    for (int n = 0; n < 16; n++) {
        sum += 0x9E3779B9u;
        lo += ((hi << 4) + 0xA341316Cu) ^ (hi + sum) ^ ((hi >> 5) + 0xC8013EA4u);
        hi += ((lo << 4) + 0xAD90777Du) ^ (lo + sum) ^ ((lo >> 5) + 0x7E95761Eu);
    }
    return lo;
}

uint32_t ditherValue(uint32_t pattern, uint32_t x, uint32_t y, uint32_t noiseSeed) {
    const uint32_t i = (y & 3) * 4 + (x & 3);
    switch (pattern) {
    case 0:
        return DitherPatternMagicSquare[i];
    case 1:
        return DitherPatternBayer[i];
    case 2:
        return noiseSeed & 7;
    default:
        return 0;
    }
}

float widenChannel3(uint32_t c) {
    return float((c << 5) | (c << 2) | (c >> 1)) / 255.0f;
}

float widenChannel4(uint32_t c) {
    return float(c * 17) / 255.0f;
}

Color decodeIA(uint32_t value, uint32_t siz) {
    float i = 0.0f;
    float a = 0.0f;
    if (siz == 0) {
        i = widenChannel3((value >> 1) & 7);
        a = float(value & 1);
    } else if (siz == 1) {
        i = widenChannel4((value >> 4) & 15);
        a = widenChannel4(value & 15);
    } else {
        i = float((value >> 8) & 0xFF) / 255.0f;
        a = float(value & 0xFF) / 255.0f;
    }
    return {i, i, i, a};
}

Color decodePaletteEntry(uint32_t entry, uint32_t paletteFormat) {
    return paletteFormat == 1 ? decodeIA(entry & 0xFFFF, 2) : decodeRGBA5551(entry & 0xFFFF);
}

Color decodeTexel(uint32_t value, uint32_t siz, uint32_t fmt) {
    if (fmt == 3) {
        return decodeIA(value, siz);
    }
    if (siz == 0) {
        const float i = widenChannel4(value & 15);
        return {i, i, i, i};
    }
    if (siz == 1) {
        const float i = float(value & 0xFF) / 255.0f;
        return {i, i, i, i};
    }
    if (siz == 2) {
        return fmt == 4 ? decodeIA(value, 2) : decodeRGBA5551(value & 0xFFFF);
    }
    return decodeRGBA8888(value);
}

} // namespace RE64::TexelFormats
