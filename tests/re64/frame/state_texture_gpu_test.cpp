// State textures on the software rasteriser with validation on: records built here by hand are
// restored into new textures and captured again, and must come back byte for byte; single-sample
// colour textures are also copied out directly, and a cleared multisampled texture is captured
// without the restore, so neither direction only agrees with itself.
#include "frame_gpu_fixture.hpp"
#include "re64/frame/state_texture.hpp"
#include "state_texture_records.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using RE64::StateTexture;
using frame_test::FrameGpuTest;
using rhi::RenderFormat;

constexpr rhi::RenderShaderFormat Spirv = rhi::RenderShaderFormat::SPIRV;

using Image = frame_test::StateImage;
using frame_test::stateTextureOf;
using frame_test::stateTextureImagesOf;

std::string nameOf(RenderFormat format) {
    switch (format) {
    case RenderFormat::R8G8B8A8_UNORM:
        return "R8G8B8A8";
    case RenderFormat::R16G16B16A16_UNORM:
        return "R16G16B16A16";
    default:
        return "D32";
    }
}

// Known packed bytes for every sample: UNORM channels take any byte pattern (each step is a
// value the texture holds exactly); depths are floats within 0 ... 1 chosen so their bits are
// known, including 0, 1, 0.5 and 0.3 (0x3E99999A), which no power of two divides.
Image sampleImage(RenderFormat format, uint32_t width, uint32_t height, uint32_t sample) {
    Image bytes;
    if (format == RenderFormat::D32_FLOAT) {
        const float fixed[] = {0.0f, 1.0f, 0.5f, 0.3f};
        for (uint32_t i = 0; i < width * height; i++) {
            const float depth = i < 4 ? fixed[(i + sample) % 4] : float((i * 37 + sample * 501) % 4096) / 4096.0f;
            uint8_t raw[4];
            std::memcpy(raw, &depth, 4);
            bytes.insert(bytes.end(), raw, raw + 4);
        }
        return bytes;
    }
    const uint32_t bytesPerPixel = RE64::stateTextureBytesPerPixel(format, true);
    bytes.resize(size_t(width) * height * bytesPerPixel);
    for (size_t i = 0; i < bytes.size(); i++) {
        const size_t pixel = i / bytesPerPixel;
        bytes[i] = uint8_t(pixel * 13 + (pixel / width) * 7 + (i % bytesPerPixel) * 61 + sample * 89);
    }
    return bytes;
}

class StateTextureGpuTest : public FrameGpuTest {
protected:
    // The texels of a single-sample texture, copied out by the GPU's own copy.
    Image copiedOut(rhi::RenderTexture& texture, RenderFormat format, uint32_t width, uint32_t height) {
        const uint64_t size = uint64_t(width) * height * RE64::stateTextureBytesPerPixel(format, true);
        std::unique_ptr<rhi::RenderBuffer> buffer = readbackBuffer(size);
        run([&](rhi::RenderCommandList& list) {
            const rhi::RenderTextureBarrier source{&texture, rhi::RenderTextureLayout::COPY_SOURCE};
            list.barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, &source, 1);
            list.copyTextureRegion(
                rhi::RenderTextureCopyLocation::PlacedFootprint(buffer.get(), format, width, height, 1, width),
                rhi::RenderTextureCopyLocation::Subresource(&texture));
            const rhi::RenderBufferBarrier toHost{buffer.get(), rhi::RenderBufferAccess::READ};
            list.barriers(rhi::RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
        });
        return readBack<uint8_t>(*buffer, size);
    }

    StateTexture capture(rhi::RenderTexture& texture, const StateTexture& like) {
        return RE64::captureStateTexture(worker.get(), Spirv, &texture, like.width, like.height, like.format,
                                         like.multisampling);
    }
};

TEST_F(StateTextureGpuTest, RecordsRoundTripAtOneAndFourSamples) {
    struct Case {
        RenderFormat format;
        uint32_t samples;
        uint32_t width, height;
    };
    const Case cases[] = {
        {RenderFormat::R8G8B8A8_UNORM, 1, 13, 9},     {RenderFormat::R8G8B8A8_UNORM, 4, 13, 9},
        {RenderFormat::R16G16B16A16_UNORM, 1, 13, 9}, {RenderFormat::R16G16B16A16_UNORM, 4, 13, 9},
        {RenderFormat::D32_FLOAT, 1, 13, 9},          {RenderFormat::D32_FLOAT, 4, 13, 9},
        // Two row blocks, the second of one row.
        {RenderFormat::R8G8B8A8_UNORM, 1, 16384, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(nameOf(c.format) + " x" + std::to_string(c.samples) + " " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        ASSERT_NE(device->getSampleCountsSupported(c.format) & c.samples, 0u);
        std::vector<Image> images;
        for (uint32_t s = 0; s < c.samples; s++) {
            images.push_back(sampleImage(c.format, c.width, c.height, s));
        }
        const StateTexture saved = stateTextureOf(c.format, c.width, c.height, images);
        std::unique_ptr<rhi::RenderTexture> texture = RE64::prepareStateTexture(worker.get(), Spirv, saved, 0);
        ASSERT_NE(texture, nullptr);
        if (c.samples == 1 && c.format != RenderFormat::D32_FLOAT) {
            EXPECT_TRUE(copiedOut(*texture, c.format, c.width, c.height) == images[0]);
        }

        const StateTexture captured = capture(*texture, saved);
        EXPECT_EQ(captured.width, c.width);
        EXPECT_EQ(captured.height, c.height);
        EXPECT_EQ(captured.format, c.format);
        EXPECT_EQ(captured.multisampling.sampleCount, c.samples);
        EXPECT_TRUE(captured.nativeSamples);
        EXPECT_EQ(captured.deltaSamples, c.samples > 1);
        ASSERT_EQ(captured.blocks.size(), saved.blocks.size());
        RE64::validateStateTexture(captured);
        const std::vector<Image> back = stateTextureImagesOf(captured);
        for (uint32_t s = 0; s < c.samples; s++) {
            SCOPED_TRACE("sample " + std::to_string(s));
            EXPECT_TRUE(back[s] == images[s]);
        }
        // Later samples are stored as their difference from the first.
        if (c.samples > 1) {
            Image expected = images[2];
            RE64::applyStateTextureDelta(expected, images[0]);
            EXPECT_TRUE(RE64::unpackStateTextureBlock(captured.blocks[2], expected.size()) == expected);
        }
    }
}

TEST_F(StateTextureGpuTest, ACapturedClearIsTheClearColourInEverySample) {
    rhi::RenderTextureDesc desc;
    desc.dimension = rhi::RenderTextureDimension::TEXTURE_2D;
    desc.width = 8;
    desc.height = 6;
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.multisampling.sampleCount = 4;
    desc.format = RenderFormat::R8G8B8A8_UNORM;
    desc.flags = rhi::RenderTextureFlag::RENDER_TARGET;
    std::unique_ptr<rhi::RenderTexture> texture = device->createTexture(desc);
    const rhi::RenderTexture* attachment = texture.get();
    rhi::RenderFramebufferDesc framebufferDesc;
    framebufferDesc.colorAttachments = &attachment;
    framebufferDesc.colorAttachmentsCount = 1;
    std::unique_ptr<rhi::RenderFramebuffer> framebuffer = device->createFramebuffer(framebufferDesc);
    // Columns 0-4 take (0.5, 0, 1, 1), columns 5-7 (0, 1, 0.25, 0): bytes 128 0 255 255 and 0 255 64 0.
    run([&](rhi::RenderCommandList& list) {
        const rhi::RenderTextureBarrier target{texture.get(), rhi::RenderTextureLayout::COLOR_WRITE};
        list.barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &target, 1);
        list.setFramebuffer(framebuffer.get());
        const rhi::RenderRect left{0, 0, 5, 6};
        const rhi::RenderRect right{5, 0, 8, 6};
        list.clearColor(0, {0.5f, 0.0f, 1.0f, 1.0f}, &left, 1);
        list.clearColor(0, {0.0f, 1.0f, 0.25f, 0.0f}, &right, 1);
    });

    StateTexture like;
    like.width = 8;
    like.height = 6;
    like.format = RenderFormat::R8G8B8A8_UNORM;
    like.multisampling = desc.multisampling;
    const StateTexture captured = capture(*texture, like);
    ASSERT_EQ(captured.blocks.size(), 4u);
    Image expected;
    for (uint32_t y = 0; y < 6; y++) {
        for (uint32_t x = 0; x < 8; x++) {
            const Image pixel = x < 5 ? Image{128, 0, 255, 255} : Image{0, 255, 64, 0};
            expected.insert(expected.end(), pixel.begin(), pixel.end());
        }
    }
    EXPECT_TRUE(RE64::unpackStateTextureBlock(captured.blocks[0], expected.size()) == expected);
    for (uint32_t s = 1; s < 4; s++) {
        SCOPED_TRACE("sample " + std::to_string(s));
        EXPECT_TRUE(RE64::unpackStateTextureBlock(captured.blocks[s], expected.size()) == Image(expected.size(), 0));
    }
}

TEST_F(StateTextureGpuTest, OlderRecordsOfFloatPixelsRestore) {
    for (RenderFormat format : {RenderFormat::R8G8B8A8_UNORM, RenderFormat::R16G16B16A16_UNORM, RenderFormat::D32_FLOAT}) {
        SCOPED_TRACE(nameOf(format));
        const uint32_t width = 5, height = 3;
        const Image packed = sampleImage(format, width, height, 1);
        std::vector<float> pixels(width * height * 4);
        RE64::unpackStateTextureSamples(format, packed, width * height, pixels.data());
        if (format == RenderFormat::D32_FLOAT) {
            for (size_t i = 0; i < width * height; i++) {
                pixels[i * 4 + 1] = 0.75f; // older writers put whatever they read after the depth
            }
        }
        Image legacy(pixels.size() * 4);
        std::memcpy(legacy.data(), pixels.data(), legacy.size());
        const StateTexture saved = stateTextureOf(format, width, height, {legacy}, false);
        std::unique_ptr<rhi::RenderTexture> texture = RE64::prepareStateTexture(worker.get(), Spirv, saved, 0);
        const std::vector<Image> back = stateTextureImagesOf(capture(*texture, saved));
        EXPECT_TRUE(back[0] == packed);
    }
}

TEST_F(StateTextureGpuTest, FailuresLeaveNothingBehind) {
    const StateTexture good = stateTextureOf(RenderFormat::R8G8B8A8_UNORM, 4, 4,
                                       {sampleImage(RenderFormat::R8G8B8A8_UNORM, 4, 4, 0)});
    std::unique_ptr<rhi::RenderTexture> texture = RE64::prepareStateTexture(worker.get(), Spirv, good, 0);

    auto thrown = [](const std::function<void()>& body) -> std::string {
        try {
            body();
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "(nothing thrown)";
    };
    std::unique_ptr<rhi::RenderTexture> restored;
    EXPECT_EQ(thrown([&] { restored = RE64::prepareStateTexture(nullptr, Spirv, good, 0); }),
              "Missing save-state GPU worker");
    EXPECT_EQ(thrown([&] { restored = RE64::prepareStateTexture(worker.get(), rhi::RenderShaderFormat::UNKNOWN, good, 0); }),
              "Unsupported save-state GPU shader backend");
    StateTexture corrupt = good;
    corrupt.blocks[0].back() ^= 1;
    EXPECT_EQ(thrown([&] { restored = RE64::prepareStateTexture(worker.get(), Spirv, corrupt, 0); }),
              "Corrupt save-state GPU block");
    EXPECT_EQ(restored, nullptr);

    EXPECT_EQ(thrown([&] {
                  RE64::captureStateTexture(nullptr, Spirv, texture.get(), 4, 4, good.format, good.multisampling);
              }),
              "Missing save-state GPU texture owner");
    EXPECT_EQ(thrown([&] { RE64::captureStateTexture(worker.get(), Spirv, nullptr, 4, 4, good.format, good.multisampling); }),
              "Missing save-state GPU texture owner");
    EXPECT_EQ(thrown([&] {
                  RE64::captureStateTexture(worker.get(), rhi::RenderShaderFormat::UNKNOWN, texture.get(), 4, 4,
                                            good.format, good.multisampling);
              }),
              "Unsupported save-state GPU shader backend");
    EXPECT_EQ(thrown([&] {
                  RE64::captureStateTexture(worker.get(), Spirv, texture.get(), 4, 4, RenderFormat::R32_FLOAT,
                                            good.multisampling);
              }),
              "Unsupported save-state GPU texture format");
    // The budget, lowered: the first compressed block is already over it, after the GPU work.
    EXPECT_EQ(thrown([&] {
                  RE64::captureStateTexture(worker.get(), Spirv, texture.get(), 4, 4, good.format,
                                            good.multisampling, 8);
              }),
              "Save-state GPU data exceeds file budget");
    EXPECT_EQ(thrown([&] { RE64::prepareStateTexture(worker.get(), Spirv, good, 0, 8); }),
              "Save-state GPU data exceeds file budget");

    // A restore that fails part-way, after its texture, framebuffer, layout and shaders exist:
    // programmable sample locations the device does not offer. The validation layer would report
    // any of them left behind when the device goes.
    if (!device->getCapabilities().sampleLocations) {
        StateTexture located = stateTextureOf(RenderFormat::R8G8B8A8_UNORM, 4, 4,
                                        {sampleImage(RenderFormat::R8G8B8A8_UNORM, 4, 4, 0),
                                         sampleImage(RenderFormat::R8G8B8A8_UNORM, 4, 4, 1),
                                         sampleImage(RenderFormat::R8G8B8A8_UNORM, 4, 4, 2),
                                         sampleImage(RenderFormat::R8G8B8A8_UNORM, 4, 4, 3)});
        located.multisampling.sampleLocationsEnabled = true;
        located.multisampling.sampleLocations[1] = {-4, 3};
        const std::string text = thrown([&] { restored = RE64::prepareStateTexture(worker.get(), Spirv, located, 0); });
        EXPECT_EQ(text, "Cannot allocate save-state GPU upload: Unable to create the graphics pipeline: the device "
                        "has no programmable sample locations");
        EXPECT_EQ(restored, nullptr);
    }
    // The worker still works afterwards, and the first texture still holds its pixels.
    EXPECT_TRUE(stateTextureImagesOf(capture(*texture, good))[0] == sampleImage(RenderFormat::R8G8B8A8_UNORM, 4, 4, 0));
}

} // namespace
