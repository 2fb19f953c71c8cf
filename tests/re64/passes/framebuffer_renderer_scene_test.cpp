// Raster scenes on the recording driver: how addFramebuffer turns a pair's projections and game
// calls into instance draw calls, render indices and a scene (the edge cases of clears, draw limits,
// depth-only pairs, ubershaders, modern lighting and vertex tests, and the framebuffer parameters),
// and what submitRasterScene records for a scene, read back from the command log.
#include "framebuffer_renderer_support.hpp"
#include "texture_cache_map_double.hpp"

#include "re64/common/color_converter.hpp"
#include "recorder_double.hpp"
#include "recording/recording_resources.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <variant>

namespace {

using namespace fb_renderer_test;
using InstanceCall = RE64::InstanceDrawCall;
using DrawType = RE64::InstanceDrawCall::Type;

template <typename Command>
std::vector<Command> sceneCommands(const std::vector<rhi::RecordedCommand>& commands) {
    std::vector<Command> found;
    for (const rhi::RecordedCommand& command : commands) {
        if (const Command* typed = std::get_if<Command>(&command)) {
            found.push_back(*typed);
        }
    }
    return found;
}

RE64::interop::RasterParams pushedRaster(const rhi::RecordedPushConstants& push) {
    RE64::interop::RasterParams params;
    EXPECT_EQ(push.data.size(), sizeof(params));
    std::memcpy(&params, push.data.data(), std::min(push.data.size(), sizeof(params)));
    return params;
}

// A query context over a pool of 64 timestamps with room for 32 records.
struct SceneQueries {
    std::unique_ptr<rhi::RenderQueryPool> pool;
    std::vector<RE64::PerformanceDrawQueryRecord> records = std::vector<RE64::PerformanceDrawQueryRecord>(32);
    RE64::PerformanceDrawQueryContext context;

    explicit SceneQueries(rhi::RenderDevice& device) : pool(device.createQueryPool(64)) {
        context.queryPool = pool.get();
        context.records = records.data();
        context.recordCapacity = uint32_t(records.size());
        context.queryCount = 64;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> all;
        for (uint32_t i = 0; i < context.recordCount; i++) {
            all.push_back(records[i].name);
        }
        return all;
    }
};

// A frame on slot 0 with its statistics, ready for addFramebuffer.
struct SceneFrame {
    RecordingRaster& raster = RecordingRaster::get();
    RE64::FramebufferRenderer renderer{raster.worker.get(), &raster.library};
    RE64::RasterWorkStats stats;
    std::unique_ptr<RE64::Workload> workload = makeWorkload();

    explicit SceneFrame(bool viewUbershaders = false) {
        renderer.resetFramebuffers(raster.worker.get(), viewUbershaders, 1.0f, {}, 0, &stats);
    }
    RE64::FramebufferPair& pair() { return workload->fbPairs[0]; }
    // Starts a projection over the whole image.
    void projection(RE64::Projection::Type type) {
        pair().changeProjection(0, type);
    }
    void add(const RE64::GameCall& call) { pair().addGameCall(call); }
    // Records the first record's scenes after opening its framebuffer; returns the log.
    std::vector<rhi::RecordedCommand> submit(Targets& targets, RE64::PerformanceDrawQueryContext* queries = nullptr) {
        raster.freshList();
        raster.worker->commandList->setFramebuffer(targets.storage.framebuffer.get());
        bool depthRead = false;
        RE64::FramebufferRenderer::Framebuffer& fb = *renderer.framebuffers[0];
        for (const RE64::RasterScene& scene : fb.scenes) {
            renderer.submitRasterScene(raster.worker.get(), fb, &targets.storage, scene, depthRead, queries);
        }
        return raster.commands();
    }
};

RE64::GameCall rectangleCall(uint32_t omH, uint32_t omL, const RE64::FixedRect& rect, const RE64::FixedRect& scissor,
                             uint32_t vertexStart) {
    RE64::GameCall call = gameCall(omH, omL, rect, scissor, 2);
    call.rdpVertexStart = vertexStart;
    return call;
}

TEST(FramebufferRendererScene, NullScissorsGiveNoSceneButAPreparedRecord) {
    SceneFrame frame;
    Targets targets(frame.raster, 320, 240);
    frame.projection(RE64::Projection::Type::Perspective);
    frame.add(gameCall(CycleOne, ZCmp, RE64::FixedRect(), pixels(0, 0, 320, 240), 1));
    frame.projection(RE64::Projection::Type::Rectangle);
    frame.add(gameCall(CycleOne, 0, RE64::FixedRect(), pixels(0, 0, 320, 240), 2));
    frame.renderer.addFramebuffer(drawParams(frame.raster, targets, *frame.workload));
    EXPECT_EQ(frame.renderer.framebufferCount, 1u);
    ASSERT_EQ(frame.renderer.framebuffers.size(), 1u);
    const auto& fb = *frame.renderer.framebuffers[0];
    EXPECT_TRUE(fb.scenes.empty());
    EXPECT_TRUE(fb.sceneIndices.empty());
    EXPECT_NE(fb.paramsBuffer, nullptr);
    EXPECT_NE(fb.setA, nullptr);
    EXPECT_NE(fb.setB, nullptr);
    EXPECT_EQ(fb.fbStorage, &targets.storage);
    EXPECT_TRUE(frame.renderer.instanceDrawCalls.empty());
    EXPECT_TRUE(frame.renderer.renderIndices.empty());

    // The next frame on the slot reuses the record and its sets.
    const rhi::RenderBuffer* buffer = fb.paramsBuffer;
    frame.renderer.resetFramebuffers(frame.raster.worker.get(), false, 1.0f, {}, 0, nullptr);
    frame.renderer.addFramebuffer(drawParams(frame.raster, targets, *frame.workload));
    EXPECT_EQ(frame.renderer.framebuffers.size(), 1u);
    EXPECT_EQ(frame.renderer.framebuffers[0]->paramsBuffer, buffer);
}

TEST(FramebufferRendererScene, DrawLimitStopsInsideTheSecondProjection) {
    SceneFrame frame;
    Targets targets(frame.raster, 320, 240);
    for (int p = 0; p < 2; p++) {
        frame.projection(RE64::Projection::Type::Perspective);
        for (int g = 0; g < 2; g++) {
            RE64::GameCall call = gameCall(CycleOne, ZCmp, pixels(0, 0, 100, 100), pixels(0, 0, 320, 240), 1);
            call.callDesc.callIndex = uint32_t(10 * p + g);
            call.faceIndicesStart = uint32_t(3 * (2 * p + g));
            call.highlightColor = 0xFF0000FF;
            call.callDesc.tileIndex = uint32_t(p);
            call.callDesc.tileCount = 1;
            frame.add(call);
        }
    }
    RE64::FramebufferRenderer::DrawParams params = drawParams(frame.raster, targets, *frame.workload);
    params.maxGameCall = 3;
    frame.renderer.addFramebuffer(params);
    ASSERT_EQ(frame.renderer.instanceDrawCalls.size(), 3u);
    ASSERT_EQ(frame.renderer.renderIndices.size(), 3u);
    const uint32_t callIndices[] = {0, 1, 10};
    for (uint32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frame.renderer.instanceDrawCalls[i].type, DrawType::IndexedTriangles);
        EXPECT_EQ(frame.renderer.instanceDrawCalls[i].firstIndex, 3 * i);
        EXPECT_EQ(frame.renderer.renderIndices[i].instanceIndex, callIndices[i]);
        EXPECT_EQ(frame.renderer.renderIndices[i].faceIndicesStart, 3 * i);
        EXPECT_EQ(frame.renderer.renderIndices[i].rdpTileIndex, i / 2);
        EXPECT_EQ(frame.renderer.renderIndices[i].rdpTileCount, 1u);
        EXPECT_EQ(frame.renderer.renderIndices[i].highlightColor, 0xFF0000FFu);
    }
    const auto& fb = *frame.renderer.framebuffers[0];
    ASSERT_EQ(fb.scenes.size(), 1u);
    EXPECT_EQ(fb.scenes[0].instanceIndices, (std::vector<uint32_t>{0, 1, 2}));
    ASSERT_EQ(fb.sceneIndices.size(), 1u);
    EXPECT_EQ(fb.sceneIndices[0], std::make_pair(0u, false));
    // The whole 4:3 image at scale 1, no squeeze: native pixels onto -1..1, y up, and the
    // half-pixel offset.
    const InstanceCall& first = frame.renderer.instanceDrawCalls[0];
    EXPECT_FLOAT_EQ(first.transformScale.x, 2.0f / 320.0f);
    EXPECT_FLOAT_EQ(first.transformScale.y, -2.0f / 240.0f);
    EXPECT_FLOAT_EQ(first.transformOffset.x, -1.0f + 1.0f / 320.0f);
    EXPECT_FLOAT_EQ(first.transformOffset.y, 1.0f - 1.0f / 240.0f);
    EXPECT_EQ(first.scissor.right, 320);
    EXPECT_EQ(first.scissor.bottom, 240);
}

TEST(FramebufferRendererScene, FillRectanglesBecomeWholeAndPartialClears) {
    SceneFrame frame;
    Targets targets(frame.raster, 320, 240);
    frame.projection(RE64::Projection::Type::Rectangle);
    RE64::GameCall whole = gameCall(CycleFill, 0, pixels(0, 0, 320, 240), pixels(0, 0, 320, 240), 2);
    whole.callDesc.fillColor = 0xF801F801; // red, alpha 1, as 16-bit pixels
    frame.add(whole);
    RE64::GameCall partial = gameCall(CycleFill, 0, pixels(10, 10, 100, 60), pixels(0, 0, 50, 240), 2);
    partial.callDesc.fillColor = 0x07C1; // green
    frame.add(partial);
    RE64::GameCall outside = gameCall(CycleFill, 0, pixels(100, 10, 120, 60), pixels(0, 0, 50, 240), 2);
    frame.add(outside);
    RE64::GameCall highlighted = gameCall(CycleFill, 0, pixels(1, 2, 3, 4), pixels(0, 0, 320, 240), 2);
    highlighted.highlightColor = 0x0000FFFF;
    frame.add(highlighted);
    frame.renderer.addFramebuffer(drawParams(frame.raster, targets, *frame.workload));

    ASSERT_EQ(frame.renderer.instanceDrawCalls.size(), 4u);
    const InstanceCall& clipped = frame.renderer.instanceDrawCalls[1];
    EXPECT_EQ(clipped.type, DrawType::Clear);
    EXPECT_EQ(clipped.clear.rect.left, 10);
    EXPECT_EQ(clipped.clear.rect.top, 10);
    EXPECT_EQ(clipped.clear.rect.right, 50);
    EXPECT_EQ(clipped.clear.rect.bottom, 60);
    const InstanceCall& empty = frame.renderer.instanceDrawCalls[2];
    EXPECT_EQ(empty.clear.rect.right, empty.clear.rect.left) << "clipped away entirely";

    SceneQueries queries(*frame.raster.device);
    const auto commands = frame.submit(targets, &queries.context);
    EXPECT_EQ(queries.names(), std::vector<std::string>(3, "Renderer.GPU.Draw.ClearColor"));
    const auto clears = sceneCommands<rhi::RecordedClearColor>(commands);
    ASSERT_EQ(clears.size(), 3u) << "the empty clear is skipped";
    EXPECT_TRUE(clears[0].clearRects.empty()) << "a fill of the whole target clears the whole attachment";
    EXPECT_EQ(clears[0].color.r, 1.0f);
    EXPECT_EQ(clears[0].color.g, 0.0f);
    EXPECT_EQ(clears[0].color.a, 1.0f);
    ASSERT_EQ(clears[1].clearRects.size(), 1u);
    EXPECT_EQ(clears[1].clearRects[0].left, 10);
    EXPECT_EQ(clears[1].clearRects[0].right, 50);
    EXPECT_EQ(clears[1].color.g, 1.0f);
    EXPECT_EQ(clears[1].color.r, 0.0f);
    EXPECT_EQ(clears[2].color.b, 1.0f) << "a highlight colour replaces the fill colour";
    EXPECT_EQ(frame.stats.fillRectClears, 3u);
    EXPECT_TRUE(sceneCommands<rhi::RecordedClearDepthStencil>(commands).empty());
    EXPECT_TRUE(targets.color->resolvedTextureDirty);
    EXPECT_TRUE(targets.depth->resolvedTextureDirty);
}

// A fill whose scissor reaches past the image (as after a reset, before a game set one) clears
// what lies inside the target only: a clear outside the render area is invalid.
TEST(FramebufferRendererScene, FillsPastTheTargetClearOnlyTheTarget) {
    SceneFrame frame;
    Targets targets(frame.raster, 320, 240);
    frame.projection(RE64::Projection::Type::Rectangle);
    const auto wide = pixels(0, 0, 1024, 1024);
    RE64::GameCall beyond = gameCall(CycleFill, 0, pixels(0, 0, 321, 241), wide, 2);
    frame.add(beyond);
    RE64::GameCall corner = gameCall(CycleFill, 0, pixels(300, 200, 330, 250), wide, 2);
    frame.add(corner);
    RE64::GameCall outside = gameCall(CycleFill, 0, pixels(330, 10, 340, 20), wide, 2);
    frame.add(outside);
    frame.renderer.addFramebuffer(drawParams(frame.raster, targets, *frame.workload));

    const auto clears = sceneCommands<rhi::RecordedClearColor>(frame.submit(targets, nullptr));
    ASSERT_EQ(clears.size(), 2u) << "a fill wholly outside the target clears nothing";
    EXPECT_TRUE(clears[0].clearRects.empty()) << "clipped to the whole target, it clears the whole attachment";
    ASSERT_EQ(clears[1].clearRects.size(), 1u);
    EXPECT_EQ(clears[1].clearRects[0].left, 300);
    EXPECT_EQ(clears[1].clearRects[0].top, 200);
    EXPECT_EQ(clears[1].clearRects[0].right, 320);
    EXPECT_EQ(clears[1].clearRects[0].bottom, 240);
}

TEST(FramebufferRendererScene, DepthOnlyPairsClearDepth) {
    SceneFrame frame;
    Targets targets(frame.raster, 320, 240, true);
    frame.projection(RE64::Projection::Type::Rectangle);
    RE64::GameCall fill = gameCall(CycleFill, 0, pixels(0, 0, 320, 240), pixels(0, 0, 320, 240), 2);
    fill.callDesc.fillColor = 0xABCDFFFC;
    frame.add(fill);
    frame.renderer.addFramebuffer(drawParams(frame.raster, targets, *frame.workload));
    ASSERT_EQ(frame.renderer.instanceDrawCalls.size(), 1u);
    EXPECT_TRUE(frame.renderer.instanceDrawCalls[0].clear.depth);
    SceneQueries queries(*frame.raster.device);
    const auto commands = frame.submit(targets, &queries.context);
    EXPECT_EQ(queries.names(), std::vector<std::string>{"Renderer.GPU.Draw.ClearDepth"});
    const auto clears = sceneCommands<rhi::RecordedClearDepthStencil>(commands);
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_TRUE(clears[0].clearDepth);
    EXPECT_EQ(clears[0].depthValue, RE64::ColorConverter::D16::toF(0xFFFC));
    EXPECT_TRUE(clears[0].clearRects.empty());
    EXPECT_TRUE(sceneCommands<rhi::RecordedClearColor>(commands).empty());
    EXPECT_TRUE(sceneCommands<rhi::RecordedSetPipelineLayout>(commands).empty()) << "no colour target, nothing bound for a clear";
}

// A draw that qualifies for the modern-lighting variant: one cycle, shade in the combiner, depth
// compared, no memory blend, a perspective projection.
RE64::GameCall modernCall(uint32_t lightIndex, uint32_t lightCount) {
    RE64::GameCall call = gameCall(CycleOne, ZCmp | ZUpd, pixels(0, 0, 100, 100), pixels(0, 0, 320, 240), 1);
    call.callDesc.colorCombiner.H = ShadeCombinerH;
    call.shaderDesc.ccH = ShadeCombinerH;
    call.shaderDesc.flags = 0x1234;
    call.modernLightIndex = lightIndex;
    call.modernLightCount = lightCount;
    return call;
}

TEST(FramebufferRendererScene, ModernLightingVariantAndUbershadersOnly) {
    RecordingRaster& raster = RecordingRaster::get();
    raster.cache.waitForAll();
    raster.cache.destroyAll();
    struct Row {
        const char* name;
        bool ubershadersOnly;
        uint8_t modernLit;
        uint8_t veto;
        uint32_t count;
        uint32_t omL;
        uint8_t modernLighting;
        uint32_t pushedIndex, pushedCount;
        bool built; // the cache built the description
    };
    const Row rows[] = {
        {"lit with two lights", false, 1, 0, 2, ZCmp | ZUpd, 1, 7, 2, true},
        {"lit with no light", false, 1, 0, 0, ZCmp | ZUpd, 0, 7, 0, false},
        {"ubershaders only", true, 1, 0, 3, ZCmp | ZUpd, 1, 7, 3, false},
        {"not modern-lit", false, 0, 0, 2, ZCmp | ZUpd, 0, 0, 0, false},
        {"vetoed", false, 1, 1, 2, ZCmp | ZUpd, 0, 0, 0, false},
        {"decal", false, 1, 0, 2, ZCmp | ZModeDecal, 0, 0, 0, false},
        {"no depth", false, 1, 0, 2, 0, 0, 0, 0, false},
        {"blends with memory", false, 1, 0, 2, ZCmp | (1u << 30), 0, 0, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SceneFrame frame;
        Targets targets(frame.raster, 320, 240);
        frame.projection(RE64::Projection::Type::Perspective);
        RE64::GameCall call = modernCall(7, row.count);
        call.callDesc.otherMode.L = row.omL;
        call.shaderDesc.omL = row.omL;
        frame.add(call);
        RE64::FramebufferRenderer::DrawParams params = drawParams(frame.raster, targets, *frame.workload);
        params.modernLit = row.modernLit;
        params.modernLightingVeto = row.veto;
        params.ubershadersOnly = row.ubershadersOnly ? 1 : 0;
        frame.renderer.addFramebuffer(params);
        raster.cache.waitForAll();
        const InstanceCall& instance = frame.renderer.instanceDrawCalls.at(0);
        EXPECT_EQ(instance.draw.description.modernLighting, row.modernLighting);
        EXPECT_EQ(instance.draw.description.flags, 0x1234u);
        EXPECT_EQ(raster.cache.getGPUShader(instance.draw.description) != nullptr, row.built);
        EXPECT_EQ(frame.renderer.modernLightingUsed, row.modernLit != 0);
        if (row.ubershadersOnly) {
            EXPECT_NE(instance.flags & InstanceCall::FlagUbershader, 0);
        }
        EXPECT_EQ(frame.renderer.frameParams().viewUbershaders, 0u) << "the normal picture, untinted";
        const auto commands = frame.submit(targets);
        const auto pushes = sceneCommands<rhi::RecordedPushConstants>(commands);
        ASSERT_EQ(pushes.size(), 1u);
        const RE64::interop::RasterParams pushedParams = pushedRaster(pushes[0]);
        EXPECT_EQ(pushedParams.modernLightIndex, row.pushedIndex);
        EXPECT_EQ(pushedParams.modernLightCount, row.pushedCount);
        EXPECT_EQ(pushedParams.homogeneousPosition, 1u);
        raster.cache.destroyAll();
    }
    EXPECT_EQ(raster.cache.failedCount(), 0u);
}

TEST(FramebufferRendererScene, SpecialisedShadersOnceBuiltReplaceTheUbershader) {
    SceneFrame frame;
    Targets targets(frame.raster, 320, 240);
    frame.projection(RE64::Projection::Type::Perspective);
    RE64::GameCall call = gameCall(CycleOne, ZCmp, pixels(0, 0, 10, 10), pixels(0, 0, 320, 240), 1);
    call.shaderDesc.ccL = 0x5555;
    frame.add(call);
    frame.raster.cache.submit(call.shaderDesc);
    frame.raster.cache.waitForAll();
    frame.renderer.addFramebuffer(drawParams(frame.raster, targets, *frame.workload));
    const InstanceCall& instance = frame.renderer.instanceDrawCalls.at(0);
    EXPECT_EQ(instance.flags & InstanceCall::FlagUbershader, 0);
    EXPECT_EQ(instance.draw.pipeline, frame.raster.cache.getGPUShader(call.shaderDesc)->pipeline.get());
    SceneQueries queries(*frame.raster.device);
    frame.submit(targets, &queries.context);
    EXPECT_EQ(queries.names(), std::vector<std::string>{"Renderer.GPU.Draw.Specialized.IndexedTriangles"});
    EXPECT_EQ(queries.records[0].shaderHash, call.shaderDesc.hash());
    EXPECT_EQ(queries.records[0].descriptionWords[0], 0x5555u);
    EXPECT_EQ(frame.stats.specializedDrawCalls, 1u);
    EXPECT_EQ(frame.stats.specializedVertices, 3u);
    frame.raster.cache.destroyAll();
}

TEST(FramebufferRendererScene, VertexTestsCollectTheirDrawsIndices) {
    SceneFrame frame;
    Targets targets(frame.raster, 320, 240);
    frame.projection(RE64::Projection::Type::Perspective);
    RE64::GameCall begin = gameCall(CycleOne, 0, pixels(0, 0, 1, 1), pixels(0, 0, 320, 240), 0);
    begin.callDesc.testZ = RE64::DrawCall::TestZ::Begin;
    begin.callDesc.testZIndex = 42;
    begin.faceIndicesStart = 60;
    frame.add(begin);
    RE64::GameCall five = gameCall(CycleOne, ZCmp, pixels(0, 0, 50, 50), pixels(0, 0, 320, 240), 5);
    five.faceIndicesStart = 63;
    frame.add(five);
    RE64::GameCall seven = gameCall(CycleOne, ZCmp, pixels(0, 0, 50, 50), pixels(0, 0, 320, 240), 7);
    seven.faceIndicesStart = 78;
    frame.add(seven);
    RE64::GameCall end = gameCall(CycleOne, 0, pixels(0, 0, 1, 1), pixels(0, 0, 320, 240), 0);
    end.callDesc.testZ = RE64::DrawCall::TestZ::End;
    frame.add(end);
    RE64::GameCall after = gameCall(CycleOne, ZCmp, pixels(0, 0, 50, 50), pixels(0, 0, 320, 240), 2);
    after.faceIndicesStart = 99;
    frame.add(after);
    rhi::RenderBufferDesc indexDesc;
    indexDesc.size = 256;
    indexDesc.heapType = rhi::RenderHeapType::DEFAULT;
    indexDesc.flags = RE64::OutputBufferEntries[RE64::OutputBuffers::TestZIndices].bufferFlags | RE64::ComputedBufferFlags;
    RE64::ComputedBuffer& testIndices = frame.workload->outputBuffers[RE64::OutputBuffers::TestZIndices];
    testIndices.buffer = frame.raster.device->createBuffer(indexDesc);
    testIndices.allocatedSize = 256;
    frame.renderer.addFramebuffer(drawParams(frame.raster, targets, *frame.workload));

    const auto& instances = frame.renderer.instanceDrawCalls;
    ASSERT_EQ(instances.size(), 5u);
    EXPECT_EQ(instances[0].type, DrawType::VertexTestZ);
    EXPECT_EQ(instances[0].vertexTest.vertexIndex, 42u);
    EXPECT_EQ(instances[0].vertexTest.srcIndexStart, 63u);
    EXPECT_EQ(instances[0].vertexTest.dstIndexStart, 0u);
    EXPECT_EQ(instances[0].vertexTest.indexCount, 36u);
    EXPECT_EQ(instances[1].firstIndex, 0u);
    EXPECT_EQ(instances[2].firstIndex, 15u);
    EXPECT_NE(instances[1].flags & InstanceCall::FlagInsideVertexTest, 0);
    EXPECT_NE(instances[2].flags & InstanceCall::FlagInsideVertexTest, 0);
    EXPECT_EQ(instances[3].type, DrawType::None);
    EXPECT_EQ(instances[4].firstIndex, 99u);
    EXPECT_EQ(instances[4].flags & InstanceCall::FlagInsideVertexTest, 0);

    SceneQueries queries(*frame.raster.device);
    const auto commands = frame.submit(targets, &queries.context);
    EXPECT_EQ(queries.names(), (std::vector<std::string>{"Renderer.GPU.Draw.VertexTestZ",
                                                         "Renderer.GPU.Draw.Ubershader.IndexedTriangles",
                                                         "Renderer.GPU.Draw.Ubershader.IndexedTriangles",
                                                         "Renderer.GPU.Draw.Ubershader.IndexedTriangles"}));
    EXPECT_EQ(frame.renderer.countPerformanceDrawQueries(0), 4u) << "the closing marker counts nothing";
    const auto dispatches = sceneCommands<rhi::RecordedDispatch>(commands);
    ASSERT_EQ(dispatches.size(), 1u);
    EXPECT_EQ(dispatches[0].threadGroupCountX, 1u);
    const auto pushes = sceneCommands<rhi::RecordedPushConstants>(commands);
    ASSERT_EQ(pushes.size(), 4u);
    EXPECT_EQ(pushes[0].bindPoint, rhi::RecordedBindPoint::Compute);
    EXPECT_EQ(pushes[0].data.size(), sizeof(RE64::RSPVertexTestZConstants));
    const auto indexBinds = sceneCommands<rhi::RecordedSetIndexBuffer>(commands);
    ASSERT_EQ(indexBinds.size(), 2u) << "the test's indices for both draws inside, then the face indices";
    EXPECT_EQ(indexBinds[0].view->buffer.ref, frame.workload->outputBuffers[RE64::OutputBuffers::TestZIndices].buffer.get());
    EXPECT_EQ(indexBinds[1].view->buffer.ref,
              frame.workload->drawBuffers.pairs[RE64::DrawBufferPair::FaceIndices].gpuBuffer.get());
    const auto draws = sceneCommands<rhi::RecordedDrawIndexedInstanced>(commands);
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].startIndexLocation, 0u);
    EXPECT_EQ(draws[0].indexCountPerInstance, 15u);
    EXPECT_EQ(draws[1].startIndexLocation, 15u);
    EXPECT_EQ(draws[1].indexCountPerInstance, 21u);
    EXPECT_EQ(draws[2].startIndexLocation, 99u);
    EXPECT_EQ(frame.stats.vertexTestDispatches, 1u);
    EXPECT_EQ(frame.stats.depthTransitions, 1u) << "the test reads the depth target";
}

// The vertex test looks its vertex up where its draws put it: on a widened picture the 4:3 image
// is narrowed to the target's height scale and moved by the viewport's origin (0 left, 512 centred,
// 1024 right of the 400-pixel target's 80 spare columns), so a native x of -10 lies on the target.
TEST(FramebufferRendererScene, AVertexTestMapsItsVertexAsItsDrawsAreMapped) {
    struct Row {
        const char* name;
        uint32_t targetWidth;
        float scaleX;
        uint16_t origin;
        bool wholeImage; // the draw covers the 4:3 image, else a 50 x 50 corner
        float expectedScale[2];
        float expectedOffset[2];
    };
    constexpr uint16_t NoOrigin = RE64::DrawCall::NoOrigin;
    const Row rows[] = {
        {"4:3 at scale 1", 320, 1.0f, NoOrigin, true, {1.0f, 1.0f}, {0.0f, 0.0f}},
        {"widened, a full-width draw stretches", 400, 1.25f, NoOrigin, true, {1.25f, 1.0f}, {0.0f, 0.0f}},
        {"widened, a narrow draw is centred", 400, 1.25f, NoOrigin, false, {1.0f, 1.0f}, {40.0f, 0.0f}},
        {"widened, anchored left", 400, 1.25f, 0, true, {1.0f, 1.0f}, {0.0f, 0.0f}},
        {"widened, centred", 400, 1.25f, 512, true, {1.0f, 1.0f}, {40.0f, 0.0f}},
        {"widened, anchored right", 400, 1.25f, 1024, false, {1.0f, 1.0f}, {80.0f, 0.0f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SceneFrame frame;
        Targets targets(frame.raster, row.targetWidth, 240);
        frame.workload->drawData.viewportOrigins[0] = row.origin;
        frame.projection(RE64::Projection::Type::Perspective);
        RE64::GameCall begin = gameCall(CycleOne, 0, pixels(0, 0, 1, 1), pixels(0, 0, 320, 240), 0);
        begin.callDesc.testZ = RE64::DrawCall::TestZ::Begin;
        frame.add(begin);
        const RE64::FixedRect drawn = row.wholeImage ? pixels(0, 0, 320, 240) : pixels(0, 0, 50, 50);
        frame.add(gameCall(CycleOne, ZCmp, drawn, pixels(0, 0, 320, 240), 1));
        RE64::FramebufferRenderer::DrawParams params = drawParams(frame.raster, targets, *frame.workload);
        params.targetWidth = row.targetWidth;
        params.resolutionScale = RE64::float2(row.scaleX, 1.0f);
        frame.renderer.addFramebuffer(params);
        const auto& instances = frame.renderer.instanceDrawCalls;
        ASSERT_EQ(instances.size(), 2u);
        ASSERT_EQ(instances[0].type, DrawType::VertexTestZ);
        const RE64::RSPVertexTestZConstants& test = instances[0].vertexTest;
        for (int axis = 0; axis < 2; axis++) {
            EXPECT_NEAR(test.resolutionScale[axis], row.expectedScale[axis], 1e-5f) << "axis " << axis;
            EXPECT_NEAR(test.pixelOffset[axis], row.expectedOffset[axis], 1e-3f) << "axis " << axis;
        }
        // The draw itself lands where the mapping says: native x -10 through its clip transform
        // and the viewport, less the half-pixel offset.
        const InstanceCall& draw = instances[1];
        const float clipX = -10.0f * draw.transformScale.x + draw.transformOffset.x;
        const float drawnX = (clipX + 1.0f) * float(row.targetWidth) / 2.0f - 0.5f;
        EXPECT_NEAR(-10.0f * test.resolutionScale[0] + test.pixelOffset[0], drawnX, 1e-3f);
    }
}

TEST(FramebufferRendererScene, FramebufferParametersAndSamplePositions) {
    SceneFrame frame;
    Targets targets(frame.raster, 640, 480);
    rhi::RenderMultisampling& ms = targets.color->multisampling;
    ms.sampleCount = 4;
    ms.sampleLocationsEnabled = true;
    const int8_t locations[4][2] = {{-8, 4}, {2, -6}, {7, 7}, {-1, 0}};
    for (int s = 0; s < 4; s++) {
        ms.sampleLocations[s] = {locations[s][0], locations[s][1]};
    }
    ms.sampleLocations[4] = {5, 5}; // past the count: not written
    RE64::FramebufferRenderer::DrawParams params = drawParams(frame.raster, targets, *frame.workload);
    params.targetWidth = 680;
    params.targetHeight = 480;
    params.resolutionScale = RE64::float2(2.0f, 2.0f);
    params.horizontalMisalignment = 3.0f;
    frame.renderer.addFramebuffer(params);
    const auto& fb = *frame.renderer.framebuffers[0];
    RE64::FramebufferParams written;
    std::memcpy(&written, fb.paramsBuffer->map(0, nullptr), sizeof(written));
    fb.paramsBuffer->unmap(0, nullptr);
    EXPECT_EQ(written.resolution[0], 340.0f);
    EXPECT_EQ(written.resolution[1], 240.0f);
    EXPECT_EQ(written.resolutionScale[0], 2.0f);
    EXPECT_EQ(written.resolutionScale[1], 2.0f);
    EXPECT_EQ(written.horizontalMisalignment, 3.0f);
    for (int s = 0; s < 8; s++) {
        SCOPED_TRACE(s);
        EXPECT_EQ(written.sampleOffsets[s][0], s < 4 ? locations[s][0] / 16.0f : 0.0f);
        EXPECT_EQ(written.sampleOffsets[s][1], s < 4 ? locations[s][1] / 16.0f : 0.0f);
    }
    EXPECT_EQ(fb.viewport.width, 640.0f);
    EXPECT_EQ(fb.viewport.height, 480.0f);
    EXPECT_EQ(fb.targetWidth, 680u);

    ms.sampleLocationsEnabled = false;
    EXPECT_THROW(
        {
            try {
                frame.renderer.addFramebuffer(params);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "Raster sample positions are unavailable for depth coverage");
                throw;
            }
        },
        std::runtime_error);
    ms.sampleCount = 1;
}

TEST(FramebufferRendererScene, RectangleTexcoordsMustLieInVertexStorage) {
    SceneFrame frame;
    Targets targets(frame.raster, 320, 240);
    frame.workload->drawData.rdpTexcoords.assign(23, 0.0f);
    frame.projection(RE64::Projection::Type::Rectangle);
    frame.add(rectangleCall(CycleOne, 0, pixels(0, 0, 10, 10), pixels(0, 0, 320, 240), 6));
    try {
        frame.renderer.addFramebuffer(drawParams(frame.raster, targets, *frame.workload));
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Rectangle texture coordinates exceed vertex storage");
    }
    frame.workload->drawData.rdpTexcoords.assign(24, 0.0f);
    frame.workload->drawData.rdpTexcoords[12] = 0.25f;
    frame.workload->drawData.rdpTexcoords[18] = 0.75f;
    frame.renderer.resetFramebuffers(frame.raster.worker.get(), false, 1.0f, {}, 0, nullptr);
    frame.renderer.addFramebuffer(drawParams(frame.raster, targets, *frame.workload));
    EXPECT_EQ(frame.renderer.instanceDrawCalls.at(0).rectU[0], 0.25f);
    EXPECT_EQ(frame.renderer.instanceDrawCalls.at(0).rectU[1], 0.75f);
}

TEST(FramebufferRendererScene, ScenesRebindOnlyOnChange) {
    SceneFrame frame;
    Targets targets(frame.raster, 320, 240);
    frame.workload->drawData.rdpTexcoords.assign(200, 0.0f);
    frame.projection(RE64::Projection::Type::Rectangle);
    const RE64::FixedRect a = pixels(0, 0, 320, 240), b = pixels(0, 0, 160, 240);
    frame.add(rectangleCall(CycleOne, 0, pixels(10, 20, 110, 70), a, 0));      // binds scissor and pipeline
    frame.add(rectangleCall(CycleOne, 0, pixels(0, 0, 10, 10), a, 6));        // nothing new
    frame.add(rectangleCall(CycleOne, 0, pixels(0, 0, 10, 10), b, 12));       // scissor
    frame.add(rectangleCall(CycleOne, ZCmp | ZModeDecal, pixels(0, 0, 10, 10), b, 18)); // depth read-only
    frame.add(rectangleCall(CycleOne, ZUpd, pixels(0, 0, 10, 10), b, 24));     // depth written, pipeline
    frame.add(rectangleCall(CycleOne | NoiseDither, 0, pixels(0, 0, 10, 10), b, 30)); // noise: add and sub
    frame.add(rectangleCall(CycleOne, 0, pixels(0, 0, 10, 10), pixels(5, 5, 5, 5), 36)); // empty scissor
    frame.add(rectangleCall(CycleOne, 0, pixels(0, 0, 10, 10), b, 42));       // its own pipeline again
    frame.projection(RE64::Projection::Type::Triangle);
    RE64::GameCall triangle = gameCall(CycleOne, 0, pixels(0, 0, 10, 10), b, 3);
    triangle.rdpVertexStart = 48;
    frame.add(triangle);
    RE64::FramebufferRenderer::DrawParams params = drawParams(frame.raster, targets, *frame.workload);
    params.postBlendNoise = 1;
    frame.renderer.addFramebuffer(params);
    ASSERT_EQ(frame.renderer.instanceDrawCalls.size(), 9u);
    EXPECT_NE(frame.renderer.instanceDrawCalls[5].flags & InstanceCall::FlagPostBlendNoise, 0);
    EXPECT_EQ(frame.renderer.instanceDrawCalls[5].flags & InstanceCall::FlagPostBlendNoiseNegative, 0);

    SceneQueries queries(*frame.raster.device);
    queries.context.skipCount = 1;
    queries.context.workloadIdentity = 9;
    const auto commands = frame.submit(targets, &queries.context);

    const RE64::RasterWorkStats& s = frame.stats;
    EXPECT_EQ(s.rasterScenes, 1u);
    EXPECT_EQ(s.rasterDrawCalls, 8u);
    EXPECT_EQ(s.rasterVertices, 7u * 6u + 9u);
    EXPECT_EQ(s.ubershaderDrawCalls, 8u);
    EXPECT_EQ(s.specializedDrawCalls, 0u);
    EXPECT_EQ(s.rectangleDrawCalls, 7u);
    EXPECT_EQ(s.rawTriangleDrawCalls, 1u);
    EXPECT_EQ(s.indexedDrawCalls, 0u);
    EXPECT_EQ(s.scissorBinds, 2u);
    EXPECT_EQ(s.rasterPipelineBinds, 3u) << "the first, the depth-written draw's, the noisy draw's (the first's again)";
    EXPECT_EQ(s.depthTransitions, 2u);
    EXPECT_EQ(s.ditherExtraDrawCalls, 2u);
    EXPECT_EQ(s.ditherExtraVertices, 12u);

    const auto vertexBinds = sceneCommands<rhi::RecordedSetVertexBuffers>(commands);
    EXPECT_EQ(vertexBinds.size(), 2u) << "rectangles share the raw buffers; the triangles bind them again";
    const auto sets = sceneCommands<rhi::RecordedSetDescriptorSet>(commands);
    const auto& fb = *frame.renderer.framebuffers[0];
    std::vector<const rhi::RenderDescriptorSet*> set3;
    for (const auto& set : sets) {
        if (set.setIndex == 3) {
            set3.push_back(set.descriptorSet);
        }
    }
    EXPECT_EQ(set3, (std::vector<const rhi::RenderDescriptorSet*>{fb.setB->descriptorSet.get(),
                                                                   fb.setA->descriptorSet.get(),
                                                                   fb.setB->descriptorSet.get()}));

    // The first rectangle: 100 x 50 pixels at (10, 20) of a 320 x 240 viewport.
    const auto pushes = sceneCommands<rhi::RecordedPushConstants>(commands);
    ASSERT_EQ(pushes.size(), 8u);
    const RE64::interop::RasterParams first = pushedRaster(pushes[0]);
    EXPECT_FLOAT_EQ(first.screenScale[0], 100.0f / 320.0f);
    EXPECT_FLOAT_EQ(first.screenScale[1], 50.0f / 240.0f);
    EXPECT_FLOAT_EQ(first.screenOffset[0], (60.0f - 160.0f) / 160.0f + 1.0f / 320.0f);
    EXPECT_FLOAT_EQ(first.screenOffset[1], (120.0f - 45.0f) / 120.0f - 1.0f / 240.0f);
    EXPECT_EQ(first.homogeneousPosition, 0u);
    EXPECT_EQ(first.renderIndex, 0u);
    EXPECT_EQ(pushedRaster(pushes[7]).renderIndex, 8u);

    // Query names: the first operation skipped, then every recorded draw and noise pass.
    const std::vector<std::string> names = queries.names();
    for (uint32_t i = 0; i < names.size(); i++) {
        EXPECT_EQ(queries.records[i].queryIndex, 2 * i);
        EXPECT_EQ(queries.records[i].workloadIdentity, 9u);
    }
    EXPECT_EQ(queries.records[0].instanceIndex, 1u);
    EXPECT_EQ(queries.records[0].scissor[2], 320);
    EXPECT_EQ(names, (std::vector<std::string>{"Renderer.GPU.Draw.Rectangle", "Renderer.GPU.Draw.Rectangle",
                                               "Renderer.GPU.Draw.Rectangle", "Renderer.GPU.Draw.Rectangle",
                                               "Renderer.GPU.Draw.Rectangle", "Renderer.GPU.Draw.Dither",
                                               "Renderer.GPU.Draw.Dither", "Renderer.GPU.Draw.Rectangle",
                                               "Renderer.GPU.Draw.RawTriangles"}));
    EXPECT_EQ(sceneCommands<rhi::RecordedWriteTimestamp>(commands).size(), 2 * names.size());
    EXPECT_EQ(frame.renderer.countPerformanceDrawQueries(0), names.size() + 1);
}

TEST(FramebufferRendererScene, TheNegativeNoisePassIsOneDraw) {
    SceneFrame frame;
    Targets targets(frame.raster, 320, 240);
    frame.workload->drawData.rdpTexcoords.assign(24, 0.0f);
    frame.projection(RE64::Projection::Type::Rectangle);
    frame.add(rectangleCall(CycleOne | NoiseDither, 0, pixels(0, 0, 10, 10), pixels(0, 0, 320, 240), 0));
    frame.add(rectangleCall(CycleOne | NoiseDither, ZCmp, pixels(0, 0, 10, 10), pixels(0, 0, 320, 240), 6));
    RE64::FramebufferRenderer::DrawParams params = drawParams(frame.raster, targets, *frame.workload);
    params.postBlendNoise = 1;
    params.postBlendNoiseNegative = 1;
    frame.renderer.addFramebuffer(params);
    EXPECT_EQ(frame.renderer.countPerformanceDrawQueries(0), 3u) << "two for the noisy draw, one for the depth-tested";
    const auto commands = frame.submit(targets);
    const auto pipelines = sceneCommands<rhi::RecordedSetPipeline>(commands);
    const RE64::RasterShaderUber& uber = *frame.raster.cache.getGPUShaderUber();
    ASSERT_EQ(pipelines.size(), 4u);
    EXPECT_EQ(pipelines[1].pipeline, uber.postBlendDitherNoiseSubNegativePipeline.get());
    EXPECT_EQ(pipelines[2].pipeline, pipelines[0].pipeline) << "the main pipeline is bound again after the pass";
    EXPECT_EQ(frame.stats.ditherExtraDrawCalls, 1u);
}

} // namespace

namespace {

// Installs the recorder for a scope and uninstalls it however the scope ends. The recorder itself
// must outlive the frame: a thread of the frame that starts late (the buffer uploader names itself
// through the profiler) may still reach it after the installation ends.
struct InstalledRecorder {
    explicit InstalledRecorder(RecorderDouble& recorder) { RE64::PerformanceProfiler::installRecorder(&recorder); }
    ~InstalledRecorder() { RE64::PerformanceProfiler::installRecorder(nullptr); }
    InstalledRecorder(const InstalledRecorder&) = delete;
    InstalledRecorder& operator=(const InstalledRecorder&) = delete;
};

TEST(FramebufferRendererScene, GpuInstrumentationKeepsAProfileOfEachDraw) {
    RecorderDouble recorder{1, true};
    recorder.setGpuInstrumentation(true, 0);
    SceneFrame frame;
    Targets targets(frame.raster, 320, 240);
    RE64::DrawData& data = frame.workload->drawData;
    // Tiles 0..3: an unused one, then three in use; the draw's run starts at 0 and reaches past the list.
    data.callTiles.assign(4, RE64::DrawCallTile{});
    data.gpuTiles.assign(3, RE64::interop::GPUTile{});
    for (uint32_t t = 1; t < 4; t++) {
        data.callTiles[t].valid = true;
        data.callTiles[t].textureHash = 100 + t;
        data.callTiles[t].width = uint16_t(8 * t);
        data.callTiles[t].height = uint16_t(4 * t);
    }
    data.gpuTiles[1].flags = 0x22;
    data.gpuTiles[1].textureDimensions = RE64::float3(-3.0f, 64.5f, 1.0f);
    data.gpuTiles[2].flags = 0x8;
    data.gpuTiles[2].textureDimensions = RE64::float3(5e9f, 16.0f, 1.0f);
    frame.projection(RE64::Projection::Type::Perspective);
    RE64::GameCall call = gameCall(CycleOne, ZCmp, pixels(0, 0, 10, 10), pixels(0, 0, 320, 240), 1);
    call.callDesc.uid = 0xBEEF;
    call.callDesc.tileIndex = 0;
    call.callDesc.tileCount = 9;
    frame.add(call);

    {
        InstalledRecorder installed(recorder);
        frame.renderer.addFramebuffer(drawParams(frame.raster, targets, *frame.workload));
    }
    const RE64::PerformanceDrawProfile& profile = frame.renderer.instanceDrawCalls.at(0).profile;
    EXPECT_EQ(profile.ownerIdentity, 0xBEEFu);
    ASSERT_EQ(profile.textureCount, 2u) << "two tiles in use at most";
    EXPECT_EQ(profile.textures[0].hash, 101u);
    EXPECT_EQ(profile.textures[0].gpuTileFlags, 0x22u);
    EXPECT_EQ(profile.textures[0].sampledWidth, 8u);
    EXPECT_EQ(profile.textures[0].sampledHeight, 4u);
    EXPECT_EQ(profile.textures[0].resolvedWidth, 0u) << "negative becomes 0";
    EXPECT_EQ(profile.textures[0].resolvedHeight, 64u);
    EXPECT_EQ(profile.textures[1].hash, 102u);
    EXPECT_EQ(profile.textures[1].resolvedWidth, 0xFFFFFFFFu) << "too large becomes the largest";

    // Without instrumentation nothing is kept.
    frame.renderer.resetFramebuffers(frame.raster.worker.get(), false, 1.0f, {}, 0, nullptr);
    frame.renderer.addFramebuffer(drawParams(frame.raster, targets, *frame.workload));
    EXPECT_EQ(frame.renderer.instanceDrawCalls.at(0).profile.textureCount, 0u);
    EXPECT_EQ(frame.renderer.instanceDrawCalls.at(0).profile.ownerIdentity, 0u);
}

} // namespace
