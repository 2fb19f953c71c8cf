// Render targets on the software rasteriser with validation on, pixels read back: the downsample
// against a box filter worked by hand, change draws that leave unmarked pixels alone, depth read as
// colour and colour read as depth against the console's encodings at 1 and 4 samples (minimum over
// the samples of a half-covered pixel), and the raster resolve against the device's.
#include "gpu_context.hpp"

#include "re64/gpu/framebuffer_change.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"
#include "test_support/images.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace target_gpu {

using re64_test::GpuContext;
using RE64::RenderTarget;
using TargetType = RE64::Framebuffer::Type;
using Location = rhi::RenderTextureCopyLocation;
using rhi::RenderFormat;

rhi::RenderMultisampling sampleCount(uint32_t count) {
    rhi::RenderMultisampling multisampling;
    multisampling.sampleCount = count;
    return multisampling;
}

// The console's encodings, from their rules: the 16-bit depth code and RGBA 5-5-5-1.
uint32_t depthCode(float depth) {
    const uint32_t z = uint32_t(int32_t(std::nearbyint(depth * 262143.0f))) & 0x3FFFFu;
    uint32_t e = 0;
    while (e < 7 && (z & (0x20000u >> e)) != 0) {
        e++;
    }
    const uint32_t m = z >> (6 - std::min(6u, e));
    return (e << 13) | ((m << 2) & 0x1FFCu);
}

float depthOfCode(uint32_t code) {
    const uint32_t e = (code >> 13) & 7;
    const uint32_t m = (code >> 2) & 0x7FF;
    return float((m << (6 - std::min(6u, e))) + 0x40000u - (0x40000u >> e)) / 262143.0f;
}

// The 8-bit colour a 16-bit RGBA 5-5-5-1 value reads as.
void colorOfCode(uint32_t code, uint8_t* out) {
    for (int c = 0; c < 3; c++) {
        const uint32_t five = (code >> (11 - 5 * c)) & 31;
        out[c] = uint8_t((five << 3) | (five >> 2));
    }
    out[3] = (code & 1) ? 255 : 0;
}

// An 8-bit colour packed without dither; the alpha bit is bit 2 of the alpha byte's low three bits.
uint32_t codeOfColor(const uint8_t* rgba) {
    return (uint32_t(rgba[0] >> 3) << 11) | (uint32_t(rgba[1] >> 3) << 6) | (uint32_t(rgba[2] >> 3) << 1) |
           (((rgba[3] % 8) >> 2) & 1);
}

class RenderTargetOnGpu : public testing::Test {
protected:
    static void SetUpTestSuite() {
        GpuContext* gpu = GpuContext::get();
        if (gpu == nullptr) {
            return;
        }
        for (uint32_t samples : {1u, 4u}) {
            auto library = std::make_unique<RE64::ShaderLibrary>(false, false);
            library->setupCommonShaders(*gpu->renderInterface, *gpu->device);
            library->setupMultisamplingShaders(*gpu->renderInterface, *gpu->device, sampleCount(samples));
            libraries.push_back(std::move(library));
        }
        worker = new RE64::RenderWorker(gpu->device.get(), "Render Target Test", rhi::RenderCommandListType::DIRECT);
    }
    static void TearDownTestSuite() {
        delete worker;
        worker = nullptr;
        libraries.clear();
    }

    void SetUp() override {
        gpu = GpuContext::get();
        ASSERT_NE(gpu, nullptr);
        ASSERT_NE(worker, nullptr);
    }

    rhi::RenderDevice& device() { return *gpu->device; }
    RE64::ShaderLibrary& library(uint32_t samples) { return *libraries[samples == 1 ? 0 : 1]; }

    // Records on the worker, submits and waits.
    void run(const std::function<void()>& record) {
        worker->commandList->begin();
        record();
        worker->commandList->end();
        worker->execute();
        worker->wait();
    }

    std::unique_ptr<rhi::RenderBuffer> upload(const void* data, size_t size) {
        auto buffer = device().createBuffer({size, rhi::RenderHeapType::UPLOAD, rhi::RenderBufferFlag::NONE, false});
        std::memcpy(buffer->map(0, nullptr), data, size);
        buffer->unmap(0, nullptr);
        return buffer;
    }

    // Copies `width` x `height` texels, rows packed, into the top left of `texture`.
    void fill(rhi::RenderTexture& texture, RenderFormat format, uint32_t width, uint32_t height, const void* texels,
              size_t texelSize) {
        auto staging = upload(texels, size_t(width) * height * texelSize);
        run([&] {
            const rhi::RenderTextureBarrier toCopy{&texture, rhi::RenderTextureLayout::COPY_DEST};
            worker->commandList->barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
            worker->commandList->copyTextureRegion(Location::Subresource(&texture),
                                                   Location::PlacedFootprint(staging.get(), format, width, height, 1, width));
        });
    }

    // A change of `width` x `height` native pixels with these values (RGBA8 colours or float
    // depths) and mask bytes.
    RE64::FramebufferChange* change(RE64::FramebufferChangePool& pool, RE64::FramebufferChange::Type type,
                                    uint32_t width, uint32_t height, const void* values, const uint8_t* mask) {
        RE64::FramebufferChange* made = pool.use(worker, type, width, height, false);
        fill(*made->pixelTexture, made->format, width, height, values, 4);
        fill(*made->maskTexture, RenderFormat::R8_UINT, width, height, mask, 1);
        return made;
    }

    dwg::test::Image readColor(rhi::RenderTexture& texture, uint32_t width, uint32_t height) {
        return dwg::test::read_back_image(device(), *gpu->queue, texture, RenderFormat::R8G8B8A8_UNORM, width, height);
    }

    // The colour a target holds, resolved first when it is multisampled.
    dwg::test::Image readTarget(RenderTarget& target, uint32_t samples) {
        if (target.usesResolve()) {
            run([&] { target.resolveTarget(worker, library(samples)); });
        }
        return readColor(*target.getResolvedTexture(), target.width, target.height);
    }

    // Draws changes of `type` into `target`: the first over the whole 4 x 2 image at scale 1, the
    // second (values `second` in both rows) at scale (1, 1.5), so drawn at 1 and centred: it covers
    // y 0.5 to 2.5, half of each first-row pixel and the whole second row.
    void drawTwoChanges(RenderTarget& target, RE64::FramebufferChange::Type type, const void* first,
                        const void* second, uint32_t samples) {
        RE64::FramebufferChangePool pool;
        const uint8_t all[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        RE64::FramebufferChange* whole = change(pool, type, 4, 2, first, all);
        uint8_t rows[32];
        if (second != nullptr) {
            std::memcpy(rows, second, 16);
            std::memcpy(rows + 16, second, 16);
        }
        RE64::FramebufferChange* row = second != nullptr ? change(pool, type, 4, 2, rows, all) : nullptr;
        run([&] {
            target.resolutionScale = {1.0f, 1.0f};
            target.copyFromChanges(worker, *whole, 4, 2, 0, library(samples));
            if (row != nullptr) {
                target.resolutionScale = {1.0f, 1.5f};
                target.copyFromChanges(worker, *row, 4, 2, 0, library(samples));
            }
        });
    }

    GpuContext* gpu = nullptr;
    static inline std::vector<std::unique_ptr<RE64::ShaderLibrary>> libraries;
    static inline RE64::RenderWorker* worker = nullptr;
};

TEST_F(RenderTargetOnGpu, TheFourSampleEntriesAreBuilt) {
    const RE64::ShaderLibrary& l = library(4);
    EXPECT_EQ(l.sampleCount, 4u);
    for (const RE64::ShaderRecord* entry : {&l.fbChangesDrawColor, &l.fbChangesDrawDepth, &l.rtCopyDepthToColor,
                                            &l.rtCopyDepthToColorMS, &l.rtCopyColorToDepth, &l.rtCopyColorToDepthMS,
                                            &l.postProcess, &l.debug, &l.rspVertexTestZ, &l.rspVertexTestZMS,
                                            &l.textureResolve}) {
        EXPECT_NE(entry->pipeline, nullptr);
        EXPECT_NE(entry->pipelineLayout, nullptr);
    }
    EXPECT_NE(l.fbChangesDrawColorSingleSample, nullptr);
    EXPECT_NE(l.fbChangesDrawDepthSingleSample, nullptr);
}

TEST_F(RenderTargetOnGpu, DownsampleIsABoxFilterShiftedByTheMisalignment) {
    constexpr uint32_t Width = 10, Height = 6, M = 3;
    RenderTarget target(0x100, TargetType::Color, sampleCount(1), false);
    target.setupColor(worker, Width, Height);
    std::vector<uint8_t> texels(Width * Height * 4);
    for (uint32_t y = 0; y < Height; y++) {
        for (uint32_t x = 0; x < Width; x++) {
            uint8_t* t = &texels[(y * Width + x) * 4];
            t[0] = uint8_t(20 * x + 3);
            t[1] = uint8_t(40 * y + 1);
            t[2] = uint8_t((x * 7 + y * 13) * 3);
            t[3] = 255;
        }
    }
    fill(*target.texture, RenderFormat::R8G8B8A8_UNORM, Width, Height, texels.data(), 4);
    target.downsampleMultiplier = M;
    target.invMisalignX = 1;
    run([&] { target.downsampleTarget(worker, library(1)); });

    // Output (x, y) averages input columns 3x + 1 .. 3x + 3 and rows 3y .. 3y + 2, clamped to the
    // image: column 9 is the last, so output column 2 reads columns 7, 8, 9.
    constexpr uint32_t OutWidth = Width / M, OutHeight = Height / M;
    dwg::test::Image expected(OutWidth, OutHeight);
    for (uint32_t y = 0; y < OutHeight; y++) {
        for (uint32_t x = 0; x < OutWidth; x++) {
            for (int c = 0; c < 4; c++) {
                uint32_t sum = 0;
                for (uint32_t j = 0; j < M; j++) {
                    for (uint32_t i = 0; i < M; i++) {
                        const uint32_t sx = std::min(x * M + i + 1, Width - 1);
                        const uint32_t sy = std::min(y * M + j, Height - 1);
                        sum += texels[(sy * Width + sx) * 4 + c];
                    }
                }
                expected.pixel(x, y)[c] = uint8_t(std::lround(double(sum) / (M * M)));
            }
        }
    }
    const dwg::test::Image actual = readColor(*target.downsampledTexture, OutWidth, OutHeight);
    EXPECT_TRUE(dwg::test::images_match(actual, expected, 1, "render-target-downsample"));
}

TEST_F(RenderTargetOnGpu, DownsampleKeepsSixteenBitChannelsWithHDR) {
    constexpr uint32_t Width = 4, Height = 2, M = 2;
    RE64::ShaderLibrary hdr(true, false);
    hdr.setupCommonShaders(*gpu->renderInterface, device());
    RenderTarget target(0x100, TargetType::Color, sampleCount(1), true);
    target.setupColor(worker, Width, Height);
    ASSERT_EQ(target.format, RenderFormat::R16G16B16A16_UNORM);
    std::vector<uint16_t> texels(Width * Height * 4);
    for (uint32_t i = 0; i < Width * Height; i++) {
        texels[i * 4 + 0] = uint16_t(1000 * i + 1);
        texels[i * 4 + 1] = uint16_t(60000 - 3001 * i);
        texels[i * 4 + 2] = uint16_t(257 * i);
        texels[i * 4 + 3] = 65535;
    }
    fill(*target.texture, RenderFormat::R16G16B16A16_UNORM, Width, Height, texels.data(), 8);
    target.downsampleMultiplier = M;
    run([&] { target.downsampleTarget(worker, hdr); });
    const std::vector<uint8_t> bytes = dwg::test::read_back_texels(device(), *gpu->queue, *target.downsampledTexture,
                                                                   RenderFormat::R16G16B16A16_UNORM, Width / M, Height / M);
    ASSERT_EQ(bytes.size(), size_t(Width / M) * (Height / M) * 8);
    std::vector<uint16_t> actual(bytes.size() / 2);
    std::memcpy(actual.data(), bytes.data(), bytes.size());
    for (uint32_t x = 0; x < Width / M; x++) {
        for (int c = 0; c < 4; c++) {
            SCOPED_TRACE(std::to_string(x) + " channel " + std::to_string(c));
            double sum = 0;
            for (uint32_t j = 0; j < M; j++) {
                for (uint32_t i = 0; i < M; i++) {
                    sum += texels[(j * Width + x * M + i) * 4 + c];
                }
            }
            // Finer than an 8-bit step (257 units) by far.
            EXPECT_NEAR(double(actual[x * 4 + c]), sum / (M * M), 2.0);
        }
    }
}

TEST_F(RenderTargetOnGpu, ChangesReplaceOnlyTheMarkedPixelsAtTheTargetsScale) {
    RenderTarget target(0x100, TargetType::Color, sampleCount(1), false);
    target.setupColor(worker, 8, 4);
    run([&] { target.clearColorTarget(worker); });
    RE64::FramebufferChangePool pool;
    std::vector<uint8_t> colors(4 * 2 * 4);
    uint8_t mask[8];
    for (uint32_t i = 0; i < 8; i++) {
        colors[i * 4 + 0] = uint8_t(30 * i + 10);
        colors[i * 4 + 1] = uint8_t(200 - 20 * i);
        colors[i * 4 + 2] = 77;
        colors[i * 4 + 3] = 128;
        mask[i] = (i % 3 == 0) ? 0 : uint8_t(i); // any non-zero byte marks the pixel
    }
    RE64::FramebufferChange* drawn = change(pool, RE64::FramebufferChange::Color, 4, 2, colors.data(), mask);
    run([&] {
        target.resolutionScale = {2.0f, 2.0f};
        target.copyFromChanges(worker, *drawn, 4, 2, 0, library(1));
    });
    dwg::test::Image expected(8, 4);
    for (uint32_t y = 0; y < 4; y++) {
        for (uint32_t x = 0; x < 8; x++) {
            const uint32_t texel = (y / 2) * 4 + x / 2;
            if (mask[texel] != 0) {
                std::memcpy(expected.pixel(x, y), &colors[texel * 4], 4);
            } else {
                expected.set(x, y, 0, 0, 0, 255); // the clear colour, untouched
            }
        }
    }
    EXPECT_TRUE(dwg::test::images_match(readTarget(target, 1), expected, 0, "render-target-changes"));
}

TEST_F(RenderTargetOnGpu, DepthReadAsColourIsTheNativeDepthCodeAsRGBA5551) {
    const float first[8] = {0.0f, 0.25f, 0.5f, 0.75f, 0.1f, 0.999f, 1.0f / 3.0f, 0.9f};
    const float second[4] = {0.6f, 0.05f, 0.8f, 0.3f};
    for (uint32_t samples : {1u, 4u}) {
        SCOPED_TRACE(samples);
        RenderTarget depth(0x200, TargetType::Depth, sampleCount(samples), false);
        depth.setupDepth(worker, 4, 2);
        run([&] { depth.clearDepthTarget(worker); });
        drawTwoChanges(depth, RE64::FramebufferChange::Depth, first, samples > 1 ? second : nullptr, samples);
        RenderTarget color(0x200, TargetType::Color, sampleCount(samples), false);
        color.setupColor(worker, 4, 2);
        run([&] { color.copyFromTarget(worker, depth, 0, 0, 4, 2, library(samples)); });

        dwg::test::Image expected(4, 2);
        for (uint32_t y = 0; y < 2; y++) {
            for (uint32_t x = 0; x < 4; x++) {
                // With several samples the second change covers half of the first row, where the
                // minimum wins, and all of the second row.
                float d = first[y * 4 + x];
                if (samples > 1) {
                    d = y == 0 ? std::min(d, second[x]) : second[x];
                }
                colorOfCode(depthCode(d), expected.pixel(x, y));
            }
        }
        EXPECT_TRUE(dwg::test::images_match(readTarget(color, samples), expected, 0,
                                            "render-target-depth-as-color-" + std::to_string(samples)));
    }
}

TEST_F(RenderTargetOnGpu, ColourReadAsDepthIsTheRGBA5551BitsAsADepthCode) {
    std::vector<uint8_t> first(8 * 4), second(4 * 4);
    for (uint32_t i = 0; i < 8; i++) {
        const uint8_t texel[4] = {uint8_t(37 * i + 5), uint8_t(255 - 29 * i), uint8_t(16 * i + 8), uint8_t(i * 3)};
        std::memcpy(&first[i * 4], texel, 4);
    }
    for (uint32_t i = 0; i < 4; i++) {
        const uint8_t texel[4] = {uint8_t(60 * i + 2), 90, uint8_t(200 - 50 * i), 4};
        std::memcpy(&second[i * 4], texel, 4);
    }
    for (uint32_t samples : {1u, 4u}) {
        SCOPED_TRACE(samples);
        RenderTarget color(0x300, TargetType::Color, sampleCount(samples), false);
        color.setupColor(worker, 4, 2);
        drawTwoChanges(color, RE64::FramebufferChange::Color, first.data(), samples > 1 ? second.data() : nullptr,
                       samples);
        RenderTarget depth(0x300, TargetType::Depth, sampleCount(samples), false);
        depth.setupDepth(worker, 4, 2);
        run([&] { depth.copyFromTarget(worker, color, 0, 0, 4, 2, library(samples)); });

        float expected[8];
        for (uint32_t y = 0; y < 2; y++) {
            for (uint32_t x = 0; x < 4; x++) {
                float d = depthOfCode(codeOfColor(&first[(y * 4 + x) * 4]));
                if (samples > 1) {
                    const float covering = depthOfCode(codeOfColor(&second[x * 4]));
                    d = y == 0 ? std::min(d, covering) : covering;
                }
                expected[y * 4 + x] = d;
            }
        }
        if (samples == 1) {
            const std::vector<uint8_t> bytes =
                dwg::test::read_back_texels(device(), *gpu->queue, *depth.texture, RenderFormat::D32_FLOAT, 4, 2);
            ASSERT_EQ(bytes.size(), sizeof(expected));
            float actual[8];
            std::memcpy(actual, bytes.data(), sizeof(actual));
            for (int i = 0; i < 8; i++) {
                SCOPED_TRACE(i);
                EXPECT_FLOAT_EQ(actual[i], expected[i]);
            }
        } else {
            // A multisampled depth image cannot be copied out: read it back as colour, which
            // re-encodes each depth to its code exactly.
            RenderTarget back(0x300, TargetType::Color, sampleCount(samples), false);
            back.setupColor(worker, 4, 2);
            run([&] { back.copyFromTarget(worker, depth, 0, 0, 4, 2, library(samples)); });
            dwg::test::Image image(4, 2);
            for (uint32_t i = 0; i < 8; i++) {
                colorOfCode(depthCode(expected[i]), image.pixel(i % 4, i / 4));
            }
            EXPECT_TRUE(dwg::test::images_match(readTarget(back, samples), image, 0, "render-target-color-as-depth-4"));
        }
    }
}

TEST_F(RenderTargetOnGpu, RasterResolveMatchesTheDeviceResolve) {
    std::vector<uint8_t> first(8 * 4), second(4 * 4);
    for (uint32_t i = 0; i < 8; i++) {
        const uint8_t texel[4] = {uint8_t(31 * i), uint8_t(250 - 30 * i), 100, 255};
        std::memcpy(&first[i * 4], texel, 4);
    }
    for (uint32_t i = 0; i < 4; i++) {
        const uint8_t texel[4] = {uint8_t(255 - 40 * i), 3, uint8_t(50 * i + 1), 127};
        std::memcpy(&second[i * 4], texel, 4);
    }
    RenderTarget target(0x400, TargetType::Color, sampleCount(4), false);
    target.setupColor(worker, 4, 2);
    drawTwoChanges(target, RE64::FramebufferChange::Color, first.data(), second.data(), 4);
    RE64::ShaderLibrary& l = library(4);
    ASSERT_FALSE(l.usesHardwareResolve);
    const dwg::test::Image raster = readTarget(target, 4);
    l.usesHardwareResolve = true;
    target.markForResolve();
    const dwg::test::Image hardware = readTarget(target, 4);
    l.usesHardwareResolve = false;
    EXPECT_TRUE(dwg::test::images_match(raster, hardware, 1, "render-target-raster-resolve"));
    // Half-covered pixels mix both changes: the resolve is no copy of either; covered ones are the
    // second change's colour.
    EXPECT_NE(std::memcmp(raster.pixel(0, 0), &first[0], 4), 0);
    EXPECT_NE(std::memcmp(raster.pixel(0, 0), &second[0], 4), 0);
    EXPECT_EQ(std::memcmp(raster.pixel(1, 1), &second[4], 4), 0);

    // A single-sample target takes the resolve of the region both share, in a raster pass here.
    RenderTarget single(0x400, TargetType::Color, sampleCount(1), false);
    single.setupColor(worker, 3, 2);
    run([&] { single.resolveFromTarget(worker, target, l); });
    dwg::test::Image left(3, 2);
    for (uint32_t y = 0; y < 2; y++) {
        for (uint32_t x = 0; x < 3; x++) {
            std::memcpy(left.pixel(x, y), hardware.pixel(x, y), 4);
        }
    }
    EXPECT_TRUE(dwg::test::images_match(readColor(*single.texture, 3, 2), left, 1, "render-target-resolve-from"));
}

} // namespace target_gpu
