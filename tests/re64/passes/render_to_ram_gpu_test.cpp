// Rendering to RAM at the full sync on the machine's software rasteriser with validation on: a frame
// state with the real framebuffer renderer, RSP processor, render-target managers and uploaders
// closes workloads of fill rectangles, and RDRAM is read back and compared with tables worked by
// hand (16-bit RGBA 5551 pixels, console halfword order).
#include "framebuffer_renderer_gpu_support.hpp"
#include "render_to_ram_rig.hpp"

#include "re64/frame/rdram_write_trace.hpp"

#include "re64/passes/render_framebuffer_manager.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/state/state.hpp"
#include "re64/frame/workload.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace render_to_ram_gpu {

using namespace fb_renderer_gpu;

using re64_test::RenderToRAMRig;
constexpr uint64_t RDRAMBytes = RenderToRAMRig::RDRAMBytes;
constexpr uint8_t GuardByte = RenderToRAMRig::GuardByte;
constexpr uint32_t Width = 320;
constexpr uint32_t Height = 240;
constexpr uint16_t Green = 0x07C1; // RGBA 5551: green, alpha 1
constexpr uint16_t Red = 0xF801;
constexpr uint16_t Blue = 0x003F;
constexpr uint16_t DepthValue = 0xFFFC;

using RenderToRAMOnGpu = FramebufferRendererOnGpu;

// Every pixel of the image against a per-pixel expectation; the first few differences are named.
template <typename Expect>
void expectImage(RenderToRAMRig& h, uint32_t address, uint32_t width, uint32_t height, Expect expect) {
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint16_t want = expect(x, y);
            const uint16_t got = h.pixel(address, x, y, width);
            if (got != want && ++wrong <= 4) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") of 0x" << std::hex << address << " is 0x" << got
                              << ", expected 0x" << want;
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
}

TEST_F(RenderToRAMOnGpu, AFilledImageAndItsDepthArriveInRDRAMAndASecondSyncReloadsNoRows) {
    SceneGpu& scene = sceneGpu();
    ASSERT_NE(scene.gpu, nullptr);
    RenderToRAMRig h(scene.gpu->device.get(), scene.library.get(), scene.cache.get());
    h.fillImage(0x200000, Width, Height, DepthValue);
    h.addFill(0x100000, px(0, 0, Width, Height), Green, 0x200000);
    h.fullSync();
    expectImage(h, 0x100000, Width, Height, [](uint32_t, uint32_t) { return Green; });
    // The depth image went through its render target and back unchanged.
    expectImage(h, 0x200000, Width, Height, [](uint32_t, uint32_t) { return DepthValue; });
    EXPECT_EQ(h.textures.openReads(), 0u);
    EXPECT_FALSE(h.state.renderToRAMReadOpen);
    EXPECT_TRUE(h.state.rdramCheckRequested);
    EXPECT_EQ(h.state.nativeCopyCounter, 2u) << "one copy to native pixels per image";
    const RE64::Framebuffer* depth = h.state.framebufferManager.find(0x200000);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->lastWriteType, RE64::Framebuffer::Type::Depth);
    EXPECT_TRUE(depth->usedAsDepth);

    // The same pairs again: the tracked layout is the one rendered, so no row comes from RDRAM.
    const RE64::Framebuffer* color = h.state.framebufferManager.find(0x100000);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->width, Width);
    EXPECT_EQ(color->loadedRows, Height);
    EXPECT_EQ(color->lastWriteType, RE64::Framebuffer::Type::Color);
    EXPECT_EQ(color->lastWriteRect, px(0, 0, Width, Height));
    h.addFill(0x100000, px(0, 0, Width, Height), Green, 0x200000);
    RE64::Workload& second = h.state.currentWorkload();
    h.fullSync();
    EXPECT_EQ(second.fbStorage.get(0, 0x100000), nullptr) << "colour rows were reloaded";
    EXPECT_EQ(second.fbStorage.get(0, 0x200000), nullptr) << "depth rows were reloaded";
    expectImage(h, 0x100000, Width, Height, [](uint32_t, uint32_t) { return Green; });

    // A one-row pair narrower than its image, twice: closing it tracks the width it renders with.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        h.addFill(0x180000, px(0, 0, 100, 1), Red, 0x1C0000);
        RE64::Workload& w = h.state.currentWorkload();
        h.fullSync();
        EXPECT_EQ(w.fbStorage.get(0, 0x180000) != nullptr, round == 0) << "colour rows";
        EXPECT_EQ(h.pixel(0x180000, 99, 0), Red);
    }
}

TEST_F(RenderToRAMOnGpu, WithoutGPUCopiesEachPairIsABatchAndLaterPairsReadEarlierPixels) {
    SceneGpu& scene = sceneGpu();
    ASSERT_NE(scene.gpu, nullptr);
    struct Case {
        bool copyWithGPU;
        uint16_t lowerHalf; // what the second pair's reload finds below its own fill
    };
    for (const Case& c : {Case{false, Red}, Case{true, 0}}) {
        SCOPED_TRACE(c.copyWithGPU ? "copy with GPU" : "pairs alone");
        RenderToRAMRig h(scene.gpu->device.get(), scene.library.get(), scene.cache.get());
        h.emulator.copyWithGPU = c.copyWithGPU;
        // Red over image A; then A reloaded from RDRAM with green over its upper half; then blue
        // over image B.
        h.addFill(0x100000, px(0, 0, 64, 32), Red, 0, 64);
        RE64::FramebufferPair& second = h.addFill(0x100000, px(0, 0, 64, 16), Green, 0, 64);
        second.colorRead = true;
        second.drawColorRect = px(0, 0, 64, 32);
        h.addFill(0x140000, px(0, 0, 64, 32), Blue, 0, 64);
        const uint32_t copies = h.state.nativeCopyCounter;
        RE64::Workload& w = h.state.currentWorkload();
        h.fullSync();
        EXPECT_EQ(h.state.nativeCopyCounter, copies + 3) << "one copy back per pair";
        EXPECT_NE(w.fbStorage.get(1, 0x100000), nullptr)
            << "the changed image is reloaded through the workload's storage";
        expectImage(h, 0x100000, 64, 32, [&](uint32_t, uint32_t y) { return y < 16 ? Green : c.lowerHalf; });
        expectImage(h, 0x140000, 64, 32, [](uint32_t, uint32_t) { return Blue; });
    }
}

TEST_F(RenderToRAMOnGpu, EmptyAndNarrowPairsAndTheSharedDepthTarget) {
    SceneGpu& scene = sceneGpu();
    ASSERT_NE(scene.gpu, nullptr);
    RenderToRAMRig h(scene.gpu->device.get(), scene.library.get(), scene.cache.get());
    // A workload without pairs renders nothing but takes and releases a texture read.
    h.fullSync();
    EXPECT_EQ(h.textures.openReads(), 0u);
    EXPECT_EQ(h.state.nativeCopyCounter, 0u);
    EXPECT_EQ(h.state.sharedDepthTarget, nullptr);

    // An empty colour rectangle: neither rendered nor copied back. A one-row pair 100 pixels
    // into a 320-pixel image: a framebuffer as wide as its right edge. Two images without depth
    // share one depth target, as large as the largest colour target.
    RE64::FramebufferPair& empty = h.addFill(0x180000, px(0, 0, 64, 8), Red, 0, 64);
    empty.drawColorRect = RE64::FixedRect();
    h.addFill(0x100000, px(0, 0, 100, 1), Green);
    h.addFill(0x140000, px(0, 0, 64, 48), Blue, 0, 64);
    h.fullSync();
    EXPECT_EQ(h.state.framebufferManager.find(0x180000), nullptr);
    EXPECT_EQ(h.pixel(0x180000, 0, 0, 64), 0u);
    const RE64::Framebuffer* row = h.state.framebufferManager.find(0x100000);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->width, 100u);
    EXPECT_EQ(h.pixel(0x100000, 99, 0), Green);
    EXPECT_EQ(h.pixel(0x100000, 100, 0), 0u) << "beyond the framebuffer's width";
    ASSERT_NE(h.state.sharedDepthTarget, nullptr);
    const RE64::RenderTarget* shared = h.state.sharedDepthTarget.get();
    EXPECT_EQ(shared->width, 100u);
    EXPECT_EQ(shared->height, 48u);
    expectImage(h, 0x140000, 64, 48, [](uint32_t, uint32_t) { return Blue; });

    // A larger image later grows the same shared target.
    h.addFill(0x1C0000, px(0, 0, 160, 60), Red, 0, 160);
    h.fullSync();
    EXPECT_EQ(h.state.sharedDepthTarget.get(), shared);
    EXPECT_EQ(shared->width, 160u);
    EXPECT_EQ(shared->height, 60u);
    // Render framebuffers made over the smaller shared target went with its resize.
    for (const auto& [key, storage] : h.state.renderFramebufferManager->framebuffers) {
        if (storage.depthTarget == shared) {
            EXPECT_EQ(storage.depthRevision, shared->textureRevision);
        }
    }
}

TEST_F(RenderToRAMOnGpu, AnImageLastWrittenAsDepthIsCopiedIntoItsColourTarget) {
    SceneGpu& scene = sceneGpu();
    ASSERT_NE(scene.gpu, nullptr);
    RenderToRAMRig h(scene.gpu->device.get(), scene.library.get(), scene.cache.get());
    // Every colour channel at its top, so that the colour conversion's dither has nothing to add.
    constexpr uint16_t TopDepth = 0xFFFE;
    h.fillImage(0x200000, 64, 32, TopDepth);
    h.addFill(0x100000, px(0, 0, 64, 32), Red, 0x200000, 64);
    // The depth image drawn as colour: its colour target starts from the depth target over the
    // depth's dirty rectangle, then the fill covers its upper half.
    h.addFill(0x200000, px(0, 0, 64, 16), Blue, 0, 64).drawColorRect = px(0, 0, 64, 32);
    h.fullSync();
    expectImage(h, 0x200000, 64, 16, [](uint32_t, uint32_t) { return Blue; });
    // Depth read as colour goes through a float: the lowest blue bit may differ, nothing else. A
    // reload would have left zeros, the first pair's colour is red.
    uint32_t fromDepth = 0;
    for (uint32_t y = 16; y < 32; ++y) {
        for (uint32_t x = 0; x < 64; ++x) {
            fromDepth += (h.pixel(0x200000, x, y, 64) | 0x0002) == TopDepth;
        }
    }
    EXPECT_EQ(fromDepth, 64u * 16u);
    const RE64::Framebuffer* image = h.state.framebufferManager.find(0x200000);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->lastWriteType, RE64::Framebuffer::Type::Color);
    EXPECT_EQ(image->lastWriteRect, px(0, 0, 64, 32)) << "the depth's rectangle was discarded before the merge";
}

TEST_F(RenderToRAMOnGpu, TheCopyBackStopsAtTheEndOfRDRAM) {
    SceneGpu& scene = sceneGpu();
    ASSERT_NE(scene.gpu, nullptr);
    RenderToRAMRig h(scene.gpu->device.get(), scene.library.get(), scene.cache.get());
    // 0x1000 bytes of RDRAM are left at 0x7FF000: six whole 640-byte rows.
    constexpr uint32_t Address = 0x7FF000;
    h.addFill(Address, px(0, 0, Width, Height), Green);
    h.fullSync();
    expectImage(h, Address, Width, 6, [](uint32_t, uint32_t) { return Green; });
    const bool guardIntact = std::all_of(h.memory.begin() + RDRAMBytes, h.memory.end(),
                                         [](uint8_t b) { return b == GuardByte; });
    EXPECT_TRUE(guardIntact) << "memory behind RDRAM was written";
}

TEST_F(RenderToRAMOnGpu, EveryCopyBackGoesThroughTheWriteTrace) {
    SceneGpu& scene = sceneGpu();
    ASSERT_NE(scene.gpu, nullptr);
    RenderToRAMRig h(scene.gpu->device.get(), scene.library.get(), scene.cache.get());
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    RE64::RDRAMWriteTrace trace(true, out);
    h.state.rdramWriteTrace = &trace;
    // A two-entry table at 0x100000, under the first two rows of a 32-pixel image.
    const uint32_t table = 0x80100000u, count = 2;
    std::memcpy(h.memory.data() + RE64::RDRAMWriteTrace::TableAddressWord, &table, 4);
    std::memcpy(h.memory.data() + RE64::RDRAMWriteTrace::TableCountWord, &count, 4);
    h.addFill(0x100000, px(0, 0, 32, 2), Green, 0, 32);
    h.fullSync();
    std::rewind(out);
    std::vector<std::string> copies;
    char line[512];
    while (std::fgets(line, sizeof(line), out) != nullptr) {
        if (std::strncmp(line, "DWG_A7_RDRAM_COPY", 17) == 0) {
            copies.emplace_back(line);
        }
    }
    std::fclose(out);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0],
              "DWG_A7_RDRAM_COPY workload=0 pair=0 kind=color fb=0x00100000 siz=2 width=32 rows=0,2 "
              "range=0x00100000,0x00100080 table=0x80100000 count=2 overlaps=1 changed_words=16 first_word=0 "
              "before=0x00000000 after=0x07C107C1\n");
}

} // namespace render_to_ram_gpu
