// Framebuffer reinterpretation and VI output on the software rasteriser with validation on. Every
// expected texel is worked by hand from the pixel formats written beside the shaders' sources
// (REINTERPRET_MODEL.md, VIDEO_INTERFACE_MODEL.md); the working sits beside each row. Noise dither
// rows take their dither values from the CPU twin of the shared encoders. The reinterpretation
// constants come from the framebuffer manager's own set-up and recording code.
#include "gpu_context.hpp"
#include "gpu_resources.hpp"

#include "re64/frame/framebuffer_manager.hpp"
#include "re64/passes/texel_formats.hpp"
#include "rhi/render_descriptor_builders.hpp"
#include "test_support/images.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using re64_test::Rgba;
using rhi::RenderFormat;
using rhi::RenderTextureLayout;

// A reinterpretation as the full sync asks for it: formats, palette format (0 none, 1 RGBA 5-5-5-1,
// 2 IA 8-8, as the shader reads it), the dither the source was written with.
struct Reinterpretation {
    uint32_t srcSiz, srcFmt, dstSiz, dstFmt, tlutFormat, ditherPattern;
    int32_t ditherOffset[2] = {0, 0};
    uint32_t ditherRandomSeed = 0;
    // The source copy's width as the manager knows it; 0: the source image's.
    uint32_t copyWidth = 0;
    // The tile's palette number, which picks the 16 entries a 4-bit index reads.
    uint32_t palette = 0;
};

// The palette texture bound to the shader and its texel format.
struct PaletteImage {
    RenderFormat format = RenderFormat::R16_UINT;
    std::vector<uint8_t> bytes;
};

// The placeholder the manager binds when it has no palette: one 16-bit entry.
PaletteImage placeholderPalette(uint16_t entry) {
    PaletteImage image;
    image.bytes.resize(2);
    std::memcpy(image.bytes.data(), &entry, 2);
    return image;
}

struct PaletteEntry {
    uint32_t index; // 4-bit palettes: palette x 16 + texel value
    uint16_t entry;
};

// A palette as the texture cache uploads it: all of TMEM, one byte a texel. Entry n fills the
// 64-bit word at 0x800 + 8n with its high byte first; the rest of the word and every entry not
// given hold junk a misplaced read would show.
PaletteImage tmemPalette(const std::vector<PaletteEntry>& entries) {
    PaletteImage image;
    image.format = RenderFormat::R8_UINT;
    image.bytes.assign(4096, 0xA5);
    for (uint32_t a = 0x800; a < 4096; a += 8) {
        image.bytes[a] = 0xFF;
        image.bytes[a + 1] = 0xFF;
    }
    for (const PaletteEntry& e : entries) {
        image.bytes[0x800 + 8 * e.index] = uint8_t(e.entry >> 8);
        image.bytes[0x800 + 8 * e.index + 1] = uint8_t(e.entry);
    }
    return image;
}

struct ViConstants {
    float videoResolution[2];
    float textureResolution[2];
    float gamma;
};

constexpr uint32_t Siz4 = 0, Siz8 = 1, Siz16 = 2, Siz32 = 3;
constexpr uint32_t FmtRGBA = 0, FmtCI = 2, FmtIA = 3, FmtI = 4;
constexpr uint32_t DitherMagic = 0, DitherBayer = 1, DitherNoise = 2, DitherNone = 3;
constexpr float GammaVI = 0.45454544f;

// 8-bit texel values of one output texel.
using Texel = std::array<uint32_t, 4>;

float unit(uint32_t byte) {
    return float(byte) / 255.0f;
}

// The constants exactly as the framebuffer manager fills them: its operation record, the
// destination copy its set-up sizes from the source copy, and the recording's constant fill.
RE64::FbReinterpretCB managerConstants(const Reinterpretation& r, uint32_t copyWidth, uint32_t height, bool high) {
    // A palette format reaches the shader as the operation's format + 1, and only with a palette.
    const uint64_t tlutHash = r.tlutFormat != 0 ? 1 : 0;
    const uint32_t tlutFormat = r.tlutFormat != 0 ? r.tlutFormat - 1 : 0;
    const RE64::FramebufferOperation op = RE64::FramebufferManager::makeTileReintepretation(
        1, uint8_t(r.srcSiz), uint8_t(r.srcFmt), 2, uint8_t(r.dstSiz), uint8_t(r.dstFmt), true, true, {0, 0},
        {~0u, ~0u}, tlutHash, tlutFormat, uint8_t(r.palette));
    const RE64::FramebufferManager::ReinterpretSize size =
        RE64::FramebufferManager::reinterpretSize(copyWidth, height, uint8_t(r.srcSiz), uint8_t(r.dstSiz));
    RE64::FramebufferManager::TileCopy dst;
    dst.id = 2;
    dst.width = size.width;
    dst.height = size.height;
    dst.sampleScale = size.sampleScale;
    dst.ditherPattern = r.ditherPattern;
    dst.ditherOffset = {r.ditherOffset[0], r.ditherOffset[1]};
    // The seed is the destination id plus the manager's write timestamp, low 32 bits.
    const uint64_t writeTimestamp = uint64_t(r.ditherRandomSeed) - dst.id;
    return RE64::FramebufferManager::reinterpretConstants(dst, op, writeTimestamp, high);
}

class ReinterpretOnGpu : public re64_test::LibraryOnGpu {
protected:
    // Reinterprets a float source image (width x height) into dstWidth x height texels; the
    // destination width is the manager's, checked against the one worked by hand. Each run is done
    // twice: into the "Standard" 8-bit tile-copy format and, through the 16-bit library, into the
    // "High" one, whose channels must be the same values at 16-bit precision (byte x 257).
    std::vector<Texel> run(uint32_t width, uint32_t height, const std::vector<Rgba>& source, uint32_t dstWidth,
                           const Reinterpretation& r, const PaletteImage& palette = placeholderPalette(0)) {
        const std::vector<uint8_t> bytes = dispatch(false, width, height, source, dstWidth, r, palette);
        std::vector<Texel> texels;
        for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
            texels.push_back({bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]});
        }
        const std::vector<uint8_t> high = dispatch(true, width, height, source, dstWidth, r, palette);
        EXPECT_EQ(high.size(), bytes.size() * 2);
        for (size_t i = 0; i < texels.size() * 4 && i * 2 + 1 < high.size(); i++) {
            uint16_t value;
            std::memcpy(&value, &high[i * 2], 2);
            EXPECT_NEAR(int(value), int(texels[i / 4][i % 4]) * 257, 1)
                << "16-bit texel " << i / 4 << " channel " << i % 4;
        }
        return texels;
    }

    std::vector<uint8_t> dispatch(bool high, uint32_t width, uint32_t height, const std::vector<Rgba>& source,
                                  uint32_t dstWidth, const Reinterpretation& r, const PaletteImage& palette) {
        const RE64::FbReinterpretCB constants =
            managerConstants(r, r.copyWidth != 0 ? r.copyWidth : width, height, high);
        EXPECT_EQ(constants.resolution[0], dstWidth);
        EXPECT_EQ(constants.resolution[1], height);
        const RenderFormat outputFormat = high ? RenderFormat::R16G16B16A16_UNORM : RenderFormat::R8G8B8A8_UNORM;
        auto input = re64_test::uploadTexture(*gpu, width, height, RenderFormat::R32G32B32A32_FLOAT, source.data());
        const uint32_t texelBytes = palette.format == RenderFormat::R8_UINT ? 1 : 2;
        const uint32_t entries = uint32_t(palette.bytes.size() / texelBytes);
        auto tlut = re64_test::createTexture(device(), rhi::RenderTextureDimension::TEXTURE_1D, entries, 1,
                                             palette.format);
        auto staging = re64_test::uploadBuffer(device(), palette.bytes.data(), palette.bytes.size());
        gpu->run([&](rhi::RenderCommandList& list) {
            re64_test::recordUpload(list, *tlut, *staging, palette.format, entries, 1);
        });
        auto output = re64_test::createTexture(device(), rhi::RenderTextureDimension::TEXTURE_2D, dstWidth, height,
                                               outputFormat, rhi::RenderTextureFlag::STORAGE);
        rhi::RenderDescriptorSetBuilder builder;
        builder.begin();
        const uint32_t colorIndex = builder.addTexture(1);
        const uint32_t tlutIndex = builder.addTexture(2);
        const uint32_t outputIndex = builder.addReadWriteTexture(3);
        builder.end();
        auto set = device().createDescriptorSet(builder.descriptorSetDesc);
        set->setTexture(colorIndex, input.get(), RenderTextureLayout::SHADER_READ);
        set->setTexture(tlutIndex, tlut.get(), RenderTextureLayout::SHADER_READ);
        set->setTexture(outputIndex, output.get(), RenderTextureLayout::GENERAL);
        const RE64::ShaderRecord& entry = (high ? gpu->highColorLibrary() : library()).fbReinterpret;
        EXPECT_NE(entry.pipeline, nullptr);
        gpu->run([&](rhi::RenderCommandList& list) {
            const rhi::RenderTextureBarrier toGeneral{output.get(), RenderTextureLayout::GENERAL};
            list.barriers(rhi::RenderBarrierStage::COMPUTE, nullptr, 0, &toGeneral, 1);
            list.setPipeline(entry.pipeline.get());
            list.setComputePipelineLayout(entry.pipelineLayout.get());
            list.setComputeDescriptorSet(set.get(), 0);
            list.setComputePushConstants(0, &constants);
            list.dispatch((dstWidth + 7) / 8, (height + 7) / 8, 1);
        });
        return dwg::test::read_back_texels(device(), *gpu->queue, *output, outputFormat, dstWidth, height);
    }

    static Reinterpretation constants(uint32_t srcSiz, uint32_t srcFmt, uint32_t dstSiz, uint32_t dstFmt,
                                      uint32_t tlutFormat = 0, uint32_t ditherPattern = DitherNone) {
        return Reinterpretation{srcSiz, srcFmt, dstSiz, dstFmt, tlutFormat, ditherPattern};
    }
};

void expectTexels(const std::vector<Texel>& actual, const std::vector<Texel>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        SCOPED_TRACE("texel " + std::to_string(i));
        for (int c = 0; c < 4; c++) {
            EXPECT_EQ(actual[i][c], expected[i][c]) << "channel " << c;
        }
    }
}

// Two opaque 16-bit pixels, undithered:
//   (1, 0, 0, 1): red 255 -> 31, coverage 255 mod 8 = 7 -> alpha bit 1: 0xF801, bytes F8 01
//   (0, 0, 1, 1): blue 31 -> 31 << 1 | 1 = 0x003F, bytes 00 3F
const std::vector<Rgba> RedBlue16 = {{1, 0, 0, 1}, {0, 0, 1, 1}};

TEST_F(ReinterpretOnGpu, SixteenBitPixelsReadAsEightBitIntensity) {
    // Bytes F8 01 00 3F in console order, each an intensity in every channel.
    expectTexels(run(2, 1, RedBlue16, 4, constants(Siz16, FmtRGBA, Siz8, FmtI)),
                 {{248, 248, 248, 248}, {1, 1, 1, 1}, {0, 0, 0, 0}, {63, 63, 63, 63}});
}

TEST_F(ReinterpretOnGpu, SixteenBitPixelsReadAsIA8) {
    // I4 A4 widened by x 17: F8 -> (255, 136), 01 -> (0, 17), 00 -> (0, 0), 3F -> (51, 255).
    expectTexels(run(2, 1, RedBlue16, 4, constants(Siz16, FmtRGBA, Siz8, FmtIA)),
                 {{255, 255, 255, 136}, {0, 0, 0, 17}, {0, 0, 0, 0}, {51, 51, 51, 255}});
}

TEST_F(ReinterpretOnGpu, SixteenBitPixelsReadAsCI8ThroughBothPaletteFormats) {
    const PaletteImage palette = tmemPalette({
        {0xF8, 0xF801}, // RGBA: red 31, alpha 1       | IA: I F8 = 248, A 01 = 1
        {0x01, 0x07C1}, // RGBA: green 31, alpha 1     | IA: I 07 = 7, A C1 = 193
        {0x00, 0x0000}, // RGBA: all 0                 | IA: all 0
        {0x3F, 0x003E}, // RGBA: blue 31, alpha 0      | IA: I 0, A 3E = 62
    });
    struct Row {
        uint32_t tlutFormat;
        std::vector<Texel> expected;
    };
    const Row rows[] = {
        {1, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 0, 0}, {0, 0, 255, 0}}},
        {2, {{248, 248, 248, 1}, {7, 7, 7, 193}, {0, 0, 0, 0}, {0, 0, 0, 62}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("palette format " + std::to_string(row.tlutFormat));
        expectTexels(run(2, 1, RedBlue16, 4, constants(Siz16, FmtRGBA, Siz8, FmtCI, row.tlutFormat), palette),
                     row.expected);
    }
}

TEST_F(ReinterpretOnGpu, SixteenBitPixelsReadAsCI4ThroughTheTilesPalette) {
    // Bytes F8 01 00 3F are the indices F 8 0 1 0 0 3 F of palette 5 (entries 0x50 + index); palette
    // 0 holds the junk FFFF, white, so a read that ignored the palette number would show it.
    const PaletteImage palette = tmemPalette({
        {0x5F, 0xF801}, // red 31, alpha 1
        {0x58, 0x07C1}, // green 31, alpha 1
        {0x50, 0x003F}, // blue 31, alpha 1
        {0x51, 0xFFFE}, // white, alpha 0
        {0x53, 0x0842}, // r, g, b 1 -> 1 << 3 | 1 >> 2 = 8, alpha 0
    });
    Reinterpretation r = constants(Siz16, FmtRGBA, Siz4, FmtCI, 1);
    r.palette = 5;
    const Texel red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    expectTexels(run(2, 1, RedBlue16, 8, r, palette),
                 {red, {0, 255, 0, 255}, blue, {255, 255, 255, 0}, blue, blue, {8, 8, 8, 0}, red});
}

TEST_F(ReinterpretOnGpu, CI8WithoutPaletteIsTheIndexAsIntensity) {
    expectTexels(run(2, 1, RedBlue16, 4, constants(Siz16, FmtRGBA, Siz8, FmtCI, 0)),
                 {{248, 248, 248, 248}, {1, 1, 1, 1}, {0, 0, 0, 0}, {63, 63, 63, 63}});
}

TEST_F(ReinterpretOnGpu, CI8OverThePlaceholderPaletteReadsItsOneEntry) {
    // Every index past the 1 x 1 palette reads entry 0 = 0x07C1: green 31, alpha 1.
    expectTexels(run(2, 1, RedBlue16, 4, constants(Siz16, FmtRGBA, Siz8, FmtCI, 1), placeholderPalette(0x07C1)),
                 std::vector<Texel>(4, Texel{0, 255, 0, 255}));
}

TEST_F(ReinterpretOnGpu, ThirtyTwoBitPixelReadsAsTwoSixteenBitTexels) {
    // Bytes 12 34 56 78 -> 0x1234 and 0x5678 as RGBA 5-5-5-1:
    //   0x1234: r 00010 = 2 -> 16, g (0x1234 >> 6) & 31 = 8 -> 66, b (0x1234 >> 1) & 31 = 26 -> 214, a 0
    //   0x5678: r 01010 = 10 -> 82, g 345 & 31 = 25 -> 206, b 11068 & 31 = 28 -> 231, a 0
    const std::vector<Rgba> source = {{unit(0x12), unit(0x34), unit(0x56), unit(0x78)}};
    expectTexels(run(1, 1, source, 2, constants(Siz32, FmtRGBA, Siz16, FmtRGBA)),
                 {{16, 66, 214, 0}, {82, 206, 231, 0}});
}

TEST_F(ReinterpretOnGpu, EightBitPixelsReadAsOneSixteenBitTexel) {
    // 8-bit intensity keeps red on even columns (0x12) and green on odd ones (0x34): 0x1234.
    const std::vector<Rgba> source = {{unit(0x12), 0, 0, 0}, {0, unit(0x34), 0, 0}};
    expectTexels(run(2, 1, source, 1, constants(Siz8, FmtI, Siz16, FmtRGBA)), {{16, 66, 214, 0}});
}

TEST_F(ReinterpretOnGpu, SourceSmallerThanTheScaleReadsItsLastPixel) {
    // The copy should hold two 16-bit pixels (four 8-bit texels) but its texture has one: texels 2
    // and 3 read pixel 0 again.
    Reinterpretation r = constants(Siz16, FmtRGBA, Siz8, FmtI);
    r.copyWidth = 2;
    expectTexels(run(1, 1, {RedBlue16[0]}, 4, r),
                 {{248, 248, 248, 248}, {1, 1, 1, 1}, {248, 248, 248, 248}, {1, 1, 1, 1}});
}

// Grey 5 / 255 on 16 bits: the 5-bit channel is (5 + d) >> 3, 1 (widening to 8) when d >= 3, else 0;
// alpha 1 gives the alpha bit 1.
TEST_F(ReinterpretOnGpu, DitheredSourcesReproduceTheEncodersBits) {
    const uint32_t width = 4, height = 2;
    const std::vector<Rgba> source(width * height, Rgba{unit(5), unit(5), unit(5), 1});
    struct Row {
        const char* name;
        uint32_t pattern;
        int32_t offsetX;
        std::array<uint32_t, 8> dither; // rows 0 and 1, columns 0..3 of the framebuffer position
    };
    const Row rows[] = {
        // magic square rows 0, 1: 0 6 1 7 / 4 2 5 3
        {"magic square", DitherMagic, 0, {0, 6, 1, 7, 4, 2, 5, 3}},
        // Bayer rows 0, 1: 0 4 1 5 / 4 0 5 1
        {"Bayer", DitherBayer, 0, {0, 4, 1, 5, 4, 0, 5, 1}},
        // Bayer shifted by one column: 4 1 5 0 / 0 5 1 4
        {"Bayer offset", DitherBayer, 1, {4, 1, 5, 0, 0, 5, 1, 4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reinterpretation c = constants(Siz16, FmtRGBA, Siz16, FmtRGBA, 0, row.pattern);
        c.ditherOffset[0] = row.offsetX;
        std::vector<Texel> expected;
        for (uint32_t d : row.dither) {
            const uint32_t v = d >= 3 ? 8 : 0;
            expected.push_back({v, v, v, 255});
        }
        expectTexels(run(width, height, source, width, c), expected);
    }
}

TEST_F(ReinterpretOnGpu, NoiseDitherFollowsTheSeed) {
    const uint32_t width = 4, height = 2, seed = 0x1234567u;
    const std::vector<Rgba> source(width * height, Rgba{unit(5), unit(5), unit(5), 1});
    Reinterpretation c = constants(Siz16, FmtRGBA, Siz16, FmtRGBA, 0, DitherNoise);
    c.ditherRandomSeed = seed;
    std::vector<Texel> expected;
    uint32_t ones = 0;
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            // The noise index is the pixel's index in the copy.
            const uint32_t noise = RE64::TexelFormats::nativeNoiseSeed(seed, y * width + x);
            const uint32_t d = RE64::TexelFormats::ditherValue(DitherNoise, x, y, noise);
            const uint32_t v = d >= 3 ? 8 : 0;
            ones += v != 0;
            expected.push_back({v, v, v, 255});
        }
    }
    // The seed gives both outcomes, so a constant dither would fail.
    ASSERT_GT(ones, 0u);
    ASSERT_LT(ones, width * height);
    expectTexels(run(width, height, source, width, c), expected);
}

// ---- VI output ----

class VideoInterfaceOnGpu : public re64_test::LibraryOnGpu {
protected:
    // Draws the VI pass over a width x 1 B8G8R8A8 target; returns its pixels as RGBA bytes.
    std::vector<Texel> draw(const RE64::ShaderRecord& entry, const rhi::RenderSampler* sampler,
                            uint32_t textureWidth, const std::vector<Rgba>& texels, ViConstants constants,
                            uint32_t width) {
        // 8-bit texels: linear filtering of 32-bit float formats is optional in Vulkan.
        std::vector<uint8_t> bytes;
        for (const Rgba& t : texels) {
            for (float c : {t.r, t.g, t.b, t.a}) {
                bytes.push_back(uint8_t(std::lround(c * 255.0f)));
            }
        }
        auto input = re64_test::uploadTexture(*gpu, textureWidth, 1, RenderFormat::R8G8B8A8_UNORM, bytes.data());
        auto target = re64_test::createTexture(device(), rhi::RenderTextureDimension::TEXTURE_2D, width, 1,
                                               RenderFormat::B8G8R8A8_UNORM, rhi::RenderTextureFlag::RENDER_TARGET);
        auto framebuffer = re64_test::createFramebuffer(device(), target.get());
        rhi::RenderDescriptorSetBuilder builder;
        builder.begin();
        const uint32_t inputIndex = builder.addTexture(1);
        builder.addImmutableSampler(2, &sampler);
        builder.end();
        auto set = device().createDescriptorSet(builder.descriptorSetDesc);
        set->setTexture(inputIndex, input.get(), RenderTextureLayout::SHADER_READ);
        EXPECT_NE(entry.pipeline, nullptr);
        gpu->run([&](rhi::RenderCommandList& list) {
            const rhi::RenderTextureBarrier toColor{target.get(), RenderTextureLayout::COLOR_WRITE};
            list.barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
            list.setFramebuffer(framebuffer.get());
            const rhi::RenderViewport viewport{0, 0, float(width), 1, 0, 1};
            const rhi::RenderRect scissor{0, 0, int32_t(width), 1};
            list.setViewports(&viewport, 1);
            list.setScissors(&scissor, 1);
            list.clearColor(0, {0.5f, 0.5f, 0.5f, 0.5f});
            list.setPipeline(entry.pipeline.get());
            list.setGraphicsPipelineLayout(entry.pipelineLayout.get());
            list.setGraphicsDescriptorSet(set.get(), 0);
            list.setGraphicsPushConstants(0, &constants);
            list.drawInstanced(3, 1, 0, 0);
        });
        const dwg::test::Image image =
            dwg::test::read_back_image(device(), *gpu->queue, *target, RenderFormat::B8G8R8A8_UNORM, width, 1);
        std::vector<Texel> pixels;
        for (uint32_t x = 0; x < width; x++) {
            const uint8_t* p = image.pixel(x, 0);
            pixels.push_back({p[0], p[1], p[2], p[3]});
        }
        return pixels;
    }

    std::vector<Texel> regular(const std::vector<Rgba>& texels, ViConstants constants, uint32_t width) {
        return draw(library().videoInterfaceNearest, library().nearest.borderBorder.get(), uint32_t(texels.size()),
                    texels, constants, width);
    }

    std::vector<Texel> pixel(const std::vector<Rgba>& texels, ViConstants constants, uint32_t width) {
        return draw(library().videoInterfacePixel, library().linear.borderBorder.get(), uint32_t(texels.size()),
                    texels, constants, width);
    }
};

// Unorm conversion may round either way and pow is not exact on every device: one step either side.
void expectGreys(const std::vector<Texel>& actual, const std::vector<uint32_t>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        SCOPED_TRACE("pixel " + std::to_string(i));
        for (int c = 0; c < 3; c++) {
            EXPECT_NEAR(double(actual[i][c]), double(expected[i]), 1.0) << "channel " << c;
        }
        EXPECT_EQ(actual[i][3], 255u);
    }
}

std::vector<Rgba> greys(const std::vector<uint32_t>& bytes) {
    std::vector<Rgba> texels;
    for (uint32_t b : bytes) {
        texels.push_back({unit(b), unit(b), unit(b), 1});
    }
    return texels;
}

TEST_F(VideoInterfaceOnGpu, GammaOneIsTheIdentityAndTheVIGammaFollowsThePower) {
    const std::vector<uint32_t> ramp = {0, 51, 102, 204, 255};
    struct Row {
        float gamma;
        std::vector<uint32_t> expected;
    };
    const Row rows[] = {
        {1.0f, ramp},
        // c^0.45454544 x 255: 0 -> 0; 0.2 -> e^(0.4545 ln 0.2 = -0.73156) = 0.48115 -> 122.7 -> 123;
        // 0.4 -> e^(-0.41650) = 0.65935 -> 168.1 -> 168; 0.8 -> e^(-0.10143) = 0.90355 -> 230.4 -> 230;
        // 1 -> 255.
        {GammaVI, {0, 123, 168, 230, 255}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("gamma " + std::to_string(row.gamma));
        expectGreys(regular(greys(ramp), {{5, 1}, {5, 1}, row.gamma}, 5), row.expected);
    }
}

TEST_F(VideoInterfaceOnGpu, PixelsPastTheImageAreBlack) {
    // The VI shows 4 texels but the texture holds 2 (white): pixels 2 and 3 lie past it.
    expectGreys(regular(greys({255, 255}), {{4, 1}, {2, 1}, 1.0f}, 4), {255, 255, 0, 0});
}

TEST_F(VideoInterfaceOnGpu, OnlyTheVIRegionOfTheTextureIsShown) {
    // A 4-texel texture (0, 255, 102, 102) of which the VI shows 2, over 4 pixels: 0 0 255 255.
    expectGreys(regular(greys({0, 255, 102, 102}), {{2, 1}, {4, 1}, 1.0f}, 4), {0, 0, 255, 255});
}

TEST_F(VideoInterfaceOnGpu, PixelScalingEqualsNearestAtWholeScales) {
    const std::vector<Rgba> blackWhite = greys({0, 255});
    struct Row {
        uint32_t width;
        std::vector<uint32_t> expected;
    };
    const Row rows[] = {{4, {0, 0, 255, 255}}, {6, {0, 0, 0, 255, 255, 255}}};
    for (const Row& row : rows) {
        SCOPED_TRACE("width " + std::to_string(row.width));
        const ViConstants c{{2, 1}, {2, 1}, 1.0f};
        const auto nearest = regular(blackWhite, c, row.width);
        expectGreys(nearest, row.expected);
        expectGreys(pixel(blackWhite, c, row.width), row.expected);
    }
}

TEST_F(VideoInterfaceOnGpu, PixelScalingBlendsOnlyPixelsAcrossATexelEdge) {
    // 2 texels over 5 pixels: w = 0.4 texels a pixel, centres t = 0.2, 0.6, 1.0, 1.4, 1.8.
    //   t 0.2: p = -0.3, i = -1, f = clamp(0.2 / 0.4 + 0.5) = 1 -> texel 0: 0
    //   t 0.6: p = 0.1, i = 0, f = clamp(-0.4 / 0.4 + 0.5) = 0 -> texel 0: 0
    //   t 1.0: covers [0.8, 1.2], half on each side: f = 0.5 -> 127.5
    //   t 1.4: p = 0.9, f = clamp(0.4 / 0.4 + 0.5) = 1 -> texel 1: 255
    //   t 1.8: p = 1.3, i = 1, f = 0 -> texel 1: 255
    expectGreys(pixel(greys({0, 255}), {{2, 1}, {2, 1}, 1.0f}, 5), {0, 0, 128, 255, 255});
}

} // namespace
