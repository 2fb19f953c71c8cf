// The framebuffer manager's GPU operations on the software rasteriser with validation on: the
// quarter rule of CPU-change uploads counted on the GPU, changes drawn into a render target, a tile
// copy read back against the target it copied, and reinterpretations through a palette and through
// the placeholder, each texel worked by hand.
#include "gpu_fixture.hpp"
#include "framebuffer_operation_support.hpp"
#include "texture_cache_double.hpp"

#include "re64/frame/framebuffer_manager.hpp"
#include "re64/gpu/render_target_manager.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"
#include "test_support/images.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using namespace RE64;
using Layout = rhi::RenderTextureLayout;
using Texel = std::array<uint8_t, 4>;

// One device, library and worker for the whole suite: the library's pipelines take long to build.
class FramebufferOperationsOnGpu : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("VK_INSTANCE_LAYERS", dwg::test::validation_layer_name(), 0);
        dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
        messenger = new VkDebugUtilsMessengerCreateInfoEXT(dwg::test::validation_messenger_info());
        renderInterface = rhi::CreateVulkanInterface(nullptr, messenger).release();
        if (renderInterface == nullptr) {
            return;
        }
        device = renderInterface->createDevice("").release();
        if (device == nullptr) {
            return;
        }
        library = new ShaderLibrary(false, false);
        library->setupCommonShaders(*renderInterface, *device);
        library->setupMultisamplingShaders(*renderInterface, *device, {});
        worker = new RenderWorker(device, "Framebuffer Graphics", rhi::RenderCommandListType::DIRECT);
    }
    static void TearDownTestSuite() {
        delete worker;
        delete library;
        delete device;
        delete renderInterface;
        delete messenger;
        worker = nullptr;
        library = nullptr;
        device = nullptr;
        renderInterface = nullptr;
        messenger = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(worker, nullptr) << "no device on the software rasteriser";
    }

    // Records `body` on the worker, submits and waits.
    template <typename Body>
    void run(Body body) {
        RenderWorkerExecution execution(worker);
        body();
    }

    std::vector<uint8_t> readBack(rhi::RenderTexture& texture, uint32_t width, uint32_t height) {
        return dwg::test::read_back_texels(*device, *worker->commandQueue, texture, rhi::RenderFormat::R8G8B8A8_UNORM,
                                           width, height);
    }

    // Fills a texture from host bytes, rows packed.
    void upload(rhi::RenderTexture& texture, rhi::RenderFormat format, uint32_t width, uint32_t height,
                const void* bytes, size_t size) {
        rhi::RenderBufferDesc desc;
        desc.size = size;
        desc.heapType = rhi::RenderHeapType::UPLOAD;
        auto staging = device->createBuffer(desc);
        std::memcpy(staging->map(0, nullptr), bytes, size);
        staging->unmap(0, nullptr);
        run([&] {
            const rhi::RenderTextureBarrier toCopy{&texture, Layout::COPY_DEST};
            worker->commandList->barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
            worker->commandList->copyTextureRegion(
                rhi::RenderTextureCopyLocation::Subresource(&texture),
                rhi::RenderTextureCopyLocation::PlacedFootprint(staging.get(), format, width, height, 1, width));
        });
    }

    static Framebuffer& track(FramebufferManager& manager, uint32_t address, uint32_t width, uint32_t height) {
        Framebuffer& fb = manager.get(address, 2, width, height);
        fb.largestImageBytes = fb.addressEnd - fb.addressStart;
        fb.lastWriteType = Framebuffer::Type::Color;
        fb.lastWriteTimestamp = manager.nextWriteTimestamp();
        return fb;
    }

    // A guest memory of `size` bytes (host word order) holding 16-bit pixels.
    struct Memory {
        std::vector<uint8_t> bytes;
        explicit Memory(uint32_t size) : bytes(size, 0) {}
        RDRAM rdram() { return RDRAM(bytes.data(), bytes.size()); }
        // The console's 16-bit value at a, most significant byte first.
        void store16(uint32_t a, uint16_t value) {
            bytes[a ^ 3] = uint8_t(value >> 8);
            bytes[(a + 1) ^ 3] = uint8_t(value);
        }
    };

    static inline VkDebugUtilsMessengerCreateInfoEXT* messenger = nullptr;
    static inline rhi::RenderInterface* renderInterface = nullptr;
    static inline rhi::RenderDevice* device = nullptr;
    static inline ShaderLibrary* library = nullptr;
    static inline RenderWorker* worker = nullptr;
};

TEST_F(FramebufferOperationsOnGpu, AQuarterOfTheFramebufferChangedIsDiscardedWhenAllowed) {
    // 320 x 240 16-bit: 153,600 bytes; a quarter is 38,400 bytes, 19,200 pixels.
    constexpr uint32_t Address = 0x1000;
    constexpr uint32_t Width = 320, Height = 240;
    struct Case {
        uint32_t changedPixels;
        bool allowDiscards;
        bool discarded;
    };
    const Case cases[] = {{19200, true, true}, {19199, true, false}, {19200, false, false}, {19199, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.changedPixels << " pixels, discards " << c.allowDiscards);
        Memory memory(Address + Width * Height * 2);
        FramebufferManager manager;
        Framebuffer* fb = &track(manager, Address, Width, Height);
        FramebufferChangePool pool;
        std::vector<FramebufferOperation> operations;
        std::vector<uint32_t> discards;
        // The first upload finds no earlier image and counts every pixel; it is what the GPU holds.
        run([&] {
            manager.uploadRAM(worker, {&fb, 1}, pool, memory.rdram(), false, operations, discards, *library);
        });
        EXPECT_EQ(fb->uploadedBytes, Width * Height * 2);
        fb->uploadedBytes = 0;
        pool.reset();

        for (uint32_t p = 0; p < c.changedPixels; p++) {
            memory.store16(Address + p * 2, 0x8001);
        }
        // A tile copy queued before the upload stays ahead of the changes.
        operations.assign(1, FramebufferManager::makeTileCopyTMEM(9, {}));
        run([&] {
            manager.uploadRAM(worker, {&fb, 1}, pool, memory.rdram(), c.allowDiscards, operations, discards, *library);
        });
        EXPECT_EQ(fb->uploadedBytes, c.changedPixels * 2);
        ASSERT_FALSE(operations.empty());
        EXPECT_EQ(operations[0].type, FramebufferOperation::Type::CreateTileCopy);
        EXPECT_EQ(operations[0].createTileCopy.id, 9u);
        if (c.discarded) {
            EXPECT_EQ(discards, std::vector<uint32_t>{Address});
            EXPECT_EQ(operations.size(), 1u);
        } else {
            EXPECT_TRUE(discards.empty());
            ASSERT_EQ(operations.size(), 2u);
            EXPECT_EQ(operations[1].type, FramebufferOperation::Type::WriteChanges);
            EXPECT_EQ(operations[1].writeChanges.address, Address);
            EXPECT_NE(pool.get(operations[1].writeChanges.id), nullptr);
        }
    }
}

TEST_F(FramebufferOperationsOnGpu, WritingChangesDrawsOnlyTheChangedPixels) {
    constexpr uint32_t Address = 0x2000;
    constexpr uint32_t Width = 16, Height = 8;
    Memory memory(Address + Width * Height * 2);
    FramebufferManager manager;
    Framebuffer* fb = &track(manager, Address, Width, Height);
    RenderTargetManager targets;
    RenderTarget* target = targets.get(RenderTargetKey(Address, Width, 2, Framebuffer::Type::Color));
    FramebufferChangePool pool;
    std::vector<FramebufferOperation> operations;
    std::vector<uint32_t> discards;
    run([&] {
        target->setupColor(worker, Width, Height);
        target->clearColorTarget(worker); // opaque black
        manager.uploadRAM(worker, {&fb, 1}, pool, memory.rdram(), false, operations, discards, *library);
    });
    fb->uploadedBytes = 0;
    pool.reset();
    operations.clear();

    // Three pixels become red: 0xF801 is red 31, green 0, blue 0, alpha bit 1 -> (255, 0, 0, 255).
    const uint32_t changed[] = {0, 17, 127}; // (0, 0), (1, 1), (15, 7)
    for (uint32_t p : changed) {
        memory.store16(Address + p * 2, 0xF801);
    }
    run([&] {
        manager.uploadRAM(worker, {&fb, 1}, pool, memory.rdram(), true, operations, discards, *library);
        ASSERT_EQ(operations.size(), 1u);
        manager.recordOperations(worker, &pool, nullptr, *library, nullptr, operations, targets, {1.0f, 1.0f}, 0, 1,
                                 nullptr);
    });
    EXPECT_EQ(fb->uploadedBytes, 6u);
    const std::vector<uint8_t> texels = readBack(*target->texture, Width, Height);
    for (uint32_t p = 0; p < Width * Height; p++) {
        SCOPED_TRACE("pixel " + std::to_string(p));
        const bool red = p == changed[0] || p == changed[1] || p == changed[2];
        const Texel expected = red ? Texel{255, 0, 0, 255} : Texel{0, 0, 0, 255};
        const Texel actual{texels[p * 4], texels[p * 4 + 1], texels[p * 4 + 2], texels[p * 4 + 3]};
        ASSERT_EQ(actual, expected);
    }
}

class TileCopiesOnGpu : public FramebufferOperationsOnGpu {
protected:
    static constexpr uint32_t Address = 0x4000;
    static constexpr uint32_t Width = 128, Height = 64;

    // A target of distinct texels: (x, y, x ^ y, 255 - x).
    void SetUp() override {
        FramebufferOperationsOnGpu::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        track(manager, Address, Width, Height);
        target = targets.get(RenderTargetKey(Address, Width, 2, Framebuffer::Type::Color));
        run([&] { target->setupColor(worker, Width, Height); });
        pattern.resize(Width * Height * 4);
        for (uint32_t y = 0; y < Height; y++) {
            for (uint32_t x = 0; x < Width; x++) {
                uint8_t* t = &pattern[(y * Width + x) * 4];
                t[0] = uint8_t(x);
                t[1] = uint8_t(y);
                t[2] = uint8_t(x ^ y);
                t[3] = uint8_t(255 - x);
            }
        }
        upload(*target->texture, rhi::RenderFormat::R8G8B8A8_UNORM, Width, Height, pattern.data(), pattern.size());
    }

    static FramebufferOperation copyOp(uint64_t id, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
        return re64_test::tileCopyOp(id, Address, left, top, right, bottom, 3); // no dither
    }

    void perform(const std::vector<FramebufferOperation>& ops) {
        std::unordered_set<RenderTarget*> resized;
        run([&] {
            manager.performOperations(worker, &pool, nullptr, *library, &cache, ops, targets, {1.0f, 1.0f}, 0, 1,
                                      resized);
        });
        EXPECT_TRUE(resized.empty()) << "the target already had the framebuffer's size";
    }

    FramebufferManager manager;
    RenderTargetManager targets;
    FramebufferChangePool pool;
    re64_test::TextureCacheDouble cache;
    RenderTarget* target = nullptr;
    std::vector<uint8_t> pattern;
};

TEST_F(TileCopiesOnGpu, ATileCopyReadsBackEqualToItsRegion) {
    perform({copyOp(1, 32, 16, 96, 48)});
    const FramebufferManager::TileCopy& copy = manager.tileCopies.at(1);
    ASSERT_NE(copy.texture, nullptr);
    ASSERT_EQ(copy.textureWidth, 64u);
    ASSERT_EQ(copy.textureHeight, 32u);
    const std::vector<uint8_t> texels = readBack(*copy.texture, 64, 32);
    for (uint32_t y = 0; y < 32; y++) {
        for (uint32_t x = 0; x < 64; x++) {
            const uint8_t* expected = &pattern[((y + 16) * Width + x + 32) * 4];
            const uint8_t* actual = &texels[(y * 64 + x) * 4];
            ASSERT_EQ(std::memcmp(actual, expected, 4), 0) << "texel " << x << ", " << y;
        }
    }
}

TEST_F(TileCopiesOnGpu, ReinterpretationsReadThroughThePaletteOrThePlaceholder) {
    // Row 0 of the region: opaque red (255, 0, 0, 255) -> RGBA 5-5-5-1 0xF801, bytes F8 01.
    std::vector<uint8_t> reds(Width * Height * 4, 0);
    for (uint32_t i = 0; i < Width * Height; i++) {
        reds[i * 4] = 255;
        reds[i * 4 + 3] = 255;
    }
    upload(*target->texture, rhi::RenderFormat::R8G8B8A8_UNORM, Width, Height, reds.data(), reds.size());

    // The palette as the texture cache holds it, all of TMEM a byte a texel; entry n is the
    // big-endian pair at 0x800 + 8n (RGBA 5-5-5-1): F8 -> 0x07C1 green 31, alpha 1 -> (0, 255, 0, 255);
    // 01 -> 0x003E blue 31, alpha 0 -> (0, 0, 255, 0).
    std::vector<uint8_t> tmem(4096, 0xFF);
    const auto entry = [&](uint32_t n, uint16_t value) {
        tmem[0x800 + 8 * n] = uint8_t(value >> 8);
        tmem[0x800 + 8 * n + 1] = uint8_t(value);
    };
    entry(0xF8, 0x07C1);
    entry(0x01, 0x003E);
    rhi::RenderTextureDesc desc = re64_test::paletteDesc(4096);
    desc.format = rhi::RenderFormat::R8_UINT;
    auto palette = device->createTexture(desc);
    upload(*palette, rhi::RenderFormat::R8_UINT, 4096, 1, tmem.data(), tmem.size());
    cache.place(0x77, palette.get());

    // 8 x 2 pixels of 16 bits read as CI 8: 16 x 2 texels, F8 on even columns, 01 on odd ones.
    const std::vector<FramebufferOperation> ops = {
        copyOp(1, 0, 0, 8, 2),
        FramebufferManager::makeTileReintepretation(1, 2, 0, 2, 1, 2, true, true, {0, 0}, {~0u, ~0u}, 0x77, 0, 0),
        // No palette: the index reads as an intensity, F8 -> 248, 01 -> 1 in every channel.
        FramebufferManager::makeTileReintepretation(1, 2, 0, 3, 1, 2, true, true, {0, 0}, {~0u, ~0u}, 0, 0, 0),
    };
    perform(ops);
    struct Row {
        uint64_t id;
        Texel even, odd;
    };
    const Row rows[] = {
        {2, {0, 255, 0, 255}, {0, 0, 255, 0}},
        {3, {248, 248, 248, 248}, {1, 1, 1, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("destination " + std::to_string(row.id));
        const FramebufferManager::TileCopy& dst = manager.tileCopies.at(row.id);
        ASSERT_NE(dst.texture, nullptr);
        EXPECT_EQ(dst.width, 16u);
        EXPECT_EQ(dst.height, 2u);
        const std::vector<uint8_t> texels = readBack(*dst.texture, 16, 2);
        for (uint32_t i = 0; i < 32; i++) {
            const Texel actual{texels[i * 4], texels[i * 4 + 1], texels[i * 4 + 2], texels[i * 4 + 3]};
            ASSERT_EQ(actual, (i % 2 == 0 ? row.even : row.odd)) << "texel " << i;
        }
    }
    EXPECT_NE(manager.dummyTexture, nullptr);
}

} // namespace
