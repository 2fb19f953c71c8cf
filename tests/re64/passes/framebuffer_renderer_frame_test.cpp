// The frame around the raster scenes on the recording driver: texture-table sizing per frame slot,
// the per-slot descriptor caches, what the common set's modern-lighting bindings point at, the
// dummies' barriers after a sample-count change, and the depth layout recordFramebuffer reports.
#include "framebuffer_renderer_support.hpp"
#include "texture_cache_map_double.hpp"

#include "re64/frame/buffer_uploader.hpp"
#include "recording/recording_pipeline.hpp"
#include "recording/recording_resources.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <variant>

namespace {

using namespace fb_renderer_test;
namespace Pair = RE64::DrawBufferPair;
using RE64::OutputBuffers;

rhi::RecordingDescriptorSet& recorded(rhi::RenderDescriptorSetBase& set) {
    return static_cast<rhi::RecordingDescriptorSet&>(*set.descriptorSet);
}

// Forgets which descriptors were written, so that the next writes can be counted.
void forgetWrites(rhi::RenderDescriptorSetBase& set) {
    for (rhi::RecordedDescriptor& descriptor : recorded(set).descriptors) {
        descriptor.written = false;
    }
}

uint32_t writtenCount(rhi::RenderDescriptorSetBase& set) {
    uint32_t count = 0;
    for (const rhi::RecordedDescriptor& descriptor : recorded(set).descriptors) {
        count += descriptor.written ? 1 : 0;
    }
    return count;
}

std::vector<rhi::RecordedBarriers> barrierCommands(const std::vector<rhi::RecordedCommand>& commands) {
    std::vector<rhi::RecordedBarriers> found;
    for (const rhi::RecordedCommand& command : commands) {
        if (const auto* barriers = std::get_if<rhi::RecordedBarriers>(&command)) {
            found.push_back(*barriers);
        }
    }
    return found;
}

std::unique_ptr<RE64::Texture> smallTexture(rhi::RenderDevice& device) {
    auto texture = std::make_unique<RE64::Texture>();
    texture->width = texture->height = 1;
    rhi::RenderTextureDesc desc;
    desc.dimension = rhi::RenderTextureDimension::TEXTURE_2D;
    desc.width = desc.height = desc.depth = desc.mipLevels = desc.arraySize = 1;
    desc.format = rhi::RenderFormat::R8G8B8A8_UNORM;
    texture->texture = device.createTexture(desc);
    return texture;
}

// A renderer with the workload buffers a frame binds, on the recording device.
struct RecordedFrame {
    RecordingRaster& raster;
    RE64::FramebufferRenderer renderer{raster.worker.get(), &raster.library};
    std::unique_ptr<RE64::Workload> workload = makeWorkload();
    re64_test::TextureCacheMapDouble textures;
    RE64::FramebufferManager fbManager;

    explicit RecordedFrame(RecordingRaster& raster) : raster(raster) {
        rhi::RenderDevice& device = *raster.device;
        for (uint32_t p : {Pair::RDPParams, Pair::RDPTiles, Pair::GPUTiles, Pair::RenderParams, Pair::RSPLights,
                           Pair::FaceIndices}) {
            RE64::BufferPair& pair = workload->drawBuffers.pairs[p];
            std::lock_guard lock(*pair.mutex);
            pair.grow(device, 256, RE64::DrawBufferPairs[p].bufferFlags, {});
        }
        for (uint32_t o : {OutputBuffers::ScreenPositions, OutputBuffers::WorldPositions, OutputBuffers::WorldNormals,
                           OutputBuffers::TestZIndices}) {
            RE64::updateOutputBuffer(raster.worker.get(), workload->outputBuffers[o], 256,
                                     RE64::OutputBufferEntries[o].bufferFlags);
        }
    }
    ~RecordedFrame() { renderer.waitForUploaders(); }

    // One frame on `slot` sampling the textures under `hashes`, through endFramebuffers, plus
    // `extra` descriptor indices taken by hand.
    void frame(uint32_t slot, const std::vector<uint64_t>& hashes, uint32_t extra = 0) {
        renderer.resetFramebuffers(raster.worker.get(), false, 1.0f, {}, slot, nullptr);
        renderer.updateTextureCache(textures);
        std::vector<RE64::DrawCallTile> tiles(hashes.size());
        for (size_t t = 0; t < hashes.size(); t++) {
            tiles[t].valid = true;
            tiles[t].textureHash = hashes[t];
            tiles[t].width = tiles[t].height = 1;
        }
        std::vector<RE64::interop::GPUTile> gpuTiles(tiles.size());
        renderer.createGPUTiles(tiles.data(), uint32_t(tiles.size()), gpuTiles.data(), fbManager, textures, 1, nullptr);
        for (uint32_t i = 0; i < extra; i++) {
            renderer.getDestinationIndex();
        }
        renderer.waitForUploaders();
        renderer.endFramebuffers(raster.worker.get(), workload->drawBuffers, workload->outputBuffers, false);
    }
    RE64::FramebufferRenderer::FrameSlot& sets(uint32_t slot) { return renderer.frameSlotSets(slot); }
    rhi::RecordedDescriptor common(uint32_t slot, uint32_t binding) {
        RE64::FramebufferRendererDescriptorCommonSet& set = *sets(slot).commonSet;
        return recorded(set).descriptors.at(set.descriptorIndexOf(binding));
    }
};

// The suite's own device, gone when the suite ends: the render worker registries are process-wide
// and other suites fill them.
class FramebufferRendererFrame : public testing::Test {
protected:
    static void SetUpTestSuite() { shared = std::make_unique<RecordingRaster>(); }
    static void TearDownTestSuite() { shared.reset(); }
    static inline std::unique_ptr<RecordingRaster> shared;
};

TEST_F(FramebufferRendererFrame, TextureTablesAreSizedPerSlotAndKeptWhileLargeEnough) {
    RecordedFrame f(*shared);
    ASSERT_TRUE(f.raster.device->getCapabilities().descriptorIndexing);
    ASSERT_EQ(f.renderer.textureDescriptorCapacity(), RE64::TextureTableMaxCapacity);
    struct Row {
        const char* name;
        uint32_t slot;
        uint32_t indices;
        uint32_t allocated;
        bool sameTables; // as the slot's previous frame
    };
    const Row rows[] = {
        {"no descriptors", 3, 0, 1, false},
        {"6000 descriptors grow by half, up to the table", 3, 6000, 8192, false},
        {"100 later keep the large tables", 3, 100, 8192, true},
        {"another slot starts small", 4, 100, 150, false},
        {"three descriptors from one", 5, 0, 1, false},
        {"outgrow it by half again", 5, 3, 4, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const RE64::TextureTablePair* before = f.sets(row.slot).textureTables.get();
        f.frame(row.slot, {}, row.indices);
        const RE64::TextureTablePair* tables = f.sets(row.slot).textureTables.get();
        ASSERT_NE(tables, nullptr);
        EXPECT_EQ(tables->color->allocatedSize, row.allocated);
        EXPECT_EQ(tables->tmem->allocatedSize, row.allocated);
        EXPECT_EQ(recorded(*tables->color).desc.boundlessRangeSize, row.allocated);
        EXPECT_EQ(tables == before, row.sameTables);
    }
}

TEST_F(FramebufferRendererFrame, ASteadyFrameWritesNoTextureAndASwitchRewritesAll) {
    RecordedFrame f(*shared);
    rhi::RenderDevice& device = *f.raster.device;
    for (uint64_t hash : {0x10u, 0x20u, 0x30u}) {
        re64_test::TextureCacheMapDouble::SlotSetup setup;
        setup.texture = smallTexture(device);
        if (hash == 0x20u) {
            setup.replacement = smallTexture(device);
        }
        f.textures.add(hash, std::move(setup));
    }
    f.textures.setReplacementsEnabled(false);
    const std::vector<uint64_t> hashes = {0x10, 0x20, 0x30};
    f.frame(2, hashes);
    RE64::TextureTablePair& tables = *f.sets(2).textureTables;
    // Index 1 holds slot 1's native texture while replacements are off.
    EXPECT_EQ(recorded(*tables.color).descriptors[1].texture, f.textures.texture(1)->texture.get());

    struct Step {
        const char* name;
        bool replacements;
        uint32_t written; // colour-table descriptors written by the frame
    };
    const Step steps[] = {
        {"steady", false, 0},
        {"replacements switched on", true, 3},
        {"steady again", true, 0},
        {"switched off", false, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        f.textures.setReplacementsEnabled(step.replacements);
        forgetWrites(*tables.color);
        forgetWrites(*tables.tmem);
        f.frame(2, hashes);
        ASSERT_EQ(f.sets(2).textureTables.get(), &tables);
        EXPECT_EQ(writtenCount(*tables.color), step.written);
        EXPECT_EQ(writtenCount(*tables.tmem), step.written); // each write puts a dummy in the other table
        const RE64::Texture* expected =
            step.replacements ? f.textures.replacement(1) : f.textures.texture(1);
        EXPECT_EQ(recorded(*tables.color).descriptors[1].texture, expected->texture.get());
    }

    // The first hash moving to another slot rewrites its index alone.
    re64_test::TextureCacheMapDouble::SlotSetup again;
    again.texture = smallTexture(device);
    const rhi::RenderTexture* newer = again.texture->texture.get();
    ASSERT_EQ(f.textures.add(0x10, std::move(again)), 3u) << "a re-added hash takes a new slot in the double";
    forgetWrites(*tables.color);
    f.frame(2, hashes);
    EXPECT_EQ(writtenCount(*tables.color), 1u);
    EXPECT_EQ(recorded(*tables.color).descriptors[0].texture, newer);
}

TEST_F(FramebufferRendererFrame, ADynamicViewResetsTheCacheEntryAtItsIndex) {
    RecordedFrame f(*shared);
    rhi::RenderDevice& device = *f.raster.device;
    re64_test::TextureCacheMapDouble::SlotSetup setup;
    setup.texture = smallTexture(device);
    f.textures.add(0x10, std::move(setup));
    Targets targets(f.raster, 8, 8);

    f.frame(6, {0x10});
    RE64::FramebufferRenderer::FrameSlot& slot = f.sets(6);
    EXPECT_EQ(slot.cachedSlots, std::vector<uint32_t>{0});

    // The next frame puts a render target at index 0 before the texture takes index 1.
    f.renderer.resetFramebuffers(f.raster.worker.get(), false, 1.0f, {}, 6, nullptr);
    f.renderer.updateTextureCache(f.textures);
    ASSERT_EQ(f.renderer.getTextureIndex(targets.color.get()), 0u);
    RE64::DrawCallTile tile;
    tile.valid = true;
    tile.textureHash = 0x10;
    tile.width = tile.height = 1;
    RE64::interop::GPUTile gpuTile;
    f.renderer.createGPUTiles(&tile, 1, &gpuTile, f.fbManager, f.textures, 2, nullptr);
    EXPECT_EQ(gpuTile.textureIndex, 1u);
    f.renderer.waitForUploaders();
    f.renderer.endFramebuffers(f.raster.worker.get(), f.workload->drawBuffers, f.workload->outputBuffers, false);
    EXPECT_EQ(slot.cachedSlots, (std::vector<uint32_t>{RE64::FramebufferRenderer::NoIndex, 0}));
    const rhi::RecordingDescriptorSet& color = recorded(*slot.textureTables->color);
    EXPECT_EQ(color.descriptors[0].texture, targets.color->getResolvedTexture());
    EXPECT_EQ(color.descriptors[0].textureLayout, rhi::RenderTextureLayout::SHADER_READ);

    // Back at index 0, the cached texture is written again although its slot and version are the
    // ones it had two frames ago.
    forgetWrites(*slot.textureTables->color);
    f.frame(6, {0x10});
    EXPECT_EQ(writtenCount(*slot.textureTables->color), 1u);
    EXPECT_EQ(color.descriptors[0].texture, f.textures.texture(0)->texture.get());
}

TEST_F(FramebufferRendererFrame, ModernLightingBindingsPointAtTheWorldOutputsOnlyWhenUsed) {
    RecordedFrame f(*shared);
    struct Row {
        const char* name;
        bool bind;
        bool used;
    };
    const Row rows[] = {{"unused", false, false}, {"bound", true, false}, {"used", false, true}, {"both", true, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        f.frame(1, {});
        f.renderer.updateShaderViews(f.raster.worker.get(), f.workload->drawBuffers, f.workload->outputBuffers, row.bind,
                                     row.used);
        const rhi::RenderBuffer* indices = f.renderer.renderIndicesBuffer.gpuBuffer.get();
        const rhi::RecordedDescriptor positions = f.common(1, 27);
        const rhi::RecordedDescriptor normals = f.common(1, 28);
        const rhi::RecordedDescriptor lights = f.common(1, 37);
        ASSERT_TRUE(lights.bufferStructuredView.has_value());
        EXPECT_EQ(lights.bufferStructuredView->structureByteStride, 48u);
        if (row.bind || row.used) {
            EXPECT_EQ(positions.buffer, f.workload->outputBuffers[OutputBuffers::WorldPositions].buffer.get());
            EXPECT_EQ(normals.buffer, f.workload->outputBuffers[OutputBuffers::WorldNormals].buffer.get());
            EXPECT_EQ(lights.buffer, f.workload->drawBuffers.pairs[Pair::RSPLights].gpuBuffer.get());
        } else {
            EXPECT_EQ(positions.buffer, indices);
            EXPECT_EQ(normals.buffer, indices);
            EXPECT_EQ(lights.buffer, indices);
            EXPECT_EQ(lights.bufferSize, f.renderer.renderIndicesBuffer.allocatedSize);
        }
    }

    // The rest of the set, whatever the lighting.
    struct Binding {
        uint32_t binding;
        const rhi::RenderBuffer* buffer;
        uint32_t stride; // 0: a constant buffer
    };
    const Binding bindings[] = {
        {1, f.renderer.frameParamsBuffer.gpuBuffer.get(), 0},
        {2, f.workload->drawBuffers.pairs[Pair::RDPParams].gpuBuffer.get(), 128},
        {3, f.workload->drawBuffers.pairs[Pair::RDPTiles].gpuBuffer.get(), 64},
        {4, f.workload->drawBuffers.pairs[Pair::GPUTiles].gpuBuffer.get(), 56},
        {5, f.renderer.renderIndicesBuffer.gpuBuffer.get(), 20},
        {6, f.workload->drawBuffers.pairs[Pair::RenderParams].gpuBuffer.get(), 24},
    };
    for (const Binding& b : bindings) {
        SCOPED_TRACE(b.binding);
        const rhi::RecordedDescriptor descriptor = f.common(1, b.binding);
        EXPECT_EQ(descriptor.buffer, b.buffer);
        if (b.stride == 0) {
            EXPECT_EQ(descriptor.bufferSize, sizeof(RE64::interop::FrameParams));
        } else {
            ASSERT_TRUE(descriptor.bufferStructuredView.has_value());
            EXPECT_EQ(descriptor.bufferStructuredView->structureByteStride, b.stride);
        }
    }
}

TEST_F(FramebufferRendererFrame, DummiesFollowTheSampleCountAndAreBarrieredOnce) {
    RecordedFrame f(*shared);
    auto setupBarriers = [&] {
        f.raster.freshList();
        f.renderer.recordSetup(f.raster.worker.get(), {}, nullptr, nullptr, &f.workload->outputBuffers, false);
        std::vector<std::pair<const rhi::RenderTexture*, rhi::RenderTextureLayout>> moved;
        for (const rhi::RecordedBarriers& barriers : barrierCommands(f.raster.commands())) {
            for (const rhi::RecordedTextureBarrier& barrier : barriers.textureBarriers) {
                if (barrier.texture == f.renderer.dummyColorTexture.get() ||
                    barrier.texture == f.renderer.dummyDepthTexture.get()) {
                    moved.emplace_back(barrier.texture, barrier.layout);
                }
            }
        }
        return moved;
    };
    auto sampleCount = [](const rhi::RenderTexture* texture) {
        return static_cast<const rhi::RecordingTexture*>(texture)->desc.multisampling.sampleCount;
    };

    f.frame(0, {});
    const auto first = setupBarriers();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].second, rhi::RenderTextureLayout::SHADER_READ);
    EXPECT_EQ(first[1].second, rhi::RenderTextureLayout::DEPTH_READ);
    EXPECT_EQ(sampleCount(f.renderer.dummyColorTexture.get()), 1u);
    f.frame(0, {});
    EXPECT_TRUE(setupBarriers().empty());

    f.renderer.updateMultisampling();
    EXPECT_EQ(f.renderer.dummyColorTexture, nullptr);
    EXPECT_EQ(f.renderer.dummyDepthTexture, nullptr);
    rhi::RenderMultisampling four;
    four.sampleCount = 4;
    f.renderer.resetFramebuffers(f.raster.worker.get(), false, 1.0f, four, 0, nullptr);
    EXPECT_EQ(sampleCount(f.renderer.dummyColorTexture.get()), 4u);
    EXPECT_EQ(sampleCount(f.renderer.dummyDepthTexture.get()), 4u);
    f.renderer.updateTextureCache(f.textures);
    f.renderer.waitForUploaders();
    f.renderer.endFramebuffers(f.raster.worker.get(), f.workload->drawBuffers, f.workload->outputBuffers, false);
    const auto again = setupBarriers();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].first, f.renderer.dummyColorTexture.get());
    EXPECT_EQ(again[1].first, f.renderer.dummyDepthTexture.get());
    f.frame(0, {});
    EXPECT_TRUE(setupBarriers().empty());
}

TEST_F(FramebufferRendererFrame, RecordFramebufferReportsTheDepthLayoutItsScenesLeave) {
    RecordedFrame f(*shared);
    Targets targets(f.raster, 320, 240);
    f.workload->drawData.rdpTexcoords.assign(24, 0.0f);
    RE64::FramebufferPair& pair = f.workload->fbPairs[0];
    pair.changeProjection(0, RE64::Projection::Type::Rectangle);
    RE64::GameCall plain = gameCall(CycleOne, ZUpd, pixels(0, 0, 10, 10), pixels(0, 0, 320, 240), 2);
    pair.addGameCall(plain);

    struct Row {
        const char* name;
        bool decal; // a decal draw last, which samples the depth it tests against
        rhi::RenderTextureLayout layout;
    };
    const Row rows[] = {{"depth written", false, rhi::RenderTextureLayout::DEPTH_WRITE},
                        {"decal last", true, rhi::RenderTextureLayout::DEPTH_READ}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.decal) {
            RE64::GameCall decal = gameCall(CycleOne, ZCmp | ZModeDecal, pixels(0, 0, 10, 10), pixels(0, 0, 320, 240), 2);
            decal.rdpVertexStart = 6;
            pair.addGameCall(decal);
        }
        f.renderer.resetFramebuffers(f.raster.worker.get(), false, 1.0f, {}, 0, nullptr);
        f.renderer.updateTextureCache(f.textures);
        f.renderer.addFramebuffer(drawParams(f.raster, targets, *f.workload));
        f.renderer.waitForUploaders();
        f.renderer.endFramebuffers(f.raster.worker.get(), f.workload->drawBuffers, f.workload->outputBuffers, false);
        f.raster.freshList();
        rhi::RenderTextureLayout layout = rhi::RenderTextureLayout::UNKNOWN;
        f.renderer.recordFramebuffer(f.raster.worker.get(), 0, nullptr, &layout);
        EXPECT_EQ(layout, row.layout);

        // It starts by moving both targets to their write layouts and opening the writable framebuffer.
        const auto& commands = f.raster.commands();
        ASSERT_GE(commands.size(), 3u);
        const auto* start = std::get_if<rhi::RecordedBarriers>(&commands[1]);
        ASSERT_NE(start, nullptr);
        ASSERT_EQ(start->textureBarriers.size(), 2u);
        EXPECT_EQ(start->textureBarriers[0].texture, targets.color->texture.get());
        EXPECT_EQ(start->textureBarriers[0].layout, rhi::RenderTextureLayout::COLOR_WRITE);
        EXPECT_EQ(start->textureBarriers[1].texture, targets.depth->texture.get());
        EXPECT_EQ(start->textureBarriers[1].layout, rhi::RenderTextureLayout::DEPTH_WRITE);
    }

    EXPECT_THROW(f.renderer.recordFramebuffer(f.raster.worker.get(), 1, nullptr, nullptr), std::out_of_range);
}

TEST_F(FramebufferRendererFrame, AFrameThatNeverStartedIsRefused) {
    RecordedFrame f(*shared);
    RE64::FramebufferRenderer unstarted(nullptr, &f.raster.library);
    RE64::RenderWorker* worker = f.raster.worker.get();
    EXPECT_THROW(unstarted.endFramebuffers(worker, f.workload->drawBuffers, f.workload->outputBuffers, false),
                 std::logic_error);
    EXPECT_THROW(unstarted.recordSetup(worker, {}, nullptr, nullptr, &f.workload->outputBuffers, false),
                 std::logic_error);
    RE64::FramebufferRenderer withWorker(worker, &f.raster.library);
    EXPECT_THROW(withWorker.updateShaderViews(worker, f.workload->drawBuffers, f.workload->outputBuffers, false, false),
                 std::logic_error);
    unstarted.waitForUploaders(); // nothing to wait for
}

// What a renderer-state restore asks of the renderer: its frame counter set back, and nothing of
// the last frame left that could name a replaced render target.
TEST_F(FramebufferRendererFrame, ARestoreSetsTheCounterAndForgetsTheFramesRecords) {
    RecordedFrame f(*shared);
    Targets targets(f.raster, 320, 240);
    f.workload->drawData.rdpTexcoords.assign(24, 0.0f);
    RE64::FramebufferPair& pair = f.workload->fbPairs[0];
    pair.changeProjection(0, RE64::Projection::Type::Rectangle);
    pair.addGameCall(gameCall(CycleOne, ZUpd, pixels(0, 0, 10, 10), pixels(0, 0, 320, 240), 2));
    f.renderer.resetFramebuffers(f.raster.worker.get(), false, 1.0f, {}, 0, nullptr);
    f.renderer.updateTextureCache(f.textures);
    f.renderer.addFramebuffer(drawParams(f.raster, targets, *f.workload));
    f.renderer.waitForUploaders();
    ASSERT_EQ(f.renderer.framebufferCount, 1u);
    ASSERT_FALSE(f.renderer.framebuffers.empty());
    const uint32_t before = f.renderer.frameCounter();
    f.renderer.advanceFrame(false);
    EXPECT_EQ(f.renderer.frameCounter(), before + 1);

    f.renderer.setFrameCounter(41);
    EXPECT_EQ(f.renderer.frameCounter(), 41u);
    f.renderer.resetFrameLists();
    EXPECT_EQ(f.renderer.framebufferCount, 0u);
    EXPECT_TRUE(f.renderer.framebuffers.empty());
    EXPECT_TRUE(f.renderer.renderIndices.empty());
    EXPECT_TRUE(f.renderer.instanceDrawCalls.empty());
    EXPECT_THROW(f.renderer.recordFramebuffer(f.raster.worker.get(), 0, nullptr, nullptr), std::out_of_range);
    f.renderer.advanceFrame(false);
    EXPECT_EQ(f.renderer.frameCounter(), 42u);
}

} // namespace
