#include "re64/common/color_converter.hpp"
#include "re64/common/command_warning.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using RE64::ColorConverter;
using RE64::float4;

void expectColor(const float4& got, const float4& want) {
    EXPECT_FLOAT_EQ(got.x, want.x);
    EXPECT_FLOAT_EQ(got.y, want.y);
    EXPECT_FLOAT_EQ(got.z, want.z);
    EXPECT_FLOAT_EQ(got.w, want.w);
}

TEST(ColorConverter, Rgba16ToFloat) {
    expectColor(ColorConverter::RGBA16::toRGBAF(0xFFFF), {1, 1, 1, 1});
    expectColor(ColorConverter::RGBA16::toRGBAF(0x0001), {0, 0, 0, 1});
    expectColor(ColorConverter::RGBA16::toRGBAF(0x0000), {0, 0, 0, 0});
    // red 0b10000, green 0b00001, blue 0b11111: widened to 0x84, 0x08, 0xFF.
    expectColor(ColorConverter::RGBA16::toRGBAF(0x807E), {132.0f / 255, 8.0f / 255, 1, 0});
}

TEST(ColorConverter, FloatToRgba16RoundsHalfDown) {
    EXPECT_EQ(ColorConverter::RGBA16::toRGBA({1.2f, -0.5f, 0.5f, 0.0f}), 0xF81E);
    struct Case {
        float channel;
        uint16_t red5;
    };
    // 8-bit values before the shift by 3: 127 -> 15, 128 -> 16, 136 -> 17.
    const Case cases[] = {
        {127.5f / 255, 15}, {127.51f / 255, 16}, {135.51f / 255, 17}, {2.0f, 31}, {-1.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel * 255);
        EXPECT_EQ(ColorConverter::RGBA16::toRGBA({c.channel, 0, 0, 0}), c.red5 << 11);
    }
    // Alpha is set when it rounds to a non-zero byte.
    EXPECT_EQ(ColorConverter::RGBA16::toRGBA({0, 0, 0, 0.5f / 255}), 0);
    EXPECT_EQ(ColorConverter::RGBA16::toRGBA({0, 0, 0, 0.51f / 255}), 1);
}

TEST(ColorConverter, Rgba32BothWays) {
    EXPECT_EQ(ColorConverter::RGBA32::toRGBA({1, 0, 0, 1}), 0xFF0000FFu);
    EXPECT_EQ(ColorConverter::RGBA32::toRGBA({127.5f / 255, 127.51f / 255, 2.0f, -3.0f}), 0x7F80FF00u);
    expectColor(ColorConverter::RGBA32::toRGBAF(0x80FF0040u), {128.0f / 255, 1, 0, 64.0f / 255});
    for (uint32_t c : {0x00000000u, 0x12345678u, 0xFFFFFFFFu, 0x7F80817Eu}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(ColorConverter::RGBA32::toRGBA(ColorConverter::RGBA32::toRGBAF(c)), c);
    }
}

TEST(ColorConverter, Depth16) {
    EXPECT_EQ(ColorConverter::D16::toF(0), 0.0f);
    EXPECT_EQ(ColorConverter::D16::toF(0xFFFC), 1.0f);
    EXPECT_EQ(ColorConverter::D16::toF(0x2000), static_cast<float>(0x20000) / 262143.0f);
    // The two delta bits are ignored; exponent 6 adds 0x3F000 with no shift of the mantissa.
    EXPECT_EQ(ColorConverter::D16::toF(0x0007), ColorConverter::D16::toF(0x0004));
    EXPECT_EQ(ColorConverter::D16::toF(0xC004), static_cast<float>(0x3F000 + 1) / 262143.0f);
    EXPECT_EQ(ColorConverter::D16::toF(0x0004), static_cast<float>(1 << 6) / 262143.0f);
}

TEST(CommandWarning, HoldsTheWholeText) {
    for (size_t n : {0u, 1u, 15u, 16u, 255u, 256u, 4097u}) {
        SCOPED_TRACE(n);
        std::string text(n, 'x');
        if (n > 0) {
            text.back() = 'Z';
        }
        const RE64::CommandWarning w = RE64::CommandWarning::format("%s", text.c_str());
        EXPECT_EQ(w.message, text);
        EXPECT_EQ(w.message.size(), n);
    }
    const RE64::CommandWarning w = RE64::CommandWarning::format("Tile %u is %d bytes over (%s)", 7u, -12, "TMEM");
    EXPECT_EQ(w.message, "Tile 7 is -12 bytes over (TMEM)");
}

} // namespace
