// Native targets and framebuffer pixel movement on the software rasteriser with validation on: the
// colour conversion against the CPU twin of the encodings for every dither pattern and size, the
// comparing upload's mask and count, and RDRAM -> GPU -> RDRAM round trips through the framebuffer
// record on the guest word grid (odd widths, odd first rows), which must be the identity and must
// leave the neighbouring bytes alone; depth codes through a depth target; 16-bit pixels into the HDR change
// format; and the CPU-effects shader's own HLSL packing and MIPS-stored pixels as outside references.
#include "gpu_context.hpp"
#include "gpu_resources.hpp"
#include "pack_rgba16_hlsl.h"

#include "re64/gpu/framebuffer.hpp"
#include "re64/gpu/framebuffer_change.hpp"
#include "re64/gpu/native_target.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/passes/texel_formats.hpp"
#include "rhi/render_descriptor_builders.hpp"
#include "test_support/images.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace native_gpu {

using re64_test::GpuContext;
using RE64::NativeTarget;
using RE64::RenderTarget;
using FbType = RE64::Framebuffer::Type;
using Location = rhi::RenderTextureCopyLocation;
namespace TF = RE64::TexelFormats;

class NativeTargetOnGpu : public testing::Test {
protected:
    static void SetUpTestSuite() {
        GpuContext* gpu = GpuContext::get();
        if (gpu == nullptr) {
            return;
        }
        library = new RE64::ShaderLibrary(false, false);
        library->setupCommonShaders(*gpu->renderInterface, *gpu->device);
        library->setupMultisamplingShaders(*gpu->renderInterface, *gpu->device, {});
        worker = new RE64::RenderWorker(gpu->device.get(), "Native Target Test", rhi::RenderCommandListType::DIRECT);
    }
    static void TearDownTestSuite() {
        delete worker;
        worker = nullptr;
        delete library;
        library = nullptr;
        delete hdrLibrary;
        hdrLibrary = nullptr;
    }

    // The library of 16-bit colour targets, built by the first test that needs it.
    RE64::ShaderLibrary& hdr() {
        if (hdrLibrary == nullptr) {
            hdrLibrary = new RE64::ShaderLibrary(true, false);
            hdrLibrary->setupCommonShaders(*gpu->renderInterface, *gpu->device);
        }
        return *hdrLibrary;
    }

    void SetUp() override {
        gpu = GpuContext::get();
        ASSERT_NE(gpu, nullptr);
        ASSERT_NE(worker, nullptr);
        worker->commandList->begin();
    }
    void TearDown() override {
        if (worker != nullptr) {
            submit();
        }
    }

    // Submits what is recorded, waits, and opens the list again.
    void submit() {
        worker->commandList->end();
        worker->execute();
        worker->wait();
    }
    void flush() {
        submit();
        worker->commandList->begin();
    }

    // Fills the colour target's texture with texels of its format, rows packed.
    void fillColor(RenderTarget& target, const std::vector<uint8_t>& texels) {
        const rhi::RenderFormat format = target.usesHDR ? rhi::RenderFormat::R16G16B16A16_UNORM
                                                        : rhi::RenderFormat::R8G8B8A8_UNORM;
        auto staging = gpu->device->createBuffer(
            {texels.size(), rhi::RenderHeapType::UPLOAD, rhi::RenderBufferFlag::NONE, false});
        std::memcpy(staging->map(0, nullptr), texels.data(), texels.size());
        staging->unmap(0, nullptr);
        const rhi::RenderTextureBarrier toCopy{target.texture.get(), rhi::RenderTextureLayout::COPY_DEST};
        worker->commandList->barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
        worker->commandList->copyTextureRegion(
            Location::Subresource(target.texture.get()),
            Location::PlacedFootprint(staging.get(), format, target.width, target.height, 1,
                                      target.width));
        flush();
    }

    std::vector<uint8_t> readMask(RE64::FramebufferChange& change) {
        return dwg::test::read_back_texels(*gpu->device, *gpu->queue, *change.maskTexture, rhi::RenderFormat::R8_UINT,
                                           change.width, change.height);
    }

    GpuContext* gpu = nullptr;
    static inline RE64::ShaderLibrary* library = nullptr;
    static inline RE64::ShaderLibrary* hdrLibrary = nullptr;
    static inline RE64::RenderWorker* worker = nullptr;
};

TEST_F(NativeTargetOnGpu, ColourConversionMatchesTheEncodingsForEveryPattern) {
    constexpr uint32_t Width = 12, Height = 8;
    RenderTarget target(0x1000, FbType::Color, {}, false);
    target.setupColor(worker, Width, Height);
    flush();
    // Channels that land on and between the 5-bit steps, and alphas whose coverage bit differs.
    std::vector<uint8_t> texels(Width * Height * 4);
    std::mt19937 random(7);
    for (uint32_t i = 0; i < Width * Height; i++) {
        for (int c = 0; c < 4; c++) {
            texels[i * 4 + c] = uint8_t(random());
        }
    }
    texels[0] = 121, texels[1] = 0, texels[2] = 0, texels[3] = 255;
    fillColor(target, texels);

    struct Case {
        const char* name;
        uint8_t siz, fmt;
        uint32_t pattern, seed, rowStart, rowEnd;
    };
    const Case cases[] = {
        {"16-bit magic square", 2, 0, 0, 0, 0, Height},   {"16-bit Bayer", 2, 0, 1, 0, 0, Height},
        {"16-bit noise", 2, 0, 2, 0x00C0FFEE, 0, Height}, {"16-bit noise, seed 1", 2, 0, 2, 1, 3, 7},
        {"16-bit none", 2, 0, 3, 0, 0, Height},           {"32-bit RGBA", 3, 0, 0, 0, 0, Height},
        {"8-bit I", 1, 4, 0, 0, 1, 5},                    {"16-bit IA: no conversion", 2, 3, 0, 0, 0, Height},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeTarget native;
        native.copyToNative(worker, target, Width, c.rowStart, c.rowEnd, c.siz, c.fmt, c.pattern, c.seed, *library);
        flush();
        const uint32_t rowBytes = (Width << c.siz) >> 1;
        std::vector<uint8_t> rows(rowBytes * (c.rowEnd - c.rowStart));
        native.copyToRAM(c.rowStart, c.rowEnd, Width, c.siz, rows.data());
        const uint32_t elementBytes = c.siz == 3 ? 4 : c.siz == 2 ? 2 : 1;
        for (uint32_t y = c.rowStart; y < c.rowEnd; y++) {
            for (uint32_t x = 0; x < Width; x++) {
                const uint8_t* t = &texels[(y * Width + x) * 4];
                const TF::Color color{t[0] / 255.0f, t[1] / 255.0f, t[2] / 255.0f, t[3] / 255.0f};
                const uint32_t index = y * Width + x;
                const uint32_t dither = TF::ditherValue(c.pattern, x, y, TF::nativeNoiseSeed(c.seed, index));
                const uint32_t expected = TF::encodeNativeColor(color, c.siz, c.fmt, x, dither, false);
                // Elements are stored most significant byte first.
                uint32_t got = 0;
                const uint8_t* e = &rows[(y - c.rowStart) * rowBytes + x * elementBytes];
                for (uint32_t b = 0; b < elementBytes; b++) {
                    got = (got << 8) | e[b];
                }
                ASSERT_EQ(got, expected) << "pixel " << x << ", " << y;
            }
        }
        ASSERT_EQ(native.colorQuantizations.size(), c.rowEnd);
        EXPECT_EQ(native.colorQuantizations[c.rowEnd - 1].ditherPattern, c.pattern);
        EXPECT_EQ(native.colorQuantizations[c.rowEnd - 1].ditherRandomSeed, c.seed);
    }
}

TEST_F(NativeTargetOnGpu, ComparingUploadsCountAndMaskChangedPixels) {
    constexpr uint32_t Width = 10, Height = 5;
    RE64::FramebufferChangePool pool;
    NativeTarget native;
    std::vector<uint8_t> bytes(NativeTarget::getNativeSize(Width, Height, 2));
    for (size_t i = 0; i < bytes.size(); i++) {
        bytes[i] = uint8_t(i * 37 + 1);
    }
    RE64::FramebufferChange* first = pool.use(worker, RE64::FramebufferChange::Color, Width, Height, false);
    // With no image in the history even a comparing read decodes every pixel.
    EXPECT_EQ(native.copyFromRAM(worker, *first, Width, Height, 0, 2, 0, bytes.data(), false, *library), Width * Height);
    flush();

    RE64::FramebufferChange* same = pool.use(worker, RE64::FramebufferChange::Color, Width, Height, false);
    EXPECT_EQ(native.copyFromRAM(worker, *same, Width, Height, 0, 2, 0, bytes.data(), false, *library), 0u);
    flush();
    std::vector<uint8_t> mask = readMask(*same);
    for (uint32_t y = 0; y < Height; y++) {
        for (uint32_t x = 0; x < Width; x++) {
            ASSERT_EQ(mask[y * same->width + x], 0) << x << ", " << y;
        }
    }

    bytes[2 * (3 * Width + 7) + 1] ^= 0x40; // pixel (7, 3)
    RE64::FramebufferChange* one = pool.use(worker, RE64::FramebufferChange::Color, Width, Height, false);
    EXPECT_EQ(native.copyFromRAM(worker, *one, Width, Height, 0, 2, 0, bytes.data(), false, *library), 1u);
    flush();
    mask = readMask(*one);
    for (uint32_t y = 0; y < Height; y++) {
        for (uint32_t x = 0; x < Width; x++) {
            ASSERT_EQ(mask[y * one->width + x], (x == 7 && y == 3) ? 1 : 0) << x << ", " << y;
        }
    }

    // After a reset that kept the newest image, the next comparing read compares against it.
    native.resetBufferHistory();
    EXPECT_EQ(native.readBufferCount, 1u);
    RE64::FramebufferChange* again = pool.use(worker, RE64::FramebufferChange::Color, Width, Height, false);
    EXPECT_EQ(native.copyFromRAM(worker, *again, Width, Height, 0, 2, 0, bytes.data(), false, *library), 0u);
}

void layout(RE64::Framebuffer& fb, uint32_t address, uint32_t width, uint32_t height, uint8_t siz) {
    fb.addressStart = address;
    fb.siz = siz;
    fb.width = width;
    fb.height = height;
    fb.addressEnd = address + fb.imageRowBytes(width) * height;
}

TEST_F(NativeTargetOnGpu, ReadBacksAreConsumedInOrderAndTheHistoryGrowsWithTheRows) {
    constexpr uint32_t Width = 8, Height = 8, RowBytes = Width * 2;
    RenderTarget target(0x1000, FbType::Color, {}, false);
    target.setupColor(worker, Width, Height);
    flush();
    // Grey 128 packs to 0x8420 (5-bit 16 each, coverage 0); white to 0xFFFF.
    std::vector<uint8_t> first(Width * Height * 4, 0x80), second(Width * Height * 4, 0xFF);
    fillColor(target, first);

    NativeTarget native;
    native.copyToNative(worker, target, Width, 0, 4, 2, 0, 3, 1, *library);
    fillColor(target, second); // recorded after the first conversion, submitted with it
    native.copyToNative(worker, target, Width, 4, 8, 2, 0, 3, 2, *library);
    flush();
    EXPECT_EQ(native.readBufferCount, 2u) << "rows 4..8 do not fit the 4-row image: the history grew";
    EXPECT_EQ(native.writeBufferCount, 2u);

    std::vector<uint8_t> image(RowBytes * Height, 0x5A);
    native.copyToRAM(0, 4, Width, 2, image.data());
    native.copyToRAM(4, 8, Width, 2, image.data() + 4 * RowBytes);
    for (uint32_t i = 0; i < image.size(); i++) {
        ASSERT_EQ(image[i], i < 4 * RowBytes ? (i % 2 == 0 ? 0x84 : 0x20) : 0xFF) << "byte " << i;
    }
    ASSERT_EQ(native.colorQuantizations.size(), 8u);
    EXPECT_EQ(native.colorQuantizations[0].ditherRandomSeed, 1u) << "rows outside the second copy keep theirs";
    EXPECT_EQ(native.colorQuantizations[7].ditherRandomSeed, 2u);

    // The newest image carried rows 0..4 over from the older one: comparing the whole image finds nothing.
    RE64::FramebufferChangePool pool;
    RE64::FramebufferChange* change = pool.use(worker, RE64::FramebufferChange::Color, Width, Height, false);
    EXPECT_EQ(native.copyFromRAM(worker, *change, Width, Height, 0, 2, 0, image.data(), false, *library), 0u);

    // After a reset the next copyToRAM reads the first read-back again; a new width drops the records.
    native.resetBufferHistory();
    std::vector<uint8_t> again(2 * 4 * 2, 0x5A); // 2 rows of 4 pixels
    native.copyToRAM(0, 2, 4, 2, again.data());
    for (uint32_t i = 0; i < again.size(); i++) {
        EXPECT_EQ(again[i], i % 2 == 0 ? 0x84 : 0x20) << "byte " << i;
    }
    EXPECT_EQ(native.quantizationWidth, 4u);
    ASSERT_EQ(native.colorQuantizations.size(), 2u);
    EXPECT_EQ(native.colorQuantizations[1].ditherRandomSeed, 1u);
}

// A guest memory laid out like RDRAM: every 32-bit word in host order, so guest byte a is at a ^ 3.
struct GuestMemory {
    std::vector<uint8_t> host;
    explicit GuestMemory(size_t size, uint8_t fill) : host(size, fill) {}
    uint8_t& guest(uint32_t address) { return host[address ^ 3]; }
};

TEST_F(NativeTargetOnGpu, RoundTripsThroughTheTargetAreTheIdentityOnTheWordGrid) {
    struct Case {
        const char* name;
        uint32_t address, width, height;
        uint8_t siz, fmt;
        uint32_t rowStart, rowCount;
    };
    const Case cases[] = {
        {"16-bit 64 x 6", 0x1000, 64, 6, 2, 0, 0, 6},
        {"16-bit width 3", 0x1000, 3, 5, 2, 0, 0, 5},
        {"16-bit width 3 from odd row 1", 0x1000, 3, 5, 2, 0, 1, 3},
        {"8-bit width 6 from row 1", 0x1004, 6, 4, 1, 4, 1, 2},
        {"32-bit width 5 from row 3", 0x2000, 5, 6, 3, 0, 3, 3},
    };
    std::mt19937 random(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RE64::Framebuffer fb;
        layout(fb, c.address, c.width, c.height, c.siz);
        fb.ditherPatterns = {0, 0, 0, 5}; // none: the conversion must give the bytes back

        const uint32_t rowBytes = fb.imageRowBytes(c.width);
        const uint32_t first = c.address + c.rowStart * rowBytes;
        const uint32_t size = rowBytes * c.rowCount;
        GuestMemory source(0x4000, 0);
        std::vector<uint8_t> expected(size);
        for (uint32_t k = 0; k < size; k++) {
            expected[k] = uint8_t(random());
            source.guest(first + k) = expected[k];
        }

        RenderTarget target(c.address, FbType::Color, {}, false);
        target.setupColor(worker, c.width, c.height);
        RE64::FramebufferChangePool pool;
        RE64::FramebufferChange* change =
            fb.readChangeFromBytes(worker, fb.nativeTarget, pool, FbType::Color, c.fmt, &source.host[first], c.rowStart,
                                   c.rowCount, *library);
        ASSERT_NE(change, nullptr);
        target.copyFromChanges(worker, *change, c.width, c.rowCount, c.rowStart, *library);
        fb.copyRenderTargetToNative(worker, target, c.width, c.rowStart, c.rowStart + c.rowCount, c.fmt, 99, *library);
        flush();

        GuestMemory back(0x4000, 0xA5);
        fb.copyNativeToRAM(&back.host[c.address], c.width, c.rowStart, c.rowStart + c.rowCount);
        for (uint32_t a = 0; a < 0x4000; a++) {
            const bool inside = a >= first && a < first + size;
            ASSERT_EQ(back.guest(a), inside ? expected[a - first] : 0xA5) << std::hex << "guest byte 0x" << a;
        }
        EXPECT_EQ(fb.nativeTarget.colorQuantizations.at(c.rowStart).ditherPattern, 3u);
        EXPECT_EQ(fb.nativeTarget.colorQuantizations.at(c.rowStart).ditherRandomSeed, 99u);
    }
}

TEST_F(NativeTargetOnGpu, DepthCodesComeBackThroughTheDepthTarget) {
    constexpr uint32_t Address = 0x800, Width = 5, Height = 4, RowStart = 1, RowCount = 3;
    RE64::Framebuffer fb;
    layout(fb, Address, Width, Height, 2);
    // Codes with clear slope bits, every exponent among them; the slope bits of stored codes come back 0.
    std::vector<uint16_t> codes;
    std::mt19937 random(5);
    for (uint32_t i = 0; i < Width * RowCount; i++) {
        codes.push_back(uint16_t(((i % 8) << 13) | (random() & 0x1FFC)));
    }
    codes[0] = 0x0000;
    codes[1] = 0xFFFC;
    GuestMemory ram(0x1000, 0);
    const uint32_t first = Address + RowStart * Width * 2; // 0x80A: inside a word
    for (uint32_t i = 0; i < codes.size(); i++) {
        ram.guest(first + 2 * i) = uint8_t(codes[i] >> 8);
        ram.guest(first + 2 * i + 1) = uint8_t(codes[i] | (i & 3)); // slope bits set on some
    }
    RenderTarget target(Address, FbType::Depth, {}, false);
    target.setupDepth(worker, Width, Height);
    RE64::FramebufferChangePool pool;
    RE64::FramebufferChange* change = fb.readChangeFromBytes(worker, fb.nativeTarget, pool, FbType::Depth, 5,
                                                             &ram.host[first], RowStart, RowCount, *library);
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->type, RE64::FramebufferChange::Depth);
    target.copyFromChanges(worker, *change, Width, RowCount, RowStart, *library);
    fb.copyRenderTargetToNative(worker, target, Width, RowStart, RowStart + RowCount, 5, 0, *library);
    flush();
    GuestMemory back(0x1000, 0xA5);
    fb.copyNativeToRAM(&back.host[Address], Width, RowStart, RowStart + RowCount);
    for (uint32_t i = 0; i < codes.size(); i++) {
        const uint32_t got = (uint32_t(back.guest(first + 2 * i)) << 8) | back.guest(first + 2 * i + 1);
        ASSERT_EQ(got, codes[i]) << "pixel " << i;
    }
    EXPECT_EQ(back.guest(first - 1), 0xA5);
    EXPECT_EQ(back.guest(first + 2 * uint32_t(codes.size())), 0xA5);
}

TEST_F(NativeTargetOnGpu, SixteenBitPixelsDecodeIntoTheHdrChangeFormat) {
    RE64::Framebuffer fb;
    layout(fb, 0x100, 4, 2, 2);
    // Host-order RDRAM words holding the pixels 0xFFFF, 0xF801 (red), 0x07C1 (green), 0x003F (blue), two each.
    const std::vector<uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0xF8, 0x01, 0xF8,
                                        0xC1, 0x07, 0xC1, 0x07, 0x3F, 0x00, 0x3F, 0x00};
    RE64::FramebufferChangePool pool;
    RE64::FramebufferChange* change =
        fb.readChangeFromBytes(worker, fb.nativeTarget, pool, FbType::Color, 0, bytes.data(), 0, 2, hdr());
    ASSERT_NE(change, nullptr);
    flush();
    EXPECT_EQ(change->format, rhi::RenderFormat::R16G16B16A16_UNORM);
    const std::vector<uint8_t> texels = dwg::test::read_back_texels(
        *gpu->device, *gpu->queue, *change->pixelTexture, change->format, change->width, change->height);
    const auto channel = [&](uint32_t x, uint32_t y, uint32_t c) {
        uint16_t value;
        std::memcpy(&value, &texels[((y * change->width + x) * 4 + c) * 2], 2);
        return value;
    };
    EXPECT_EQ(channel(0, 0, 0), 0xFFFF);
    EXPECT_EQ(channel(2, 0, 0), 0xFFFF);
    EXPECT_EQ(channel(2, 0, 1), 0);
    EXPECT_EQ(channel(0, 1, 1), 0xFFFF);
    EXPECT_EQ(channel(0, 1, 0), 0);
    EXPECT_EQ(channel(2, 1, 2), 0xFFFF);
    EXPECT_EQ(channel(2, 1, 3), 0xFFFF);
}

struct PackSet : rhi::RenderDescriptorSetBase {
    uint32_t gInput = 0;
    uint32_t gOutput = 0;
    explicit PackSet(rhi::RenderDevice& device) {
        builder.begin();
        gInput = builder.addTexture(0);
        gOutput = builder.addReadWriteStructuredBuffer(1);
        builder.end();
        createDescriptorSet(device);
    }
};

struct PackParams {
    uint32_t pattern, seed, hdr, width, height;
};

TEST_F(NativeTargetOnGpu, EffectsShaderPackingAgreesWithTheNativeConversion) {
    constexpr uint32_t Width = 16, Height = 8;
    PackSet set(*gpu->device);
    const PackParams unused{};
    rhi::RenderPipelineLayoutBuilder layoutBuilder;
    layoutBuilder.begin();
    layoutBuilder.addPushConstant({0, 0, 0, sizeof(unused), rhi::RenderShaderStageFlag::COMPUTE});
    layoutBuilder.addDescriptorSet(set.builder.descriptorSetDesc);
    layoutBuilder.end();
    const auto packLayout = layoutBuilder.create(*gpu->device);
    const auto shader =
        gpu->device->createShader(pack_rgba16_hlsl, sizeof(pack_rgba16_hlsl), "CSMain", rhi::RenderShaderFormat::SPIRV);
    const auto pipeline = gpu->device->createComputePipeline({packLayout.get(), shader.get()});
    auto output = gpu->device->createBuffer(
        {Width * Height * 4, rhi::RenderHeapType::DEFAULT, rhi::RenderBufferFlag::STORAGE, false});
    const rhi::RenderBufferStructuredView stride{4, 0};
    set.setBuffer(set.gOutput, output.get(), Width * Height * 4, &stride);

    std::mt19937 random(11);
    for (const bool hdr : {false, true}) {
        SCOPED_TRACE(hdr ? "16-bit source" : "8-bit source");
        const RE64::ShaderLibrary& convertLibrary = hdr ? this->hdr() : *library;
        RenderTarget target(0x1000, FbType::Color, {}, hdr);
        target.setupColor(worker, Width, Height);
        flush();
        std::vector<uint8_t> texels(Width * Height * 4 * (hdr ? 2 : 1));
        for (uint8_t& t : texels) {
            t = uint8_t(random());
        }
        fillColor(target, texels);
        set.setTexture(set.gInput, target.texture.get(), rhi::RenderTextureLayout::SHADER_READ);

        for (uint32_t pattern = 0; pattern < 4; pattern++) {
            for (uint32_t seed : {0u, 0x9E3779B9u, 0xFFFFFFFFu}) {
                SCOPED_TRACE(testing::Message() << "pattern " << pattern << " seed " << seed);
                NativeTarget native;
                native.copyToNative(worker, target, Width, 0, Height, 2, 0, pattern, seed, convertLibrary);
                rhi::RenderCommandList& list = *worker->commandList;
                const rhi::RenderBufferBarrier toWrite{output.get(), rhi::RenderBufferAccess::WRITE};
                const rhi::RenderTextureBarrier toRead{target.texture.get(), rhi::RenderTextureLayout::SHADER_READ};
                list.barriers(rhi::RenderBarrierStage::COMPUTE, &toWrite, 1, &toRead, 1);
                list.setPipeline(pipeline.get());
                list.setComputePipelineLayout(packLayout.get());
                const PackParams params{pattern, seed, hdr ? 1u : 0u, Width, Height};
                list.setComputePushConstants(0, &params);
                list.setComputeDescriptorSet(set.descriptorSet.get(), 0);
                list.dispatch(Width / 8, Height / 8, 1);
                flush();

                std::vector<uint8_t> rows(Width * Height * 2);
                native.copyToRAM(0, Height, Width, 2, rows.data());
                const std::vector<uint8_t> packed = re64_test::readBackBuffer(*gpu, *output, Width * Height * 4);
                for (uint32_t i = 0; i < Width * Height; i++) {
                    uint32_t expected = 0;
                    std::memcpy(&expected, &packed[i * 4], 4);
                    const uint32_t got = (uint32_t(rows[i * 2]) << 8) | rows[i * 2 + 1];
                    ASSERT_EQ(got, expected) << "pixel " << i % Width << ", " << i / Width;
                }
            }
        }
    }
}

// The words a MIPS program under qemu-mips read back after storing the pixels, by label.
std::vector<uint32_t> processorWords(const char* label) {
    const dwg::test::ProgramResult run = dwg::test::run_program({DWG_QEMU_MIPS, DWG_FRAMEBUFFER_PIXELS_PROGRAM});
    EXPECT_TRUE(run.exited && run.status == 0) << run.err;
    std::vector<uint32_t> words;
    std::istringstream out(run.out);
    const std::string prefix = std::string(label) + "=";
    for (std::string line; std::getline(out, line);) {
        if (line.rfind(prefix, 0) == 0) {
            words.push_back(uint32_t(std::stoul(line.substr(prefix.size()), nullptr, 16)));
        }
    }
    return words;
}

TEST_F(NativeTargetOnGpu, PixelsStoredByTheProcessorDecodeAndComeBackUnchanged) {
    const std::vector<uint32_t> words16 = processorWords("w16");
    const std::vector<uint32_t> words32 = processorWords("w32");
    ASSERT_EQ(words16.size(), 3u);
    ASSERT_EQ(words32.size(), 4u);

    // The colours the program meant, from the formulas it used.
    std::vector<uint8_t> colors16, colors32;
    for (uint32_t i = 0; i < 6; i++) {
        const uint32_t five[3] = {(i * 5 + 3) & 31, (31 - i * 3) & 31, (i * 7 + 1) & 31};
        for (uint32_t c : five) {
            colors16.push_back(uint8_t((c << 3) | (c >> 2)));
        }
        colors16.push_back((i & 1) ? 255 : 0);
    }
    for (uint32_t i = 0; i < 4; i++) {
        for (uint32_t c : {i * 0x40 + 0x11, 0xF0 - i * 0x30, i * 0x25 + 7, 0xFF - i}) {
            colors32.push_back(uint8_t(c));
        }
    }

    struct Case {
        const char* name;
        const std::vector<uint32_t>& words;
        const std::vector<uint8_t>& colors;
        uint32_t width, height;
        uint8_t siz;
    };
    const Case cases[] = {{"16-bit, 3 x 2", words16, colors16, 3, 2, 2}, {"32-bit, 2 x 2", words32, colors32, 2, 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // RDRAM as the runtime holds it: each word the processor wrote as a host word.
        constexpr uint32_t Address = 0x40;
        std::vector<uint8_t> ram(0x100, 0);
        std::memcpy(&ram[Address], c.words.data(), c.words.size() * 4);

        RE64::Framebuffer fb;
        layout(fb, Address, c.width, c.height, c.siz);
        fb.ditherPatterns = {0, 0, 0, 1};
        RE64::FramebufferChangePool pool;
        RE64::FramebufferChange* change = fb.readChangeFromBytes(worker, fb.nativeTarget, pool, FbType::Color, 0,
                                                                 &ram[Address], 0, c.height, *library);
        ASSERT_NE(change, nullptr);
        flush();
        const std::vector<uint8_t> texels =
            dwg::test::read_back_texels(*gpu->device, *gpu->queue, *change->pixelTexture,
                                        rhi::RenderFormat::R8G8B8A8_UNORM, change->width, change->height);
        for (uint32_t y = 0; y < c.height; y++) {
            for (uint32_t x = 0; x < c.width; x++) {
                for (uint32_t k = 0; k < 4; k++) {
                    ASSERT_EQ(texels[(y * change->width + x) * 4 + k], c.colors[(y * c.width + x) * 4 + k])
                        << "pixel " << x << ", " << y << " channel " << k;
                }
            }
        }

        RenderTarget target(Address, FbType::Color, {}, false);
        target.setupColor(worker, c.width, c.height);
        target.copyFromChanges(worker, *change, c.width, c.height, 0, *library);
        fb.copyRenderTargetToNative(worker, target, c.width, 0, c.height, 0, 1, *library);
        flush();
        std::vector<uint8_t> back(0x100, 0);
        fb.copyNativeToRAM(&back[Address], c.width, 0, c.height);
        std::vector<uint32_t> backWords(c.words.size());
        std::memcpy(backWords.data(), &back[Address], backWords.size() * 4);
        EXPECT_EQ(backWords, c.words);
    }
}

} // namespace native_gpu
