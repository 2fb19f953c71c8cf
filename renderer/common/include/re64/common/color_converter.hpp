#pragma once

// Conversions between the console's colour and depth encodings and floats in 0..1.

#include "re64/common/math.hpp"

#include <cstdint>

namespace RE64 {

struct ColorConverter {
    // 5-5-5-1: red in bits 15..11, green 10..6, blue 5..1, alpha bit 0.
    struct RGBA16 {
        static float4 toRGBAF(uint16_t color);
        // Channels are clamped to 0..1 before rounding; an exact half rounds down.
        static uint16_t toRGBA(const float4& color);
    };

    // 8-8-8-8 with red in the top byte.
    struct RGBA32 {
        static float4 toRGBAF(uint32_t color);
        static uint32_t toRGBA(const float4& color);
    };

    // The console's compressed 16-bit depth (3-bit exponent, 11-bit mantissa, 2-bit delta).
    struct D16 {
        static float toF(uint16_t depth);
    };
};

} // namespace RE64
