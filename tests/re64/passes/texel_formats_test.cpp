// The native encodings' CPU twin and the native target's size rules against values worked by hand
// from the console's formats, the noise seed against a plain TEA written here, and the tile-format
// and raw-TMEM decoders against texels worked from their bytes.
#include "re64/gpu/framebuffer.hpp"
#include "re64/gpu/native_target.hpp"
#include "re64/passes/texel_formats.hpp"
#include "tmem_texels.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

namespace native_formats {

namespace TF = RE64::TexelFormats;
using RE64::NativeTarget;

TEST(NativeSizes, RowsAndFormats) {
    struct Case {
        uint32_t width, height, siz, bytes;
    };
    const Case cases[] = {
        {320, 240, 2, 153600}, {321, 1, 0, 160}, {320, 240, 3, 307200}, {3, 1, 0, 1}, {6, 2, 1, 12}, {0, 10, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " siz " << c.siz);
        EXPECT_EQ(NativeTarget::getNativeSize(c.width, c.height, c.siz), c.bytes);
    }
    EXPECT_EQ(NativeTarget::getBufferFormat(0), rhi::RenderFormat::R8_UINT);
    EXPECT_EQ(NativeTarget::getBufferFormat(1), rhi::RenderFormat::R8_UINT);
    EXPECT_EQ(NativeTarget::getBufferFormat(2), rhi::RenderFormat::R16_UINT);
    EXPECT_EQ(NativeTarget::getBufferFormat(3), rhi::RenderFormat::R32_UINT);
    EXPECT_EQ(NativeTarget::getBufferFormat(4), rhi::RenderFormat::UNKNOWN);
    EXPECT_EQ(uint32_t(rhi::RenderFormat::R8_UINT), 51u);
    EXPECT_EQ(uint32_t(rhi::RenderFormat::R16_UINT), 46u);
    EXPECT_EQ(uint32_t(rhi::RenderFormat::R32_UINT), 35u);
}

TEST(TexelFormats, SixteenBitColour) {
    struct Case {
        const char* name;
        TF::Color color;
        uint32_t dither;
        bool hdr;
        uint32_t value;
    };
    const Case cases[] = {
        {"white", {1, 1, 1, 1}, 0, false, 0xFFFF},
        {"red 121 without dither", {121 / 255.0f, 0, 0, 0}, 0, false, 0x7800},
        {"red 121 with dither 7", {121 / 255.0f, 0, 0, 0}, 7, false, 0x8000},
        {"coverage 4 sets alpha", {0.2f, 0.4f, 0.6f, 4 / 255.0f}, 0, false, 0x3327},
        {"coverage 3 leaves it", {0.2f, 0.4f, 0.6f, 3 / 255.0f}, 0, false, 0x3326},
        {"dither saturates at 255", {1, 1, 1, 0}, 7, false, 0xFFFE},
        {"hdr coverage counts 16-bit alpha", {0, 0, 0, 4 / 65535.0f}, 0, true, 0x0001},
        {"negative channels clamp", {-1, -1, -1, 0}, 0, false, 0x0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TF::encodeRGBA5551(c.color, c.dither, c.hdr), c.value);
        EXPECT_EQ(TF::encodeNativeColor(c.color, 2, 0, 0, c.dither, c.hdr), c.value);
    }
    // Stored in console order: 0x3327 is the bytes 0x33, 0x27.
    const uint32_t stored = TF::swapNativeElement(0x3327, 2);
    const uint8_t first = uint8_t(stored & 0xFF), second = uint8_t(stored >> 8);
    EXPECT_EQ(first, 0x33);
    EXPECT_EQ(second, 0x27);
    const TF::Color decoded = TF::decodeRGBA5551(0x3327);
    EXPECT_FLOAT_EQ(decoded[0], float((6 << 3) | (6 >> 2)) / 255.0f);
    EXPECT_FLOAT_EQ(decoded[1], float((12 << 3) | (12 >> 2)) / 255.0f);
    EXPECT_FLOAT_EQ(decoded[2], float((19 << 3) | (19 >> 2)) / 255.0f);
    EXPECT_EQ(decoded[3], 1.0f);
}

TEST(TexelFormats, OtherSizesAndFormats) {
    const TF::Color color{0.2f, 0.4f, 0.6f, 1.0f};
    EXPECT_EQ(TF::encodeNativeColor(color, 3, 0, 0, 7, false), 0x336699FFu);
    EXPECT_EQ(TF::encodeNativeColor(color, 1, 4, 0, 0, false), 51u) << "even column: red";
    EXPECT_EQ(TF::encodeNativeColor(color, 1, 2, 1, 0, false), 102u) << "odd column: green";
    EXPECT_EQ(TF::encodeNativeColor(color, 1, 0, 0, 0, false), 0u) << "8-bit RGBA has no conversion";
    EXPECT_EQ(TF::encodeNativeColor(color, 2, 3, 0, 0, false), 0u) << "16-bit IA has no conversion";
    EXPECT_EQ(TF::encodeNativeColor(color, 0, 4, 0, 0, false), 0u);
    EXPECT_EQ(TF::decodeNativeColor(0x336699FF, 3, 0), (TF::Color{0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1}));
    EXPECT_EQ(TF::decodeNativeColor(51, 1, 0), (TF::Color{0.2f, 0.2f, 0.2f, 0.2f}));
    EXPECT_EQ(TF::decodeNativeColor(0xFFFF, 2, 2), (TF::Color{0, 0, 0, 0}));
    EXPECT_EQ(TF::swapNativeElement(0x11223344, 3), 0x44332211u);
    EXPECT_EQ(TF::swapNativeElement(0xAB, 1), 0xABu);
}

TEST(TexelFormats, Depth) {
    struct Case {
        float depth;
        uint32_t value;
    };
    const Case cases[] = {{0.0f, 0x0000}, {0.25f, 0x1000}, {0.5f, 0x2000}, {0.75f, 0x3FFC}, {1.0f, 0xFFFC},
                          {-0.5f, 0x0000}, {2.0f, 0xFFFC}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        EXPECT_EQ(TF::encodeDepth(c.depth), c.value);
    }
    EXPECT_FLOAT_EQ(TF::decodeDepth16(0x2000), 131072.0f / 262143.0f);
    EXPECT_FLOAT_EQ(TF::decodeDepth16(0xFFFC), 1.0f);
    EXPECT_FLOAT_EQ(TF::decodeDepth16(0xFFFF), 1.0f) << "the slope bits are ignored";
    // Every code with clear slope bits decodes to the lowest depth of its step, which encodes back to it.
    for (uint32_t code = 0; code < 0x10000; code += 4) {
        ASSERT_EQ(TF::encodeDepth(TF::decodeDepth16(code)), code) << std::hex << code;
    }
}

// TEA with 16 rounds over (seed, index), written from the cipher's description.
uint32_t plainTea(uint32_t v0, uint32_t v1) {
    const uint32_t k[4] = {0xA341316Cu, 0xC8013EA4u, 0xAD90777Du, 0x7E95761Eu};
    uint32_t sum = 0;
    for (int i = 0; i < 16; i++) {
        sum += 0x9E3779B9u;
        v0 += ((v1 << 4) + k[0]) ^ (v1 + sum) ^ ((v1 >> 5) + k[1]);
        v1 += ((v0 << 4) + k[2]) ^ (v0 + sum) ^ ((v0 >> 5) + k[3]);
    }
    return v0;
}

TEST(TexelFormats, DitherValuesAndNoise) {
    // Pixel (4, 1): index (1 & 3) x 4 + (4 & 3) = 4.
    EXPECT_EQ(TF::ditherValue(0, 4, 1, 0), 4u);
    EXPECT_EQ(TF::ditherValue(1, 4, 1, 0), 4u);
    EXPECT_EQ(TF::ditherValue(0, 3, 0, 0), 7u);
    EXPECT_EQ(TF::ditherValue(1, 1, 2, 0), 7u);
    EXPECT_EQ(TF::ditherValue(2, 9, 9, 0x1234567D), 5u);
    EXPECT_EQ(TF::ditherValue(3, 1, 2, 0xFF), 0u);
    EXPECT_EQ(TF::ditherValue(9, 1, 2, 0xFF), 0u);
    const uint32_t seeds[] = {0, 1, 0xDEADBEEF, 0xFFFFFFFF};
    const uint32_t indices[] = {0, 1, 319, 76799, 0x7FFFFFFF};
    for (uint32_t seed : seeds) {
        for (uint32_t index : indices) {
            SCOPED_TRACE(testing::Message() << seed << " " << index);
            EXPECT_EQ(TF::nativeNoiseSeed(seed, index), plainTea(seed, index));
        }
    }
}

std::array<int, 4> bytesOf(const TF::Color& c) {
    return {int(std::lround(c[0] * 255)), int(std::lround(c[1] * 255)), int(std::lround(c[2] * 255)),
            int(std::lround(c[3] * 255))};
}

TEST(TexelFormats, TileFormatDecoders) {
    struct Case {
        const char* name;
        uint32_t value, siz, fmt;
        std::array<int, 4> expected;
    };
    const Case cases[] = {
        {"IA4 0x7: I 3 -> 96 + 12 + 1, A 1", 0x7, 0, 3, {109, 109, 109, 255}},
        {"IA4 0x8: I 4 -> 128 + 16 + 2, A 0", 0x8, 0, 3, {146, 146, 146, 0}},
        {"IA8 0x5A", 0x5A, 1, 3, {85, 85, 85, 170}},
        {"IA16 0x12FE", 0x12FE, 2, 3, {0x12, 0x12, 0x12, 0xFE}},
        {"I4 0x3 x 17", 0x3, 0, 4, {51, 51, 51, 51}},
        {"I8 0xC8", 0xC8, 1, 4, {200, 200, 200, 200}},
        {"I16 reads as IA 8-8", 0x4080, 2, 4, {64, 64, 64, 128}},
        {"RGBA16 0x0843: 1, 1, 1 widened to 8, alpha 1", 0x0843, 2, 0, {8, 8, 8, 255}},
        {"YUV16 reads as RGBA 5-5-5-1", 0xF800, 2, 1, {255, 0, 0, 0}},
        {"RGBA32", 0x01020304, 3, 0, {1, 2, 3, 4}},
        {"RGBA8 (not sampled by the console) as intensity", 0x40, 1, 0, {64, 64, 64, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bytesOf(TF::decodeTexel(c.value, c.siz, c.fmt)), c.expected);
    }
    EXPECT_EQ(bytesOf(TF::decodePaletteEntry(0xFFFF07FF, 0)), (std::array<int, 4>{0, 255, 255, 255}))
        << "only the low 16 bits";
    EXPECT_EQ(bytesOf(TF::decodePaletteEntry(0x60A0, 1)), (std::array<int, 4>{96, 96, 96, 160}));
}

TEST(TexelFormats, TMEMAddresses) {
    struct Case {
        const char* name;
        uint32_t address, stride, siz;
        int x, y;
        bool lowerHalf;
        uint32_t expected;
    };
    const Case cases[] = {
        {"4-bit: two texels a byte", 0x40, 8, 0, 5, 0, false, 0x42},
        {"4-bit x = -1: the byte before", 0x40, 8, 0, -1, 0, false, 0x3F},
        {"8-bit odd row: 0x40 + 8 + 3, XOR 4", 0x40, 8, 1, 3, 1, false, 0x4F},
        {"16-bit row 2 keeps its order", 0x40, 16, 2, 1, 2, false, 0x62},
        {"16-bit row -1 is odd: 0x40 - 16 + 2, XOR 4", 0x40, 16, 2, 1, -1, false, 0x36},
        {"32-bit: two bytes a texel in each half", 0x100, 8, 3, 3, 0, true, 0x106},
        {"32-bit odd row", 0x100, 8, 3, 1, 1, true, 0x10E},
        {"lower half masks 0x7FF", 0x7F8, 8, 3, 4, 0, true, 0x000},
        {"the whole TMEM masks 0xFFF", 0xFF8, 8, 2, 5, 0, false, 0x002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TF::tmemTexelAddress(c.address, c.stride, c.siz, c.x, c.y, c.lowerHalf), c.expected);
    }
    EXPECT_EQ(TF::tmemJoinTexel(0, 4, 0xAB, 0, 0, 0), 0xAu) << "even column: high nibble";
    EXPECT_EQ(TF::tmemJoinTexel(0, -1, 0xAB, 0, 0, 0), 0xBu) << "odd column: low nibble";
    EXPECT_EQ(TF::tmemJoinTexel(2, 0, 0x12, 0x34, 0x56, 0x78), 0x1234u);
    EXPECT_EQ(TF::tmemJoinTexel(3, 0, 0x12, 0x34, 0x56, 0x78), 0x12345678u);
    EXPECT_EQ(TF::tmemPaletteAddress(0xF, 0, 15), 0xFF8u) << "palette 15, entry 15: the last word";
    EXPECT_EQ(TF::tmemPaletteAddress(0x1FF, 1, 15), 0xFF8u) << "8-bit indices ignore the palette number";
    EXPECT_TRUE(TF::tmemUsesPalette(2, 1, 2));
    EXPECT_TRUE(TF::tmemUsesPalette(2, 0, 3));
    EXPECT_FALSE(TF::tmemUsesPalette(2, 1, 1)) << "bit 14 alone does not enable the palette";
    EXPECT_FALSE(TF::tmemUsesPalette(2, 2, 2)) << "16-bit colour index";
    EXPECT_FALSE(TF::tmemUsesPalette(4, 1, 2)) << "intensity";
}

TEST(TexelFormats, RawTMEMTexelsByHand) {
    const std::vector<uint8_t> tmem = tmem_texels::image();
    for (const tmem_texels::Row& row : tmem_texels::rows()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(bytesOf(TF::readTMEMTexel(tmem.data(), tmem.size(), row.tile, row.tlutMode, row.x, row.y)),
                  row.expected);
    }
    // Bytes short of the whole TMEM: the CPU reader never reads past them.
    const uint8_t one = 0x99;
    EXPECT_EQ(bytesOf(TF::readTMEMTexel(&one, 1, {4, 1, 8, 0x400, 0}, 0, 7, 3)), (std::array<int, 4>{153, 153, 153, 153}));
}

TEST(FramebufferRecord, Geometry) {
    RE64::Framebuffer fb;
    fb.siz = 2;
    fb.width = 320;
    fb.height = 240;
    fb.addressStart = 0x100000;
    fb.addressEnd = fb.addressStart + fb.imageRowBytes(fb.width) * fb.height;
    EXPECT_EQ(fb.imageRowBytes(320), 640u);
    EXPECT_EQ(fb.addressEnd, 0x100000u + 240 * 640);
    EXPECT_TRUE(fb.contains(fb.addressStart, fb.addressEnd));
    EXPECT_FALSE(fb.overlaps(fb.addressEnd, fb.addressEnd + 64));
    fb.siz = 0;
    EXPECT_EQ(fb.imageRowBytes(3), 1u);
    fb.ditherPatterns = {5, 9, 9, 1};
    EXPECT_EQ(fb.bestDitherPattern(), 1u);
}

// Expected channels as bytes of 0..255; the decoders give byte / 255.
void expectColor(const TF::Color& actual, std::array<uint32_t, 4> bytes) {
    for (int c = 0; c < 4; c++) {
        EXPECT_FLOAT_EQ(actual[c], float(bytes[c]) / 255.0f) << "channel " << c;
    }
}

TEST(TexelFormats, NarrowChannelsRepeatTheirBits) {
    struct Case {
        uint32_t bits, value, widened;
    };
    const Case cases[] = {
        {3, 0, 0},
        {3, 1, 36},  // 001 -> 001 001 00 = 0x24
        {3, 5, 182}, // 101 -> 101 101 10 = 0xB6
        {3, 7, 255},
        {4, 1, 17},  // 0001 0001
        {4, 9, 153}, // 1001 1001
        {4, 15, 255},
        {5, 1, 8},    // 00001 000
        {5, 16, 132}, // 10000 100
        {5, 31, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, value " << c.value);
        const float widened = c.bits == 3 ? TF::widenChannel3(c.value)
                            : c.bits == 4 ? TF::widenChannel4(c.value)
                                          : TF::widenChannel5(c.value);
        EXPECT_FLOAT_EQ(widened, float(c.widened) / 255.0f);
    }
}

TEST(TexelFormats, IntensityAlphaTexels) {
    struct Case {
        const char* name;
        uint32_t value, siz;
        std::array<uint32_t, 4> rgba;
    };
    const Case cases[] = {
        // I3 A1: 1011 -> I 101 = 182, A 1
        {"IA 4, alpha set", 0xB, 0, {182, 182, 182, 255}},
        // 0110 -> I 011 = 011 011 01 = 109, A 0
        {"IA 4, alpha clear", 0x6, 0, {109, 109, 109, 0}},
        // I4 A4: F8 -> I 15 = 255, A 8 = 136
        {"IA 8", 0xF8, 1, {255, 255, 255, 136}},
        {"IA 8, low nibble alpha", 0x3F, 1, {51, 51, 51, 255}},
        // I8 A8: 07 C1 -> I 7, A 193
        {"IA 16", 0x07C1, 2, {7, 7, 7, 193}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectColor(TF::decodeIA(c.value, c.siz), c.rgba);
        expectColor(TF::decodeTexel(c.value, c.siz, 3), c.rgba);
    }
}

TEST(TexelFormats, PaletteEntriesInBothFormats) {
    struct Case {
        const char* name;
        uint32_t entry, format;
        std::array<uint32_t, 4> rgba;
    };
    const Case cases[] = {
        // RGBA 5-5-5-1: F801 -> red 31, alpha 1
        {"RGBA red", 0xF801, 0, {255, 0, 0, 255}},
        // 07C1 -> green 00111 11 = 31, alpha 1
        {"RGBA green", 0x07C1, 0, {0, 255, 0, 255}},
        // 003E -> blue 31, alpha 0
        {"RGBA blue, clear", 0x003E, 0, {0, 0, 255, 0}},
        // IA 8-8: F801 -> I 248, A 1
        {"IA", 0xF801, 1, {248, 248, 248, 1}},
        // bits above the 16 of an entry are not part of it
        {"IA upper bits", 0x1F801, 1, {248, 248, 248, 1}},
        {"RGBA upper bits", 0xFFFF0000, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectColor(TF::decodePaletteEntry(c.entry, c.format), c.rgba);
    }
}

TEST(TexelFormats, TexelsOfEverySizeAndFormat) {
    constexpr uint32_t RGBA = 0, CI = 2, I = 4;
    struct Case {
        const char* name;
        uint32_t value, siz, fmt;
        std::array<uint32_t, 4> rgba;
    };
    const Case cases[] = {
        // 4-bit intensity 9 x 17 = 153 in every channel
        {"I 4", 0x9, 0, I, {153, 153, 153, 153}},
        // a palette index read without its palette is its intensity
        {"CI 4 without palette", 0x9, 0, CI, {153, 153, 153, 153}},
        {"only the low 4 bits", 0xF9, 0, I, {153, 153, 153, 153}},
        {"I 8", 0x3F, 1, I, {63, 63, 63, 63}},
        {"CI 8 without palette", 0xF8, 1, CI, {248, 248, 248, 248}},
        // 0x1234: red 00010 = 2 -> 16, green (0x1234 >> 6) & 31 = 8 -> 66, blue 26 -> 214, alpha 0
        {"RGBA 16", 0x1234, 2, RGBA, {16, 66, 214, 0}},
        // 16-bit intensity is I8 A8: 12 34
        {"I 16", 0x1234, 2, I, {18, 18, 18, 52}},
        {"RGBA 32", 0x12345678, 3, RGBA, {0x12, 0x34, 0x56, 0x78}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectColor(TF::decodeTexel(c.value, c.siz, c.fmt), c.rgba);
    }
}

} // namespace native_formats
