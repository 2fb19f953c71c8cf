// The framebuffer manager's GPU operations on the recording driver: tile-copy sizes and textures,
// reinterpretation sizes, the render targets the copies grow, the batched recording with its push
// constants worked out by hand beside each row, writes of CPU changes, and devices that refuse a
// tile copy's texture, framebuffer or the placeholder palette.
#include "framebuffer_operation_support.hpp"
#include "texture_cache_double.hpp"

#include "re64/frame/framebuffer_manager.hpp"
#include "re64/frame/framebuffer_storage.hpp"
#include "re64/gpu/render_target_manager.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"
#include "recording/recording_command_list.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_interface.hpp"
#include "recording/recording_pipeline.hpp"
#include "recording/recording_resources.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using namespace RE64;
using Op = FramebufferOperation;
using Layout = rhi::RenderTextureLayout;

constexpr uint32_t A = 0x100000; // 320 x 240, 16-bit
constexpr uint32_t B = 0x200000; // 64 x 32, 16-bit

// A recording device with the shader library, a worker whose list is open, the render targets and
// a manager tracking A and B as drawn colour images.
class FramebufferOperationsTest : public testing::Test {
protected:
    FramebufferOperationsTest() : device(renderInterface.createDevice("")), library(false, false) {
        unsetenv("RE64_PROFILE_GEOMETRY_COVERAGE");
        library.setupCommonShaders(renderInterface, *device);
        library.setupMultisamplingShaders(renderInterface, *device, {});
        worker = std::make_unique<RenderWorker>(device.get(), "Framebuffer Graphics", rhi::RenderCommandListType::DIRECT);
        worker->commandList->begin();
        track(A, 320, 240);
        track(B, 64, 32);
    }

    Framebuffer& track(uint32_t address, uint32_t width, uint32_t height) {
        Framebuffer& fb = manager.get(address, 2, width, height);
        fb.largestImageBytes = fb.addressEnd - fb.addressStart;
        fb.lastWriteType = Framebuffer::Type::Color;
        fb.lastWriteTimestamp = manager.nextWriteTimestamp();
        return fb;
    }

    static Op copyOp(uint64_t id, uint32_t address, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom,
                     uint32_t ditherPattern = 0) {
        return re64_test::tileCopyOp(id, address, left, top, right, bottom, ditherPattern);
    }

    static Op reinterpretOp(uint64_t srcId, uint8_t srcSiz, uint64_t dstId, uint8_t dstSiz, uint8_t dstFmt,
                            uint64_t tlutHash = 0, uint32_t tlutFormat = 0, uint8_t palette = 0) {
        return FramebufferManager::makeTileReintepretation(srcId, srcSiz, 0, dstId, dstSiz, dstFmt, false, true,
                                                           {1, 2}, {0xFF, 0x7F}, tlutHash, tlutFormat, palette);
    }

    void setup(const std::vector<Op>& ops, glm::vec2 scale = {1.0f, 1.0f}) {
        manager.setupOperations(worker.get(), ops, scale, targets, resized);
    }
    void perform(const std::vector<Op>& ops, glm::vec2 scale = {1.0f, 1.0f}) {
        manager.performOperations(worker.get(), &pool, nullptr, library, &cache, ops, targets, scale, 0, 7, resized);
    }

    rhi::RecordingDevice& recording() { return static_cast<rhi::RecordingDevice&>(*device); }
    const std::vector<rhi::RecordedCommand>& commands() {
        return static_cast<rhi::RecordingCommandList&>(*worker->commandList).commands;
    }
    // Starts the list over, so only what follows is looked at.
    void restart() {
        worker->commandList->end();
        worker->commandList->begin();
    }
    template <typename Command>
    std::vector<Command> all() {
        std::vector<Command> found;
        for (const rhi::RecordedCommand& command : commands()) {
            if (const auto* typed = std::get_if<Command>(&command)) {
                found.push_back(*typed);
            }
        }
        return found;
    }
    // Everything after the list's opening, without the passes the list opens and closes itself.
    std::vector<std::string> names() {
        std::vector<std::string> result;
        for (const rhi::RecordedCommand& command : commands()) {
            if (std::holds_alternative<rhi::RecordedBegin>(command) ||
                std::holds_alternative<rhi::RecordedRenderPassBegin>(command) ||
                std::holds_alternative<rhi::RecordedRenderPassEnd>(command)) {
                continue;
            }
            result.push_back(rhi::recordedCommandName(command));
        }
        return result;
    }
    RenderTarget* colorTarget(uint32_t address, uint32_t width) {
        return targets.get(RenderTargetKey(address, width, 2, Framebuffer::Type::Color));
    }
    const rhi::RecordingTexture& recorded(const rhi::RenderTexture* texture) {
        return static_cast<const rhi::RecordingTexture&>(*texture);
    }

    rhi::RecordingInterface renderInterface;
    std::unique_ptr<rhi::RenderDevice> device;
    ShaderLibrary library;
    std::unique_ptr<RenderWorker> worker;
    RenderTargetManager targets;
    FramebufferManager manager;
    FramebufferChangePool pool;
    re64_test::TextureCacheDouble cache;
    std::unordered_set<RenderTarget*> resized;
};

// The lines `body` writes to stderr, without the device's own reports of the failures it was told to script.
template <typename Body>
std::vector<std::string> stderrOf(Body body) {
    testing::internal::CaptureStderr();
    body();
    const std::string captured = testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < captured.size()) {
        const size_t end = captured.find('\n', start);
        const std::string line = captured.substr(start, end - start);
        if (line.rfind("Vulkan ", 0) != 0) {
            lines.push_back(line);
        }
        start = end == std::string::npos ? captured.size() : end + 1;
    }
    return lines;
}

template <typename Constants>
Constants pushed(const rhi::RecordedPushConstants& push) {
    Constants constants{};
    EXPECT_EQ(push.data.size(), sizeof(Constants));
    std::memcpy(&constants, push.data.data(), std::min(push.data.size(), sizeof(Constants)));
    return constants;
}

// --- set-up ---------------------------------------------------------------------------------------

TEST_F(FramebufferOperationsTest, CopySizeAndOriginFollowTheScaleWithRoundingAndClamps) {
    struct Case {
        const char* name;
        glm::vec2 scale;
        uint32_t left, top, right, bottom;
        int32_t copyLeft, copyTop;
        uint32_t width, height;
    };
    const Case cases[] = {
        // 10 x 2 = 20, 5 x 2 = 10; 64 x 2 = 128, 32 x 2 = 64
        {"scale 2", {2.0f, 2.0f}, 10, 5, 74, 37, 20, 10, 128, 64},
        // 3 x 2.5 = 7.5 rounds up to 8, 1 x 2.5 = 2.5 to 3; 13 x 2.5 = 32.5 to 33, 1 x 2.5 to 3
        {"scale 2.5 rounds halves away from zero", {2.5f, 2.5f}, 3, 1, 16, 2, 8, 3, 33, 3},
        // 4 x 2.5 = 10, 2 x 2.5 = 5 exactly
        {"scale 2.5 exact", {2.5f, 2.5f}, 4, 2, 8, 4, 10, 5, 10, 5},
        // an empty tile still copies one pixel
        {"empty tile is one pixel", {2.5f, 2.5f}, 7, 7, 7, 7, 18, 18, 1, 1},
        // 10000 x 2.5 = 25000 and 7000 x 2.5 = 17500 clamp to 16384
        {"clamped", {2.5f, 2.5f}, 10000, 10000, 17000, 10001, 16384, 16384, 16384, 3},
        // each axis its own scale: 2.5 -> 3 wide from 1 x 2.5, 2 high from 1 x 2
        {"axes apart", {2.5f, 2.0f}, 1, 1, 2, 2, 3, 2, 3, 2},
    };
    uint64_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setup({copyOp(id, A, c.left, c.top, c.right, c.bottom, 2)}, c.scale);
        const FramebufferManager::TileCopy& copy = manager.tileCopies.at(id);
        EXPECT_EQ(copy.left, c.copyLeft);
        EXPECT_EQ(copy.top, c.copyTop);
        EXPECT_EQ(copy.width, c.width);
        EXPECT_EQ(copy.height, c.height);
        EXPECT_EQ(copy.address, A);
        EXPECT_EQ(copy.ditherPattern, 2u);
        EXPECT_EQ(copy.ditherOffset, (std::array<int32_t, 2>{c.copyLeft, c.copyTop}));
        EXPECT_TRUE(copy.ulScaleS && copy.ulScaleT);
        EXPECT_EQ(copy.texelShift, (std::array<uint32_t, 2>{0, 0}));
        EXPECT_EQ(copy.texelMask, (std::array<uint32_t, 2>{0xFFFFFFFFu, 0xFFFFFFFFu}));
        EXPECT_FALSE(copy.ignore);
        id++;
    }
}

TEST_F(FramebufferOperationsTest, TexturesRoundUpTo32AndOnlyGrowAfterTheQueueIsWaitedFor) {
    struct Step {
        const char* name;
        uint32_t right, bottom; // of a tile from (0, 0), at scale 1
        uint32_t textureWidth, textureHeight;
        bool replaced;
    };
    const Step steps[] = {
        {"40 x 20 takes 64 x 32", 40, 20, 64, 32, true},
        {"30 x 10 fits", 30, 10, 64, 32, false},
        {"70 wide needs 96; the height stays", 70, 10, 96, 32, true},
        {"50 high needs 64; the width stays", 10, 50, 96, 64, true},
    };
    const rhi::RenderTexture* previous = nullptr;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // A submission of this queue still pending: a replaced texture may go only once it is done.
        worker->commandList->end();
        worker->execute();
        ASSERT_EQ(worker->pendingCount.load(), 1u);
        worker->commandList->begin();

        // Counted by the driver: a new texture may take the address of the one it replaces.
        const uint32_t textures = recording().creationCount(rhi::RecordingObjectKind::Texture);
        setup({copyOp(1, A, 0, 0, s.right, s.bottom)});
        const FramebufferManager::TileCopy& copy = manager.tileCopies.at(1);
        ASSERT_NE(copy.texture, nullptr);
        ASSERT_NE(copy.framebuffer, nullptr);
        EXPECT_EQ(copy.textureWidth, s.textureWidth);
        EXPECT_EQ(copy.textureHeight, s.textureHeight);
        const rhi::RenderTextureDesc& desc = recorded(copy.texture.get()).desc;
        EXPECT_EQ(desc.width, s.textureWidth);
        EXPECT_EQ(desc.height, s.textureHeight);
        EXPECT_EQ(desc.format, rhi::RenderFormat::R8G8B8A8_UNORM);
        EXPECT_EQ(desc.flags, rhi::RenderTextureFlag::RENDER_TARGET | rhi::RenderTextureFlag::STORAGE);
        const uint32_t made = recording().creationCount(rhi::RecordingObjectKind::Texture) - textures;
        if (previous == nullptr) {
            EXPECT_GE(made, 1u); // the first set-up also makes what the copy draws through
        } else {
            EXPECT_EQ(made, s.replaced ? 1u : 0u);
        }
        EXPECT_EQ(copy.discardFirst, s.replaced || previous == nullptr);
        EXPECT_EQ(worker->pendingCount.load(), s.replaced && previous != nullptr ? 0u : 1u);
        previous = copy.texture.get();
        manager.tileCopies.at(1).discardFirst = false;
        worker->wait();
    }
}

TEST_F(FramebufferOperationsTest, ACopyIsReusedInTheNextGenerationWhenItsRoundedSizeMatches) {
    const uint64_t first = manager.findTileCopyId(30, 30);
    EXPECT_EQ(first, 1u);
    setup({copyOp(first, A, 0, 0, 30, 30)});
    const rhi::RenderTexture* texture = manager.tileCopies.at(first).texture.get();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(manager.findTileCopyId(20, 20), 2u) << "handed out once per generation";

    FramebufferChange* change = manager.changePool.use(worker.get(), FramebufferChange::Color, 8, 8, false);
    manager.clearUsedTileCopies();
    EXPECT_FALSE(change->inUse) << "the manager's changes are free again in the next generation";
    const uint32_t textures = recording().creationCount(rhi::RecordingObjectKind::Texture);
    EXPECT_EQ(manager.findTileCopyId(25, 17), first) << "rounds to the same 32 x 32";
    setup({copyOp(first, A, 0, 0, 25, 17)});
    EXPECT_EQ(manager.tileCopies.at(first).texture.get(), texture);
    EXPECT_EQ(recording().creationCount(rhi::RecordingObjectKind::Texture), textures) << "nothing made";
    EXPECT_EQ(manager.findTileCopyId(40, 10), 3u) << "64 x 32 matches no texture";
}

TEST_F(FramebufferOperationsTest, ReinterpretationSizesAndSampleScaleBothWays) {
    struct Case {
        const char* name;
        uint32_t width, height;
        uint8_t srcSiz, dstSiz;
        uint32_t dstWidth, dstHeight;
        float sampleScale;
    };
    const Case cases[] = {
        {"16 read as 8: twice the texels", 64, 8, 2, 1, 128, 8, 0.5f},
        {"16 read as 4", 64, 8, 2, 0, 256, 8, 0.25f},
        {"8 read as 16: half", 64, 8, 1, 2, 32, 8, 2.0f},
        {"4 read as 32: an eighth", 64, 8, 0, 3, 8, 8, 8.0f},
        {"32 read as 16", 64, 8, 3, 2, 128, 8, 0.5f},
        {"same size", 64, 8, 2, 2, 64, 8, 1.0f},
        {"3 wide read as 32 from 8 is at least 1", 3, 8, 1, 3, 1, 8, 4.0f},
        {"widening clamps at 16384", 16384, 8, 2, 0, 16384, 8, 0.25f},
        {"zero height becomes 1", 4, 0, 2, 2, 4, 1, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FramebufferManager::ReinterpretSize size =
            FramebufferManager::reinterpretSize(c.width, c.height, c.srcSiz, c.dstSiz);
        EXPECT_EQ(size.width, c.dstWidth);
        EXPECT_EQ(size.height, c.dstHeight);
        EXPECT_EQ(size.sampleScale, c.sampleScale);
    }

    // Through the set-up: the destination takes the size, the operation's sampling fields and the
    // source's dither, and a texture of the rounded size without a framebuffer.
    setup({copyOp(1, A, 8, 4, 72, 12, 1), reinterpretOp(1, 2, 2, 1, 4)}, {2.0f, 2.0f});
    const FramebufferManager::TileCopy& dst = manager.tileCopies.at(2);
    EXPECT_EQ(dst.width, 256u);  // 64 x 2 scaled pixels, as 8-bit texels twice as many
    EXPECT_EQ(dst.height, 16u);
    EXPECT_EQ(dst.sampleScale, 0.5f);
    EXPECT_FALSE(dst.ulScaleS);
    EXPECT_TRUE(dst.ulScaleT);
    EXPECT_EQ(dst.texelShift, (std::array<uint32_t, 2>{1, 2}));
    EXPECT_EQ(dst.texelMask, (std::array<uint32_t, 2>{0xFF, 0x7F}));
    EXPECT_EQ(dst.ditherOffset, (std::array<int32_t, 2>{16, 8}));
    EXPECT_EQ(dst.ditherPattern, 1u);
    ASSERT_NE(dst.texture, nullptr);
    EXPECT_EQ(dst.framebuffer, nullptr);
    EXPECT_EQ(recorded(dst.texture.get()).desc.width, 256u);
    EXPECT_EQ(recorded(dst.texture.get()).desc.height, 32u);
    EXPECT_FALSE(dst.ignore);
}

TEST_F(FramebufferOperationsTest, AMissingFramebufferOrSourceIsIgnoredAndRecordsNothing) {
    const uint32_t textures = recording().creationCount(rhi::RecordingObjectKind::Texture);
    perform({copyOp(1, 0x300000, 0, 0, 16, 16), reinterpretOp(5, 2, 6, 1, 4), reinterpretOp(1, 2, 7, 1, 4)});
    EXPECT_TRUE(manager.tileCopies.at(1).ignore);
    EXPECT_EQ(manager.tileCopies.at(1).texture, nullptr);
    EXPECT_TRUE(manager.tileCopies.at(5).ignore);
    EXPECT_TRUE(manager.tileCopies.at(6).ignore);
    EXPECT_TRUE(manager.tileCopies.at(7).ignore);
    EXPECT_EQ(recording().creationCount(rhi::RecordingObjectKind::Texture), textures);
    EXPECT_TRUE(names().empty());
    EXPECT_TRUE(resized.empty());
}

TEST_F(FramebufferOperationsTest, GrownTargetsJoinTheSetAndAreRefilledFromStorage) {
    manager.find(A)->usedAsDepth = true;
    setup({copyOp(1, A, 0, 0, 32, 32)}, {2.0f, 2.0f});
    RenderTarget* color = colorTarget(A, 320);
    RenderTarget* depth = targets.get(RenderTargetKey(A, 320, 2, Framebuffer::Type::Depth));
    EXPECT_EQ(resized, (std::unordered_set<RenderTarget*>{color, depth}));
    EXPECT_EQ(color->width, 640u);
    EXPECT_EQ(color->height, 480u);
    EXPECT_EQ(depth->width, 640u);
    EXPECT_EQ(color->resolutionScale, glm::vec2(2.0f, 2.0f));
    EXPECT_TRUE(manager.tileCopies.at(1).readColorFromStorage);
    EXPECT_TRUE(manager.tileCopies.at(1).readDepthFromStorage);

    // Big enough now: nothing grows and nothing needs refilling.
    resized.clear();
    setup({copyOp(1, A, 0, 0, 32, 32)}, {2.0f, 2.0f});
    EXPECT_TRUE(resized.empty());
    EXPECT_FALSE(manager.tileCopies.at(1).readColorFromStorage);
    EXPECT_FALSE(manager.tileCopies.at(1).readDepthFromStorage);
    // B was never used as depth: only its colour target grows.
    setup({copyOp(2, B, 0, 0, 8, 8)}, {2.0f, 2.0f});
    EXPECT_EQ(resized, (std::unordered_set<RenderTarget*>{colorTarget(B, 64)}));
    EXPECT_FALSE(manager.tileCopies.at(2).readDepthFromStorage);
}

TEST_F(FramebufferOperationsTest, GrownTargetsTakeTheStoredImageOrStayCleared) {
    // B's 64 x 32 16-bit image stored at pair 0; A has no snapshot (drawn after the last check).
    FramebufferStorage storage;
    const std::vector<uint8_t> bytes(64 * 32 * 2, 0x5A);
    storage.store(0, B, bytes.data(), uint32_t(bytes.size()));
    const std::vector<Op> ops = {copyOp(1, B, 0, 0, 8, 8), copyOp(2, A, 0, 0, 8, 8)};
    const std::vector<std::string> lines = stderrOf([&] {
        manager.performOperations(worker.get(), &pool, &storage, library, &cache, ops, targets, {1.0f, 1.0f}, 0, 7,
                                  resized);
    });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("RE64: Framebuffer tile copy 2 reads a cleared target: ", 0), 0u) << lines[0];
    EXPECT_EQ(all<rhi::RecordedClearColor>().size(), 2u) << "both grown targets cleared";
    // B's stored image drawn into its target, then the two copies.
    EXPECT_EQ(all<rhi::RecordedDrawInstanced>().size(), 3u);
    EXPECT_FALSE(manager.tileCopies.at(1).readColorFromStorage) << "refilled once";
    EXPECT_EQ(pool.changes.size(), 1u);
}

// --- recording ------------------------------------------------------------------------------------

TEST_F(FramebufferOperationsTest, CopiesAndReinterpretationsAreRecordedInBatches) {
    constexpr uint64_t PaletteHash = 0xABC;
    constexpr uint64_t MissingHash = 0xDEF;
    auto palette = device->createTexture(re64_test::paletteDesc(256));
    cache.place(PaletteHash, palette.get());
    manager.writeTimestamp = 0xFFFFFFFF00000010ull;
    const std::vector<Op> ops = {
        copyOp(1, A, 8, 4, 72, 36, 1),
        copyOp(2, A, 0, 0, 16, 16),
        // past B's right and bottom edges: the scale is clipped to its target
        copyOp(3, B, 40, 20, 100, 40),
        reinterpretOp(1, 2, 4, 1, 2, PaletteHash, 0, 9),
        reinterpretOp(2, 2, 5, 2, 0),
        reinterpretOp(3, 2, 6, 3, 0, MissingHash, 1),
    };
    // The first run makes the textures and grows the targets; the second shows the steady batch.
    perform(ops, {2.0f, 2.0f});
    const rhi::RenderTexture* dummy = manager.dummyTexture.get();
    ASSERT_NE(dummy, nullptr) << "two reinterpretations have no palette";
    restart();
    cache.lookups.clear();
    const uint32_t textures = recording().creationCount(rhi::RecordingObjectKind::Texture);
    perform(ops, {2.0f, 2.0f});
    EXPECT_EQ(manager.dummyTexture.get(), dummy) << "the placeholder is made once";
    EXPECT_EQ(recording().creationCount(rhi::RecordingObjectKind::Texture), textures);

    const std::vector<std::string> copyDraw = {"SetFramebuffer", "SetViewports", "SetScissors"};
    std::vector<std::string> expected = {"Barriers", "SetPipeline", "SetPipelineLayout", "SetVertexBuffers"};
    for (int i = 0; i < 3; i++) {
        expected.insert(expected.end(), copyDraw.begin(), copyDraw.end());
        if (i != 1) {
            expected.push_back("SetDescriptorSet"); // copies 1 and 2 read the same target
        }
        expected.push_back("PushConstants");
        expected.push_back("DrawInstanced");
    }
    expected.insert(expected.end(), {"Barriers", "Barriers", "SetPipeline", "SetPipelineLayout"});
    for (int i = 0; i < 3; i++) {
        expected.insert(expected.end(), {"SetDescriptorSet", "PushConstants", "Dispatch"});
    }
    expected.push_back("Barriers");
    EXPECT_EQ(names(), expected);

    const auto barriers = all<rhi::RecordedBarriers>();
    ASSERT_EQ(barriers.size(), 4u);
    const rhi::RenderTexture* t1 = manager.tileCopies.at(1).texture.get();
    const rhi::RenderTexture* t2 = manager.tileCopies.at(2).texture.get();
    const rhi::RenderTexture* t3 = manager.tileCopies.at(3).texture.get();
    const rhi::RenderTexture* t4 = manager.tileCopies.at(4).texture.get();
    const rhi::RenderTexture* t5 = manager.tileCopies.at(5).texture.get();
    const rhi::RenderTexture* t6 = manager.tileCopies.at(6).texture.get();
    auto layouts = [](const rhi::RecordedBarriers& b) {
        std::vector<std::pair<const rhi::RenderTexture*, Layout>> result;
        for (const auto& t : b.textureBarriers) {
            result.emplace_back(t.texture, t.layout);
        }
        return result;
    };
    using Expect = std::vector<std::pair<const rhi::RenderTexture*, Layout>>;
    const rhi::RenderTexture* sourceA = colorTarget(A, 320)->getResolvedTexture();
    const rhi::RenderTexture* sourceB = colorTarget(B, 64)->getResolvedTexture();
    EXPECT_EQ(layouts(barriers[0]), (Expect{{t1, Layout::COLOR_WRITE}, {t2, Layout::COLOR_WRITE},
                                            {t3, Layout::COLOR_WRITE}, {sourceA, Layout::SHADER_READ},
                                            {sourceB, Layout::SHADER_READ}}));
    EXPECT_EQ(layouts(barriers[1]),
              (Expect{{t1, Layout::SHADER_READ}, {t2, Layout::SHADER_READ}, {t3, Layout::SHADER_READ}}));
    EXPECT_EQ(layouts(barriers[2]),
              (Expect{{t4, Layout::GENERAL}, {t5, Layout::GENERAL}, {t6, Layout::GENERAL},
                      {t1, Layout::SHADER_READ}, {palette.get(), Layout::SHADER_READ}, {t2, Layout::SHADER_READ},
                      {dummy, Layout::SHADER_READ}, {t3, Layout::SHADER_READ}}));
    EXPECT_EQ(layouts(barriers[3]),
              (Expect{{t4, Layout::SHADER_READ}, {t5, Layout::SHADER_READ}, {t6, Layout::SHADER_READ}}));

    const auto pipelines = all<rhi::RecordedSetPipeline>();
    ASSERT_EQ(pipelines.size(), 2u);
    EXPECT_EQ(pipelines[0].pipeline, library.textureCopy.pipeline.get());
    EXPECT_EQ(pipelines[1].pipeline, library.fbReinterpret.pipeline.get());

    // Copies at scale 2. Copy 1: (8, 4)-(72, 36) -> origin (16, 8), 128 x 64, inside A's 640 x 480.
    // Copy 2: (0, 0), 32 x 32. Copy 3: (40, 20)-(100, 40) -> origin (80, 40), 120 x 40, clipped to
    // B's 128 x 64 target: 128 - 80 = 48 wide, 64 - 40 = 24 high.
    struct CopyRow {
        TextureCopyCB constants;
        float width, height;
        const rhi::RenderFramebuffer* framebuffer;
    };
    const CopyRow copyRows[] = {
        {{{16, 8}, {128, 64}}, 128, 64, manager.tileCopies.at(1).framebuffer.get()},
        {{{0, 0}, {32, 32}}, 32, 32, manager.tileCopies.at(2).framebuffer.get()},
        {{{80, 40}, {48, 24}}, 120, 40, manager.tileCopies.at(3).framebuffer.get()},
    };
    const auto pushes = all<rhi::RecordedPushConstants>();
    const auto viewports = all<rhi::RecordedSetViewports>();
    const auto scissors = all<rhi::RecordedSetScissors>();
    const auto framebuffers = all<rhi::RecordedSetFramebuffer>();
    ASSERT_EQ(pushes.size(), 6u);
    ASSERT_EQ(viewports.size(), 3u);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE("copy " + std::to_string(i + 1));
        const CopyRow& row = copyRows[i];
        EXPECT_EQ(pushes[i].bindPoint, rhi::RecordedBindPoint::Graphics);
        EXPECT_EQ(pushed<TextureCopyCB>(pushes[i]), row.constants);
        EXPECT_EQ(viewports[i].viewports, (std::vector<rhi::RenderViewport>{{0, 0, row.width, row.height, 0, 1}}));
        EXPECT_EQ(scissors[i].scissorRects,
                  (std::vector<rhi::RenderRect>{{0, 0, int32_t(row.width), int32_t(row.height)}}));
        EXPECT_EQ(framebuffers[i].framebuffer, row.framebuffer);
    }

    // Reinterpretations, in the shader's field order. The seed is the destination id plus the
    // write timestamp 0xFFFFFFFF00000010, low 32 bits: 0x10 + id.
    //   1 -> 4: 16-bit RGBA as CI 8 with a palette of format 0: 128 -> 256 wide, scale 1/2,
    //           palette format 0 + 1, the source's dither 1 at (16, 8), the operation's palette 9
    //   2 -> 5: as RGBA 16, no palette: 32 x 32, scale 1, palette format 0
    //   3 -> 6: as RGBA 32 with a palette hash the cache lacks: 120 -> 60 wide, scale 2, format 1 + 1
    const FbReinterpretCB reinterpretRows[] = {
        {{256, 64}, 0.5f, 2, 0, 1, 2, 1, 1, 0x14, {16, 8}, 0, 9},
        {{32, 32}, 1.0f, 2, 0, 2, 0, 0, 0, 0x15, {0, 0}, 0, 0},
        {{60, 40}, 2.0f, 2, 0, 3, 0, 2, 0, 0x16, {80, 40}, 0, 0},
    };
    const auto dispatches = all<rhi::RecordedDispatch>();
    ASSERT_EQ(dispatches.size(), 3u);
    const uint32_t groups[3][2] = {{32, 8}, {4, 4}, {8, 5}}; // (w + 7) / 8, (h + 7) / 8
    const rhi::RenderTexture* palettes[] = {palette.get(), dummy, dummy};
    const rhi::RenderTexture* sources[] = {t1, t2, t3};
    const rhi::RenderTexture* destinations[] = {t4, t5, t6};
    const auto sets = all<rhi::RecordedSetDescriptorSet>();
    ASSERT_EQ(sets.size(), 5u);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE("reinterpretation " + std::to_string(i + 1));
        EXPECT_EQ(pushes[3 + i].bindPoint, rhi::RecordedBindPoint::Compute);
        EXPECT_EQ(pushed<FbReinterpretCB>(pushes[3 + i]), reinterpretRows[i]);
        EXPECT_EQ(dispatches[i], (rhi::RecordedDispatch{groups[i][0], groups[i][1], 1}));
        const auto& set = static_cast<const rhi::RecordingDescriptorSet&>(*sets[2 + i].descriptorSet);
        ASSERT_EQ(set.descriptors.size(), 3u);
        EXPECT_EQ(set.descriptors[0].texture, sources[i]);
        EXPECT_EQ(set.descriptors[1].texture, palettes[i]);
        EXPECT_EQ(set.descriptors[2].texture, destinations[i]);
        EXPECT_EQ(set.descriptors[2].textureLayout, Layout::GENERAL);
    }
    EXPECT_EQ(cache.lookups, (std::vector<std::pair<uint64_t, uint64_t>>{{PaletteHash, 7}, {MissingHash, 7}}));
    EXPECT_EQ(manager.reinterpretPoolUsed[0], 3u);
    EXPECT_EQ(manager.reinterpretPools[0].size(), 3u) << "sets of the slot reused";
}

TEST_F(FramebufferOperationsTest, NewTexturesAreDiscardedOnceBeforeTheirFirstWrite) {
    const std::vector<Op> ops = {copyOp(1, A, 0, 0, 16, 16), reinterpretOp(1, 2, 2, 1, 4)};
    perform(ops);
    const auto discards = all<rhi::RecordedDiscardTexture>();
    const rhi::RenderTexture* t1 = manager.tileCopies.at(1).texture.get();
    const rhi::RenderTexture* t2 = manager.tileCopies.at(2).texture.get();
    EXPECT_EQ(discards, (std::vector<rhi::RecordedDiscardTexture>{{t1}, {t2}}));
    const auto barriers = all<rhi::RecordedBarriers>();
    ASSERT_FALSE(barriers.empty());
    // The discards' barrier comes after the refill of A's grown target and before the copies.
    const auto& discardBarrier = barriers[barriers.size() - 5];
    ASSERT_EQ(discardBarrier.textureBarriers.size(), 2u);
    EXPECT_EQ(discardBarrier.textureBarriers[0].layout, Layout::COLOR_WRITE);
    EXPECT_EQ(discardBarrier.textureBarriers[1].layout, Layout::GENERAL);
    restart();
    perform(ops);
    EXPECT_TRUE(all<rhi::RecordedDiscardTexture>().empty());
}

TEST_F(FramebufferOperationsTest, PerformingSetsUpEveryOperationBeforeRecordingAny) {
    // Recorded with an explicit set-up first, on a second manager.
    FramebufferManager other;
    for (uint32_t address : {A, B}) {
        const Framebuffer& fb = *manager.find(address);
        Framebuffer& copy = other.get(address, fb.siz, fb.width, fb.height);
        copy.largestImageBytes = fb.largestImageBytes;
        copy.lastWriteType = fb.lastWriteType;
    }
    const std::vector<Op> ops = {copyOp(1, A, 0, 0, 16, 16), reinterpretOp(1, 2, 2, 1, 4), copyOp(3, B, 0, 0, 8, 8)};
    manager.resetOperations(5);
    manager.reinterpretPoolUsed[0] = 9;
    perform(ops);
    EXPECT_EQ(manager.operationSlot, 0u);
    EXPECT_EQ(manager.reinterpretPoolUsed[0], 1u) << "slot 0 started over";
    const std::vector<std::string> performed = names();
    EXPECT_EQ(resized.size(), 2u) << "A's and B's colour targets grew";

    restart();
    RenderTargetManager otherTargets;
    std::unordered_set<RenderTarget*> otherResized;
    other.setupOperations(worker.get(), ops, {1.0f, 1.0f}, otherTargets, otherResized);
    other.recordOperations(worker.get(), &pool, nullptr, library, &cache, ops, otherTargets, {1.0f, 1.0f}, 0, 7,
                           nullptr);
    EXPECT_EQ(names(), performed);
}

TEST_F(FramebufferOperationsTest, WritesOfCPUChangesDrawOnlyIntoWrittenTargets) {
    FramebufferChange* change = pool.use(worker.get(), FramebufferChange::Color, 64, 32, false);
    Op write;
    write.type = Op::Type::WriteChanges;
    write.writeChanges.address = B;
    write.writeChanges.id = change->id;
    restart();

    struct Case {
        const char* name;
        uint32_t address;
        uint64_t changeId;
        Framebuffer::Type lastWrite;
        bool targetMade;
        bool draws;
    };
    const Case cases[] = {
        {"untracked", 0x300000, change->id, Framebuffer::Type::Color, true, false},
        {"never written", B, change->id, Framebuffer::Type::None, true, false},
        {"unknown change", B, 99, Framebuffer::Type::Color, true, false},
        {"target without textures", B, change->id, Framebuffer::Type::Color, false, false},
        {"written", B, change->id, Framebuffer::Type::Color, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderTargetManager caseTargets;
        if (c.targetMade) {
            caseTargets.get(RenderTargetKey(B, 64, 2, Framebuffer::Type::Color))->setupColor(worker.get(), 128, 64);
        }
        manager.find(B)->lastWriteType = c.lastWrite;
        Op op = write;
        op.writeChanges.address = c.address;
        op.writeChanges.id = c.changeId;
        restart();
        manager.recordOperations(worker.get(), &pool, nullptr, library, &cache, std::vector<Op>{op}, caseTargets,
                                 {2.0f, 2.0f}, 0, 7, nullptr);
        EXPECT_EQ(all<rhi::RecordedDrawInstanced>().size(), c.draws ? 1u : 0u);
        if (!c.draws) {
            EXPECT_TRUE(names().empty());
        }
    }
}

// --- refusals -------------------------------------------------------------------------------------

TEST_F(FramebufferOperationsTest, ARefusedTileCopyIsIgnoredAndTheRestIsRecorded) {
    struct Case {
        const char* name;
        rhi::RecordingObjectKind kind;
    };
    const Case cases[] = {{"texture", rhi::RecordingObjectKind::Texture},
                          {"framebuffer", rhi::RecordingObjectKind::Framebuffer}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager.destroyAllTileCopies();
        recording().failCreation(c.kind, recording().creationCount(c.kind) + 1);
        const std::vector<Op> ops = {copyOp(1, A, 0, 0, 64, 32), copyOp(2, A, 0, 0, 16, 16),
                                     reinterpretOp(1, 2, 3, 1, 4), reinterpretOp(2, 2, 4, 1, 4)};
        restart();
        const std::vector<std::string> lines = stderrOf([&] { perform(ops); });
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("RE64: Framebuffer tile copy 1 of 64x32 skipped: ", 0), 0u) << lines[0];

        const FramebufferManager::TileCopy& refused = manager.tileCopies.at(1);
        EXPECT_TRUE(refused.ignore);
        EXPECT_EQ(refused.texture, nullptr) << "nothing half-built is kept";
        EXPECT_EQ(refused.framebuffer, nullptr);
        EXPECT_EQ(refused.textureWidth, 0u);
        EXPECT_TRUE(manager.tileCopies.at(3).ignore) << "its reinterpretation is skipped too";
        EXPECT_EQ(all<rhi::RecordedDrawInstanced>().size(), 1u) << "copy 2 is still drawn";
        EXPECT_EQ(all<rhi::RecordedDispatch>().size(), 1u) << "2 -> 4 is still dispatched";
        EXPECT_EQ(all<rhi::RecordedSetFramebuffer>().back().framebuffer, manager.tileCopies.at(2).framebuffer.get());
    }
}

TEST_F(FramebufferOperationsTest, WithoutAPlaceholderTheReinterpretationIsSkipped) {
    constexpr uint64_t PaletteHash = 0x55;
    auto palette = device->createTexture(re64_test::paletteDesc(16));
    cache.place(PaletteHash, palette.get());
    const std::vector<Op> ops = {copyOp(1, A, 0, 0, 16, 16), reinterpretOp(1, 2, 2, 1, 4),
                                 reinterpretOp(1, 2, 3, 1, 2, PaletteHash, 0)};
    setup(ops);
    // The next texture made is the placeholder, when the first reinterpretation is recorded.
    recording().failCreation(rhi::RecordingObjectKind::Texture,
                             recording().creationCount(rhi::RecordingObjectKind::Texture) + 1);
    restart();
    const std::vector<std::string> lines = stderrOf([&] {
        manager.recordOperations(worker.get(), &pool, nullptr, library, &cache, ops, targets, {1.0f, 1.0f}, 0, 7,
                                 nullptr);
    });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("RE64: Framebuffer placeholder palette 0 of 1x1 skipped: ", 0), 0u) << lines[0];
    EXPECT_EQ(manager.dummyTexture, nullptr);
    const auto dispatches = all<rhi::RecordedDispatch>();
    ASSERT_EQ(dispatches.size(), 1u) << "the one with its palette is still dispatched";
    const auto pushes = all<rhi::RecordedPushConstants>();
    EXPECT_EQ(pushed<FbReinterpretCB>(pushes.back()).tlutFormat, 1u);
    EXPECT_EQ(all<rhi::RecordedDrawInstanced>().size(), 1u);

    // The next recording makes it.
    restart();
    manager.recordOperations(worker.get(), &pool, nullptr, library, &cache, ops, targets, {1.0f, 1.0f}, 0, 7, nullptr);
    EXPECT_NE(manager.dummyTexture, nullptr);
    EXPECT_EQ(all<rhi::RecordedDispatch>().size(), 2u);
}

} // namespace
