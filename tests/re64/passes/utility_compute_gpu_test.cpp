// The library's utility compute passes on the software rasteriser with validation on: the
// Gaussian and bicubic filters, the luminance histogram and its clear, set and average passes, and
// the geometry depth extremes. Every expected value is worked by hand from the rule written beside
// the shader's source; the working sits beside each row.
#include "gpu_context.hpp"
#include "gpu_resources.hpp"

#include "re64/shader_blobs.hpp"
#include "rhi/render_descriptor_builders.hpp"
#include "test_support/images.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// clang-format off
#include "depth_fill_frag.h"
#include "value_fill_frag.h"
// clang-format on

namespace {

using re64_test::FloatTolerance;
using re64_test::GpuContext;
using re64_test::Rgba;
using rhi::RenderFormat;
using rhi::RenderTextureLayout;



// Compares read-back RGBA floats with the expected ones, naming the pixel of each difference.
void expectPixels(const std::vector<float>& actual, const std::vector<Rgba>& expected, uint32_t width) {
    ASSERT_EQ(actual.size(), expected.size() * 4);
    for (size_t i = 0; i < expected.size(); i++) {
        SCOPED_TRACE("pixel (" + std::to_string(i % width) + ", " + std::to_string(i / width) + ")");
        EXPECT_NEAR(actual[i * 4 + 0], expected[i].r, FloatTolerance);
        EXPECT_NEAR(actual[i * 4 + 1], expected[i].g, FloatTolerance);
        EXPECT_NEAR(actual[i * 4 + 2], expected[i].b, FloatTolerance);
        EXPECT_NEAR(actual[i * 4 + 3], expected[i].a, FloatTolerance);
    }
}

class UtilityComputeOnGpu : public re64_test::LibraryOnGpu {
protected:

    // An RGBA32 float texture the compute passes write, in the GENERAL layout.
    std::unique_ptr<rhi::RenderTexture> storageTexture(uint32_t width, uint32_t height, RenderFormat format) {
        auto texture = re64_test::createTexture(device(), rhi::RenderTextureDimension::TEXTURE_2D, width, height, format,
                                                rhi::RenderTextureFlag::STORAGE);
        gpu->run([&](rhi::RenderCommandList& list) {
            const rhi::RenderTextureBarrier toGeneral{texture.get(), RenderTextureLayout::GENERAL};
            list.barriers(rhi::RenderBarrierStage::COMPUTE, nullptr, 0, &toGeneral, 1);
        });
        return texture;
    }

    void dispatch(const RE64::ShaderRecord& entry, rhi::RenderDescriptorSet* set, const void* constants,
                  uint32_t groupsX, uint32_t groupsY) {
        ASSERT_NE(entry.pipeline, nullptr);
        gpu->run([&](rhi::RenderCommandList& list) {
            list.setPipeline(entry.pipeline.get());
            list.setComputePipelineLayout(entry.pipelineLayout.get());
            list.setComputeDescriptorSet(set, 0);
            if (constants != nullptr) {
                list.setComputePushConstants(0, constants);
            }
            list.dispatch(groupsX, groupsY, 1);
        });
    }

    // The Gaussian and bicubic passes share a layout shape: input at 1, output at 2, the nearest
    // clampClamp sampler fixed at 3.
    std::vector<float> runFilter(const RE64::ShaderRecord& entry, uint32_t inWidth, uint32_t inHeight,
                                 const std::vector<Rgba>& input, uint32_t outWidth, uint32_t outHeight,
                                 const void* constants) {
        auto source = re64_test::uploadTexture(*gpu, inWidth, inHeight, RenderFormat::R32G32B32A32_FLOAT, input.data());
        auto output = storageTexture(outWidth, outHeight, RenderFormat::R32G32B32A32_FLOAT);
        rhi::RenderDescriptorSetBuilder builder;
        builder.begin();
        const uint32_t inputIndex = builder.addTexture(1);
        const uint32_t outputIndex = builder.addReadWriteTexture(2);
        const rhi::RenderSampler* sampler = library().nearest.clampClamp.get();
        builder.addImmutableSampler(3, &sampler);
        builder.end();
        auto set = device().createDescriptorSet(builder.descriptorSetDesc);
        set->setTexture(inputIndex, source.get(), RenderTextureLayout::SHADER_READ);
        set->setTexture(outputIndex, output.get(), RenderTextureLayout::GENERAL);
        dispatch(entry, set.get(), constants, (outWidth + 7) / 8, (outHeight + 7) / 8);
        return re64_test::floatsOf(dwg::test::read_back_texels(device(), *gpu->queue, *output,
                                                               RenderFormat::R32G32B32A32_FLOAT, outWidth, outHeight));
    }

    std::vector<float> runGaussian(uint32_t width, uint32_t height, const std::vector<Rgba>& input) {
        struct {
            uint32_t size[2];
            float texelSize[2];
        } constants{{width, height}, {1.0f / float(width), 1.0f / float(height)}};
        return runFilter(library().gaussianFilterRGB3x3, width, height, input, width, height, &constants);
    }

    std::vector<float> runBicubic(uint32_t inWidth, uint32_t inHeight, const std::vector<Rgba>& input,
                                  uint32_t outWidth, uint32_t outHeight) {
        const uint32_t constants[4] = {inWidth, inHeight, outWidth, outHeight};
        return runFilter(library().bicubicScaling, inWidth, inHeight, input, outWidth, outHeight, constants);
    }
};

// ---- Gaussian 3 x 3: kernel (1 2 1)^T (1 2 1) / 16, clampClamp borders, centre alpha ----

TEST_F(UtilityComputeOnGpu, GaussianOfAnImpulseIsTheKernel) {
    // 5 x 5, zero but for (2, 2) = (1, 2, 4) with alpha 0.5; alpha 0.25 elsewhere.
    std::vector<Rgba> input(25, Rgba{0, 0, 0, 0.25f});
    input[2 * 5 + 2] = {1, 2, 4, 0.5f};
    // Output (x, y) = kernel at (x - 2, y - 2) times the impulse's colour; alpha stays per pixel.
    const float kernel[3][3] = {{1 / 16.0f, 2 / 16.0f, 1 / 16.0f},
                                {2 / 16.0f, 4 / 16.0f, 2 / 16.0f},
                                {1 / 16.0f, 2 / 16.0f, 1 / 16.0f}};
    std::vector<Rgba> expected(25, Rgba{0, 0, 0, 0.25f});
    for (int y = 1; y <= 3; y++) {
        for (int x = 1; x <= 3; x++) {
            const float k = kernel[y - 1][x - 1];
            expected[y * 5 + x] = {k, 2 * k, 4 * k, 0.25f};
        }
    }
    expected[2 * 5 + 2].a = 0.5f;
    expectPixels(runGaussian(5, 5, input), expected, 5);
}

TEST_F(UtilityComputeOnGpu, GaussianKeepsAFlatImageFlat) {
    // 9 x 3 (two groups across): every tap reads the same texel, and the weights add up to 1.
    const std::vector<Rgba> input(27, Rgba{0.3f, 0.6f, 0.9f, 0.7f});
    expectPixels(runGaussian(9, 3, input), input, 9);
}

TEST_F(UtilityComputeOnGpu, GaussianBordersClampToTheEdgeTexel) {
    // 3 x 3, (0, 0) = 1 in every channel, the rest 0. Taps past the edge read the edge texel, so
    // texel (0, 0) is seen by every tap whose clamped position is (0, 0):
    //   (0, 0): taps (-1..0, -1..0) -> 1 + 2 + 2 + 4 = 9 / 16
    //   (1, 0): taps x = 0, y = -1..0 -> weights (-1, -1) 1 + (-1, 0) 2 = 3 / 16; (0, 1) the same
    //   (1, 1): tap (-1, -1) only -> 1 / 16
    //   column or row 2: no tap reaches (0, 0) -> 0
    // Alpha is the centre texel's: 1 at (0, 0), 0 elsewhere.
    std::vector<Rgba> input(9, Rgba{0, 0, 0, 0});
    input[0] = {1, 1, 1, 1};
    const float s = 1 / 16.0f;
    const std::vector<Rgba> expected = {
        {9 * s, 9 * s, 9 * s, 1}, {3 * s, 3 * s, 3 * s, 0}, {0, 0, 0, 0},
        {3 * s, 3 * s, 3 * s, 0}, {s, s, s, 0},             {0, 0, 0, 0},
        {0, 0, 0, 0},             {0, 0, 0, 0},             {0, 0, 0, 0},
    };
    expectPixels(runGaussian(3, 3, input), expected, 3);
}

// ---- Bicubic: Catmull-Rom, s = (o + 0.5) In / Out - 0.5, taps W(1 + f), W(f), W(1 - f), W(2 - f) ----
//
// The kernel's values at the quarter positions these tests meet:
//   W(0.25) = 1.5 / 64 - 2.5 / 16 + 1             =  0.8671875
//   W(0.75) = 1.5 x 27 / 64 - 2.5 x 9 / 16 + 1    =  0.2265625
//   W(1.25) = -0.5 x 125 / 64 + 2.5 x 25 / 16 - 5 + 2 = -0.0703125
//   W(1.75) = -0.5 x 343 / 64 + 2.5 x 49 / 16 - 7 + 2 = -0.0234375
// f = 0.25 weighs taps i-1 .. i+2 with (-0.0703125, 0.8671875, 0.2265625, -0.0234375); f = 0.75
// with the same numbers reversed.

TEST_F(UtilityComputeOnGpu, BicubicKeepsAFlatImageFlat) {
    // 3 x 2 to 7 x 5: fractions are not quarters, but the weights still add up to 1.
    const std::vector<Rgba> input(6, Rgba{0.25f, 0.5f, 0.75f, 1});
    expectPixels(runBicubic(3, 2, input, 7, 5), std::vector<Rgba>(35, Rgba{0.25f, 0.5f, 0.75f, 1}), 7);
}

TEST_F(UtilityComputeOnGpu, BicubicTwoByTwoToFourByFourGivesTheKernelsWeights) {
    // Each channel marks one input texel: red (0, 0), green (1, 0), blue (0, 1), alpha (1, 1); so
    // each output channel is the 2D weight of its texel, the product of the two axes' weights.
    const std::vector<Rgba> input = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // One axis, 2 to 4: s = o / 2 - 0.25; taps past the edge clamp to texel 0 or 1.
    //   o = 0: s = -0.25, i = -1, f = 0.75: taps -2, -1, 0 -> texel 0, tap 1 -> texel 1
    //          texel 0: W(1.75) + W(0.75) + W(0.25) = 1.0703125; texel 1: W(1.25) = -0.0703125
    //   o = 1: s = 0.25, i = 0, f = 0.25: taps -1, 0 -> texel 0; 1, 2 -> texel 1
    //          texel 0: W(1.25) + W(0.25) = 0.796875; texel 1: W(0.75) + W(1.75) = 0.203125
    //   o = 2: mirror of o = 1: (0.203125, 0.796875); o = 3: mirror of o = 0: (-0.0703125, 1.0703125)
    const float weight[4][2] = {{1.0703125f, -0.0703125f}, {0.796875f, 0.203125f}, {0.203125f, 0.796875f},
                                {-0.0703125f, 1.0703125f}};
    std::vector<Rgba> expected;
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 4; x++) {
            expected.push_back({weight[x][0] * weight[y][0], weight[x][1] * weight[y][0], weight[x][0] * weight[y][1],
                                weight[x][1] * weight[y][1]});
        }
    }
    expectPixels(runBicubic(2, 2, input, 4, 4), expected, 4);
}

TEST_F(UtilityComputeOnGpu, BicubicStepEdgeRingsAsTheKernelSays) {
    // 4 x 1 step (0, 0, 1, 1) to 8 x 1; vertically 1 to 1, so s = 0, f = 0 and only W(0) = 1 counts.
    // Across: s = o / 2 - 0.25.
    const std::vector<Rgba> input = {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    const float expected[8] = {
        0.0f,        // s = -0.25: taps -2..1 all 0
        -0.0234375f, // s = 0.25, f = 0.25: taps -1..2 = 0, 0, 0, 1 -> W(1.75)
        -0.0703125f, // s = 0.75, f = 0.75: taps -1..2 = 0, 0, 0, 1 -> W(1.25)
        0.203125f,   // s = 1.25, f = 0.25: taps 0..3 = 0, 0, 1, 1 -> W(0.75) + W(1.75)
        0.796875f,   // s = 1.75, f = 0.75: taps 0..3 = 0, 0, 1, 1 -> W(0.25) + W(1.25)
        1.0703125f,  // s = 2.25, f = 0.25: taps 1..4 = 0, 1, 1, 1 -> W(0.25) + W(0.75) + W(1.75)
        1.0234375f,  // s = 2.75, f = 0.75: taps 1..4 = 0, 1, 1, 1 -> W(0.75) + W(0.25) + W(1.25)
        1.0f,        // s = 3.25: taps 2..5 all 1
    };
    std::vector<Rgba> rows;
    for (float v : expected) {
        rows.push_back({v, v, v, v});
    }
    expectPixels(runBicubic(4, 1, input, 8, 1), rows, 8);
}

// ---- Histograms: 64 bins over log2 luminance, L = 0.2126 R + 0.7152 G + 0.0722 B ----

constexpr uint32_t BinCount = 64;
constexpr uint32_t Sentinel = 0xDEADBEEFu;

class HistogramOnGpu : public UtilityComputeOnGpu {
protected:
    // 64 bins and one sentinel word after them, which no pass may touch.
    std::unique_ptr<rhi::RenderBuffer> histogram(const std::vector<uint32_t>& bins) {
        std::vector<uint32_t> words = bins;
        words.resize(BinCount, 0);
        words.push_back(Sentinel);
        return re64_test::uploadStorageBuffer(*gpu, words.data(), words.size() * 4);
    }
    std::vector<uint32_t> readHistogram(rhi::RenderBuffer& buffer) {
        const std::vector<uint8_t> bytes = re64_test::readBackBuffer(*gpu, buffer, (BinCount + 1) * 4);
        std::vector<uint32_t> words(BinCount + 1);
        std::memcpy(words.data(), bytes.data(), bytes.size());
        return words;
    }
    std::unique_ptr<rhi::RenderDescriptorSet> bufferSet(uint32_t binding, bool writable, rhi::RenderBuffer& buffer) {
        rhi::RenderDescriptorSetBuilder builder;
        builder.begin();
        const uint32_t index = writable ? builder.addReadWriteByteAddressBuffer(binding) : builder.addByteAddressBuffer(binding);
        builder.end();
        auto set = device().createDescriptorSet(builder.descriptorSetDesc);
        set->setBuffer(index, &buffer);
        return set;
    }

    // Counts an RGBA32 float image into `buffer` with the minimum -4 and range 8 (bins of 1/8 stop).
    void countLuminance(uint32_t width, uint32_t height, const std::vector<Rgba>& pixels, rhi::RenderBuffer& buffer) {
        auto image = re64_test::uploadTexture(*gpu, width, height, RenderFormat::R32G32B32A32_FLOAT, pixels.data());
        rhi::RenderDescriptorSetBuilder builder;
        builder.begin();
        const uint32_t imageIndex = builder.addTexture(1);
        const uint32_t histogramIndex = builder.addReadWriteByteAddressBuffer(2);
        builder.end();
        auto set = device().createDescriptorSet(builder.descriptorSetDesc);
        set->setTexture(imageIndex, image.get(), RenderTextureLayout::SHADER_READ);
        set->setBuffer(histogramIndex, &buffer);
        struct {
            uint32_t width, height;
            float minLuminance, oneOverLuminanceRange;
        } constants{width, height, -4.0f, 1.0f / 8.0f};
        dispatch(library().luminanceHistogram, set.get(), &constants, (width + 7) / 8, (height + 7) / 8);
    }

    // The 1 x 1 adapted luminance, written by the set pass.
    std::unique_ptr<rhi::RenderTexture> adaptedLuminance(float value) {
        auto texture = storageTexture(1, 1, RenderFormat::R32_FLOAT);
        rhi::RenderDescriptorSetBuilder builder;
        builder.begin();
        const uint32_t index = builder.addReadWriteTexture(1);
        builder.end();
        auto set = device().createDescriptorSet(builder.descriptorSetDesc);
        set->setTexture(index, texture.get(), RenderTextureLayout::GENERAL);
        dispatch(library().histogramSet, set.get(), &value, 1, 1);
        return texture;
    }
    float readLuminance(rhi::RenderTexture& texture) {
        return re64_test::floatsOf(dwg::test::read_back_texels(device(), *gpu->queue, texture, RenderFormat::R32_FLOAT, 1, 1))[0];
    }
};

TEST_F(HistogramOnGpu, ClearZeroesAllSixtyFourBinsAndNothingAfter) {
    auto buffer = histogram(std::vector<uint32_t>(BinCount, Sentinel));
    auto set = bufferSet(0, true, *buffer);
    // More groups than needed: only the first writes.
    dispatch(library().histogramClear, set.get(), nullptr, 2, 2);
    const std::vector<uint32_t> words = readHistogram(*buffer);
    for (uint32_t bin = 0; bin < BinCount; bin++) {
        SCOPED_TRACE("bin " + std::to_string(bin));
        EXPECT_EQ(words[bin], 0u);
    }
    EXPECT_EQ(words[BinCount], Sentinel);
}

TEST_F(HistogramOnGpu, FourLuminancesFillTheirBins) {
    // Bin = floor(64 (log2 L + 4) / 8), clamped to 0..63.
    const Rgba red{1, 0, 0, 1};         // L = 0.2126, log2 = -2.2338, 64 x 1.7662 / 8 = 14.13 -> 14
    const Rgba green{0, 1, 0, 1};       // L = 0.7152, log2 = -0.4836, 64 x 3.5164 / 8 = 28.13 -> 28
    const Rgba dark{0.01f, 0.01f, 0.01f, 1}; // L = 0.01, log2 = -6.64 < -4: below the range -> 0
    const Rgba bright{100, 100, 100, 1};     // L = 100, log2 = 6.64 > 4: above the range -> 63
    // 4 x 4: 7 red, 5 green, 3 dark, 1 bright.
    const std::vector<Rgba> pixels = {red,   red,   red,   red,   red,  red,  red,  green,
                                      green, green, green, green, dark, dark, dark, bright};
    // Bin 14 starts at 1000: the pass adds to the buffer.
    std::vector<uint32_t> start(BinCount, 0);
    start[14] = 1000;
    auto buffer = histogram(start);
    countLuminance(4, 4, pixels, *buffer);
    std::vector<uint32_t> expected(BinCount, 0);
    expected[14] = 1007;
    expected[28] = 5;
    expected[0] = 3;
    expected[63] = 1;
    const std::vector<uint32_t> words = readHistogram(*buffer);
    for (uint32_t bin = 0; bin < BinCount; bin++) {
        SCOPED_TRACE("bin " + std::to_string(bin));
        EXPECT_EQ(words[bin], expected[bin]);
    }
    EXPECT_EQ(words[BinCount], Sentinel);
}

TEST_F(HistogramOnGpu, GroupsOfALargerImageAddUp) {
    // 9 x 9 blue: L = 0.0722, log2 = -3.7918, 64 x 0.2082 / 8 = 1.67 -> bin 1; four groups, 81 pixels.
    auto buffer = histogram({});
    countLuminance(9, 9, std::vector<Rgba>(81, Rgba{0, 0, 1, 1}), *buffer);
    const std::vector<uint32_t> words = readHistogram(*buffer);
    EXPECT_EQ(words[1], 81u);
    uint32_t total = 0;
    for (uint32_t bin = 0; bin < BinCount; bin++) {
        total += words[bin];
    }
    EXPECT_EQ(total, 81u);
}

TEST_F(HistogramOnGpu, SetWritesItsValue) {
    auto texture = adaptedLuminance(0.375f);
    EXPECT_EQ(readLuminance(*texture), 0.375f);
}

TEST_F(HistogramOnGpu, AverageAdaptsTowardsTheGeometricMean) {
    // Minimum -4, range 8: bin i stands for log2 L = -4 + (i + 0.5) / 8.
    //   bin 36: -4 + 36.5 / 8 = 0.5625 (3 pixels); bin 50: -4 + 50.5 / 8 = 2.3125 (1 pixel)
    //   mean log2 = (3 x 0.5625 + 2.3125) / 4 = 4 / 4 = 1, so the target is 2^1 = 2.
    // Every row starts from 0.5 (written by the set pass):
    //   adapted = 0.5 + (2 - 0.5) (1 - exp(-timeDelta / tau))
    std::vector<uint32_t> bins(BinCount, 0);
    bins[36] = 3;
    bins[50] = 1;
    auto buffer = histogram(bins);
    struct Row {
        const char* name;
        uint32_t pixelCount;
        float timeDelta;
        float tau;
        double expected;
    };
    const Row rows[] = {
        // exp(-ln 2) = 1/2: 0.5 + 1.5 x 0.5
        {"half-way after ln 2 time constants", 4, float(std::log(2.0)), 1.0f, 1.25},
        // exp(-2): 0.5 + 1.5 (1 - e^-2) = 0.5 + 1.5 x 0.8646647 = 1.7969971
        {"two time constants", 4, 0.5f, 0.25f, 0.5 + 1.5 * (1.0 - std::exp(-2.0))},
        // tau 0 jumps to the target
        {"no time constant", 4, 0.016f, 0.0f, 2.0},
        // no pixels, no average: unchanged
        {"empty frame", 0, 0.016f, 1.0f, 0.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto output = adaptedLuminance(0.5f);
        rhi::RenderDescriptorSetBuilder builder;
        builder.begin();
        const uint32_t histogramIndex = builder.addByteAddressBuffer(1);
        const uint32_t outputIndex = builder.addReadWriteTexture(2);
        builder.end();
        auto set = device().createDescriptorSet(builder.descriptorSetDesc);
        set->setBuffer(histogramIndex, buffer.get());
        set->setTexture(outputIndex, output.get(), RenderTextureLayout::GENERAL);
        struct {
            uint32_t pixelCount;
            float minLuminance, luminanceRange, timeDelta, tau;
        } constants{row.pixelCount, -4.0f, 8.0f, row.timeDelta, row.tau};
        dispatch(library().histogramAverage, set.get(), &constants, 1, 1);
        EXPECT_NEAR(readLuminance(*output), row.expected, FloatTolerance);
    }
}

// ---- Geometry depth: (d, d) for one sample; NaN-skipping minimum and maximum over several ----

class GeometryDepthOnGpu : public UtilityComputeOnGpu {
protected:
    void SetUp() override {
        UtilityComputeOnGpu::SetUp();
        // The library builds these two only under the profiler switch; the same layout is built
        // here from the modules: push constants width, height, samples; a texture at 1 and the
        // extremes at 2.
        for (int i = 0; i < 2; i++) {
            rhi::RenderPipelineLayoutBuilder layoutBuilder;
            layoutBuilder.begin();
            rhi::RenderPushConstantRange range;
            range.size = 12;
            range.stageFlags = rhi::RenderShaderStageFlag::COMPUTE;
            layoutBuilder.addPushConstant(range);
            rhi::RenderDescriptorSetBuilder setBuilder;
            setBuilder.begin();
            setBuilder.addTexture(1);
            setBuilder.addReadWriteStructuredBuffer(2);
            setBuilder.end();
            layoutBuilder.addDescriptorSet(setBuilder.descriptorSetDesc);
            layoutBuilder.end();
            entries[i].pipelineLayout = layoutBuilder.create(device());
            const uint8_t* blob = i == 0 ? RE64::GeometryDepthCSBlobSPIRV : RE64::GeometryDepthCSMSBlobSPIRV;
            const uint64_t size = i == 0 ? RE64::GeometryDepthCSBlobSPIRV_size : RE64::GeometryDepthCSMSBlobSPIRV_size;
            auto shader = device().createShader(blob, size, "CSMain", rhi::RenderShaderFormat::SPIRV);
            rhi::RenderComputePipelineDesc desc;
            desc.pipelineLayout = entries[i].pipelineLayout.get();
            desc.computeShader = shader.get();
            entries[i].pipeline = device().createComputePipeline(desc);
        }
    }

    // A pipeline that draws the full-screen triangle with one of the fill shaders.
    std::unique_ptr<rhi::RenderPipeline> fillPipeline(const uint32_t* words, size_t bytes, uint32_t pushBytes,
                                                      rhi::RenderSampleCounts samples, bool depth,
                                                      std::unique_ptr<rhi::RenderPipelineLayout>& layout) {
        rhi::RenderPipelineLayoutBuilder layoutBuilder;
        layoutBuilder.begin();
        rhi::RenderPushConstantRange range;
        range.size = pushBytes;
        range.stageFlags = rhi::RenderShaderStageFlag::PIXEL;
        layoutBuilder.addPushConstant(range);
        layoutBuilder.end();
        layout = layoutBuilder.create(device());
        auto vertex = device().createShader(RE64::FullScreenVSBlobSPIRV, RE64::FullScreenVSBlobSPIRV_size, "VSMain",
                                            rhi::RenderShaderFormat::SPIRV);
        auto pixel = device().createShader(words, bytes, "main", rhi::RenderShaderFormat::SPIRV);
        rhi::RenderGraphicsPipelineDesc desc;
        desc.pipelineLayout = layout.get();
        desc.vertexShader = vertex.get();
        desc.pixelShader = pixel.get();
        desc.depthClipEnabled = true;
        desc.multisampling.sampleCount = samples;
        if (depth) {
            desc.depthEnabled = true;
            desc.depthWriteEnabled = true;
            desc.depthFunction = rhi::RenderComparisonFunction::ALWAYS;
            desc.depthTargetFormat = RenderFormat::D32_FLOAT;
        } else {
            desc.renderTargetCount = 1;
            desc.renderTargetFormat[0] = RenderFormat::R32_FLOAT;
        }
        return device().createGraphicsPipeline(desc);
    }

    struct SampleFill {
        float base;
        uint32_t sampleMask;
        uint32_t writeNaN;
    };

    // Draws each fill into the target's samples it names; `depth` targets take the depth shader.
    void fill(rhi::RenderTexture& target, bool depth, rhi::RenderSampleCounts samples, uint32_t width, uint32_t height,
              const std::vector<SampleFill>& fills) {
        std::unique_ptr<rhi::RenderPipelineLayout> layout;
        auto pipeline = depth ? fillPipeline(depth_fill_frag, sizeof(depth_fill_frag), 8, samples, true, layout)
                              : fillPipeline(value_fill_frag, sizeof(value_fill_frag), 12, samples, false, layout);
        auto framebuffer = re64_test::createFramebuffer(device(), depth ? nullptr : &target, depth ? &target : nullptr);
        gpu->run([&](rhi::RenderCommandList& list) {
            const rhi::RenderTextureBarrier toWrite{&target, depth ? RenderTextureLayout::DEPTH_WRITE
                                                                   : RenderTextureLayout::COLOR_WRITE};
            list.barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &toWrite, 1);
            list.setFramebuffer(framebuffer.get());
            const rhi::RenderViewport viewport{0, 0, float(width), float(height), 0, 1};
            const rhi::RenderRect scissor{0, 0, int32_t(width), int32_t(height)};
            list.setViewports(&viewport, 1);
            list.setScissors(&scissor, 1);
            list.setPipeline(pipeline.get());
            list.setGraphicsPipelineLayout(layout.get());
            for (const SampleFill& f : fills) {
                list.setGraphicsPushConstants(0, &f, 0, depth ? 8 : 12);
                list.drawInstanced(3, 1, 0, 0);
            }
        });
    }

    // Runs the extremes pass over `source` and returns width x height pairs and the word after them.
    std::vector<float> extremesOf(rhi::RenderTexture& source, uint32_t width, uint32_t height, uint32_t samples) {
        const size_t count = size_t(width) * height;
        std::vector<float> initial(count * 2 + 2, -1.0f);
        auto buffer = re64_test::uploadStorageBuffer(*gpu, initial.data(), initial.size() * 4);
        const RE64::ShaderRecord& entry = entries[samples > 1 ? 1 : 0];
        rhi::RenderDescriptorSetBuilder builder;
        builder.begin();
        const uint32_t textureIndex = builder.addTexture(1);
        const uint32_t bufferIndex = builder.addReadWriteStructuredBuffer(2);
        builder.end();
        auto set = device().createDescriptorSet(builder.descriptorSetDesc);
        set->setTexture(textureIndex, &source, RenderTextureLayout::SHADER_READ);
        const rhi::RenderBufferStructuredView view{8, 0};
        set->setBuffer(bufferIndex, buffer.get(), 0, &view);
        gpu->run([&](rhi::RenderCommandList& list) {
            const rhi::RenderTextureBarrier toRead{&source, RenderTextureLayout::SHADER_READ};
            list.barriers(rhi::RenderBarrierStage::COMPUTE, nullptr, 0, &toRead, 1);
        });
        const uint32_t constants[3] = {width, height, samples};
        dispatch(entry, set.get(), constants, (width + 7) / 8, (height + 7) / 8);
        return re64_test::floatsOf(re64_test::readBackBuffer(*gpu, *buffer, initial.size() * 4));
    }

    RE64::ShaderRecord entries[2];
};

// Depth at pixel (x, y) from a fill with base b: b + x / 8 + y / 64.
float filledDepth(float base, uint32_t x, uint32_t y) {
    return base + float(x) * 0.125f + float(y) * 0.015625f;
}

// Every pixel's pair is (minimum, maximum) of fills with those two bases.
void expectExtremes(const std::vector<float>& extremes, uint32_t width, uint32_t height, float minimumBase,
                    float maximumBase) {
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            SCOPED_TRACE("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")");
            const size_t i = (size_t(y) * width + x) * 2;
            EXPECT_EQ(extremes[i], filledDepth(minimumBase, x, y));
            EXPECT_EQ(extremes[i + 1], filledDepth(maximumBase, x, y));
        }
    }
}

TEST_F(GeometryDepthOnGpu, OneSampleGivesTheDepthTwice) {
    // 5 x 3, not a whole group: the threads past it write nothing, so the pair after the image
    // keeps its -1.
    constexpr uint32_t Width = 5, Height = 3;
    auto depth = re64_test::createTexture(device(), rhi::RenderTextureDimension::TEXTURE_2D, Width, Height,
                                          RenderFormat::D32_FLOAT, rhi::RenderTextureFlag::DEPTH_TARGET);
    fill(*depth, true, rhi::RenderSampleCount::COUNT_1, Width, Height, {{0.25f, 1, 0}});
    const std::vector<float> extremes = extremesOf(*depth, Width, Height, 1);
    expectExtremes(extremes, Width, Height, 0.25f, 0.25f);
    EXPECT_EQ(extremes[Width * Height * 2], -1.0f);
    EXPECT_EQ(extremes[Width * Height * 2 + 1], -1.0f);
}

TEST_F(GeometryDepthOnGpu, FourSamplesGiveTheirMinimumAndMaximum) {
    // A 4-sample depth target; sample s gets base 0.5, 0.125, 0.375, 0.25, so every pixel's
    // minimum is base 0.125 (sample 1) and maximum base 0.5 (sample 0).
    constexpr uint32_t Size = 4;
    auto depth = re64_test::createTexture(device(), rhi::RenderTextureDimension::TEXTURE_2D, Size, Size,
                                          RenderFormat::D32_FLOAT, rhi::RenderTextureFlag::DEPTH_TARGET,
                                          rhi::RenderSampleCount::COUNT_4);
    fill(*depth, true, rhi::RenderSampleCount::COUNT_4, Size, Size,
         {{0.5f, 1, 0}, {0.125f, 2, 0}, {0.375f, 4, 0}, {0.25f, 8, 0}});
    expectExtremes(extremesOf(*depth, Size, Size, 4), Size, Size, 0.125f, 0.5f);
    // A sample count past the texture's reads only the texture's four.
    SCOPED_TRACE("asked for 8 samples");
    expectExtremes(extremesOf(*depth, Size, Size, 8), Size, Size, 0.125f, 0.5f);
}

TEST_F(GeometryDepthOnGpu, ANaNSampleIsSkipped) {
    // A depth attachment cannot be given a NaN portably (written depth is clamped to the
    // viewport's range), so a 4-sample float texture holds the samples, read the same way.
    // The other three samples keep bases 0.5, 0.125, 0.375, 0.25 in order; the extremes are those
    // of the three that remain.
    const float bases[4] = {0.5f, 0.125f, 0.375f, 0.25f};
    struct Row {
        uint32_t nanSample;
        float minimumBase, maximumBase;
    };
    const Row rows[] = {
        {0, 0.125f, 0.375f}, // 0.125, 0.375, 0.25: the first sample is the NaN one
        {1, 0.25f, 0.5f},    // 0.5, 0.375, 0.25
        {2, 0.125f, 0.5f},   // 0.5, 0.125, 0.25
        {3, 0.125f, 0.5f},   // 0.5, 0.125, 0.375
    };
    constexpr uint32_t Size = 2;
    auto values = re64_test::createTexture(device(), rhi::RenderTextureDimension::TEXTURE_2D, Size, Size,
                                           RenderFormat::R32_FLOAT, rhi::RenderTextureFlag::RENDER_TARGET,
                                           rhi::RenderSampleCount::COUNT_4);
    for (const Row& row : rows) {
        SCOPED_TRACE("NaN in sample " + std::to_string(row.nanSample));
        std::vector<SampleFill> fills;
        for (uint32_t s = 0; s < 4; s++) {
            fills.push_back({bases[s], 1u << s, s == row.nanSample ? 1u : 0u});
        }
        fill(*values, false, rhi::RenderSampleCount::COUNT_4, Size, Size, fills);
        expectExtremes(extremesOf(*values, Size, Size, 4), Size, Size, row.minimumBase, row.maximumBase);
    }
}

} // namespace
