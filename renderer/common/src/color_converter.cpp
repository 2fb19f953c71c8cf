#include "re64/common/color_converter.hpp"

#include <algorithm>
#include <cmath>

namespace RE64 {

namespace {

// Channel in 0..1 to 0..255: clamped first, then nearest with an exact half going down. NaN
// counts as 0.
uint32_t toByte(float channel) {
    const float scaled = channel * 255.0f;
    if (!(scaled > 0.0f)) {
        return 0;
    }
    const float clamped = std::min(scaled, 255.0f);
    return static_cast<uint32_t>(std::ceil(clamped - 0.5f));
}

float fiveBitsToFloat(uint32_t v) { return static_cast<float>((v << 3) | (v >> 2)) / 255.0f; }

} // namespace

float4 ColorConverter::RGBA16::toRGBAF(uint16_t color) {
    return {fiveBitsToFloat((color >> 11) & 0x1Fu), fiveBitsToFloat((color >> 6) & 0x1Fu),
            fiveBitsToFloat((color >> 1) & 0x1Fu), (color & 1u) != 0 ? 1.0f : 0.0f};
}

uint16_t ColorConverter::RGBA16::toRGBA(const float4& color) {
    const uint32_t r = toByte(color.x) >> 3;
    const uint32_t g = toByte(color.y) >> 3;
    const uint32_t b = toByte(color.z) >> 3;
    const uint32_t a = toByte(color.w) != 0 ? 1u : 0u;
    return static_cast<uint16_t>((r << 11) | (g << 6) | (b << 1) | a);
}

float4 ColorConverter::RGBA32::toRGBAF(uint32_t color) {
    return {static_cast<float>((color >> 24) & 0xFFu) / 255.0f, static_cast<float>((color >> 16) & 0xFFu) / 255.0f,
            static_cast<float>((color >> 8) & 0xFFu) / 255.0f, static_cast<float>(color & 0xFFu) / 255.0f};
}

uint32_t ColorConverter::RGBA32::toRGBA(const float4& color) {
    return (toByte(color.x) << 24) | (toByte(color.y) << 16) | (toByte(color.z) << 8) | toByte(color.w);
}

float ColorConverter::D16::toF(uint16_t depth) {
    const uint32_t exponent = depth >> 13;
    const uint32_t mantissa = (depth >> 2) & 0x7FFu;
    const uint32_t shift = 6 - std::min(exponent, 6u);
    const uint32_t value = (mantissa << shift) + (0x40000u - (0x40000u >> exponent));
    return static_cast<float>(value) / 262143.0f;
}

} // namespace RE64
