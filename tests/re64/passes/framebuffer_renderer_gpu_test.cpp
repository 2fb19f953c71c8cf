// The framebuffer renderer on the machine's software rasteriser with validation on: one scene of a
// fill clear, indexed triangles, a textured rectangle and two vertex tests, drawn through
// addFramebuffer, createGPUTiles and submitRasterScene, compared pixel by pixel with a table worked
// by hand. Also the texture table's capacity as this device has it.
#include "framebuffer_renderer_gpu_support.hpp"
#include "gpu_resources.hpp"

#include "re64/passes/framebuffer_renderer.hpp"
#include "re64/passes/raster_shader_cache.hpp"
#include "re64/passes/render_framebuffer_manager.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/frame/workload.hpp"
#include "test_support/images.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace fb_renderer_gpu;
using re64_test::GpuContext;
using re64_test::uploadBuffer;

constexpr uint32_t SceneSize = 16;

template <typename T>
std::unique_ptr<rhi::RenderBuffer> hostBuffer(rhi::RenderDevice& device, const std::vector<T>& values,
                                              rhi::RenderBufferFlags flags) {
    return uploadBuffer(device, values.data(), values.size() * sizeof(T), flags);
}

RE64::GameCall sceneCall(uint32_t callIndex, uint32_t omH, uint32_t combineInput, const RE64::FixedRect& rect,
                         uint32_t triangles) {
    RE64::GameCall call;
    call.callDesc.callIndex = callIndex;
    call.callDesc.otherMode.H = omH;
    call.callDesc.rect = rect;
    call.callDesc.scissorRect = px(0, 0, SceneSize, SceneSize);
    call.callDesc.triangleCount = triangles;
    combineD(combineInput, combineInput, call.callDesc.colorCombiner.L, call.callDesc.colorCombiner.H);
    call.shaderDesc.ccL = call.callDesc.colorCombiner.L;
    call.shaderDesc.ccH = call.callDesc.colorCombiner.H;
    call.shaderDesc.omH = omH;
    return call;
}

using Pixel = std::array<uint8_t, 4>;
const Pixel Background{0, 0, 255, 255};
const Pixel FillGreen{0, 255, 0, 255};
const Pixel Red{255, 0, 0, 255};
const Pixel Yellow{255, 255, 0, 255};
const Pixel Magenta{255, 0, 255, 255};

TEST_F(FramebufferRendererOnGpu, TextureTableCapacityIsTheLibrarys) {
    GpuContext* gpu = GpuContext::get();
    ASSERT_NE(gpu, nullptr);
    RE64::FramebufferRenderer renderer(nullptr, gpu->library.get());
    const uint32_t capacity = gpu->library->textureTableCapacity;
    ASSERT_GT(capacity, 0u);
    EXPECT_EQ(renderer.textureDescriptorCapacity(), capacity);
    if (!gpu->device->getCapabilities().descriptorIndexing) {
        EXPECT_LT(capacity, RE64::TextureTableMaxCapacity) << "without descriptor indexing the limits bound the table";
    }
    for (uint32_t i = 0; i < capacity; i++) {
        ASSERT_EQ(renderer.getDestinationIndex(), i);
    }
    try {
        renderer.getDestinationIndex();
        ADD_FAILURE() << "descriptor " << capacity + 1 << " was handed out";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "RE64 submission exceeds texture descriptor capacity: " + std::to_string(capacity));
    }
}

TEST_F(FramebufferRendererOnGpu, ASceneDrawsTheWorkedTable) {
    SceneGpu& scene = sceneGpu();
    ASSERT_NE(scene.gpu, nullptr);
    rhi::RenderDevice& device = *scene.gpu->device;
    RE64::RenderWorker& worker = *scene.worker;

    // Targets: 16 x 16 native pixels at scale 1.
    RE64::RenderTarget color(0x100000, RE64::Framebuffer::Type::Color, {}, false);
    color.setupColor(&worker, SceneSize, SceneSize);
    RE64::RenderTarget depth(0x200000, RE64::Framebuffer::Type::Depth, {}, false);
    depth.setupDepth(&worker, SceneSize, SceneSize);
    RE64::RenderFramebufferStorage storage;
    storage.setup(&device, {}, &color, &depth);

    // The workload. Transform 0's viewport covers the image: scale and translation 8.
    auto workload = std::make_unique<RE64::Workload>();
    workload->fbPairCount = 1;
    RE64::FramebufferPair& pair = workload->fbPairs[0];
    pair.colorSiz = 2;
    pair.colorWidth = SceneSize;
    pair.drawColorRect = px(0, 0, SceneSize, SceneSize);
    RE64::DrawData& data = workload->drawData;
    data.viewports.assign(1, {RE64::float3(8.0f, 8.0f, 0.5f), RE64::float3(8.0f, 8.0f, 0.5f)});
    data.clipRatios.assign(1, {1, 1, -1, -1});
    data.viewportOrigins.assign(1, RE64::DrawCall::NoOrigin);

    // Screen positions of the RSP pass (native pixels x w, w = 1) and their colours: a red quad
    // from (8, 2) to (12, 6); vertex 4, the first test's vertex, behind the background depth 0.5;
    // a yellow quad (5..8) the hidden test holds; vertex 9, the second test's, in front; a magenta
    // quad (10..13) that test lets through.
    struct Vertex {
        float x, y, z;
        Pixel color;
    };
    const Vertex vertices[] = {
        {8, 2, 0.25f, Red},     {12, 2, 0.25f, Red},    {8, 6, 0.25f, Red},     {12, 6, 0.25f, Red},
        {1, 1, 0.9f, Red},      {10, 9, 0.25f, Yellow}, {14, 9, 0.25f, Yellow}, {10, 13, 0.25f, Yellow},
        {14, 13, 0.25f, Yellow}, {1, 1, 0.1f, Red},     {0, 13, 0.25f, Magenta}, {2, 13, 0.25f, Magenta},
        {0, 15, 0.25f, Magenta}, {2, 15, 0.25f, Magenta},
    };
    std::vector<float> screen, texcoords, colors;
    for (const Vertex& v : vertices) {
        screen.insert(screen.end(), {v.x, v.y, v.z, 1.0f});
        texcoords.insert(texcoords.end(), {0.0f, 0.0f});
        colors.insert(colors.end(), {v.color[0] / 255.0f, v.color[1] / 255.0f, v.color[2] / 255.0f, 1.0f});
    }
    data.worldIndices.assign(std::size(vertices), 0); // the vertex count
    // Faces: the red quad 0..5, the first test's own triangle 6..8, the yellow quad 9..14, the
    // second test's triangle 15..17, the magenta quad 18..23.
    data.faceIndices = {0, 1, 2, 1, 3, 2, 4, 4, 4, 5, 6, 7, 6, 8, 7, 9, 9, 9, 10, 11, 12, 11, 13, 12};

    addTexturedRectangle(data, 0x77);

    // Projections: a fill clipped by its scissor, the red quad, the rectangle, then the two tests.
    pair.changeProjection(0, RE64::Projection::Type::Rectangle);
    RE64::GameCall fill = sceneCall(0, CycleFill, InputShade, px(0, 0, SceneSize, SceneSize), 2);
    fill.callDesc.scissorRect = px(2, 2, 14, 14);
    fill.callDesc.fillColor = 0x07C1; // green, alpha 1
    pair.addGameCall(fill);
    pair.changeProjection(0, RE64::Projection::Type::Perspective);
    RE64::GameCall quad = sceneCall(1, CycleOne, InputShade, px(8, 2, 12, 6), 2);
    pair.addGameCall(quad);
    pair.changeProjection(0, RE64::Projection::Type::Rectangle);
    RE64::GameCall rectangle = sceneCall(2, CycleOne, InputTexel0, px(3, 8, 7, 12), 2);
    rectangle.callDesc.tileIndex = 0;
    rectangle.callDesc.tileCount = 1;
    rectangle.rdpVertexStart = 0;
    pair.addGameCall(rectangle);
    pair.changeProjection(0, RE64::Projection::Type::Perspective);
    const std::array<uint32_t, 2> testVertex = {4, 9};
    const std::array<uint32_t, 2> testFaces = {6, 15};
    for (uint32_t t = 0; t < 2; t++) {
        RE64::GameCall begin = sceneCall(3 + 3 * t, CycleOne, InputShade, px(1, 1, 2, 2), 1);
        begin.callDesc.testZ = RE64::DrawCall::TestZ::Begin;
        begin.callDesc.testZIndex = testVertex[t];
        begin.faceIndicesStart = testFaces[t];
        pair.addGameCall(begin);
        RE64::GameCall inside = sceneCall(4 + 3 * t, CycleOne, InputShade, t == 0 ? px(10, 9, 14, 13) : px(0, 13, 2, 15), 2);
        inside.faceIndicesStart = testFaces[t] + 3;
        pair.addGameCall(inside);
        RE64::GameCall end = sceneCall(5 + 3 * t, CycleOne, InputShade, px(1, 1, 2, 2), 0);
        end.callDesc.testZ = RE64::DrawCall::TestZ::End;
        pair.addGameCall(end);
    }

    // The workload's GPU buffers, as the uploads and the RSP pass would leave them.
    const auto vertexFlags = rhi::RenderBufferFlag::VERTEX | rhi::RenderBufferFlag::STORAGE;
    RE64::OutputBuffers& out = workload->outputBuffers;
    out[RE64::OutputBuffers::ScreenPositions].buffer = hostBuffer(device, screen, vertexFlags);
    out[RE64::OutputBuffers::Texcoords].buffer = hostBuffer(device, texcoords, vertexFlags);
    out[RE64::OutputBuffers::Colors].buffer = hostBuffer(device, colors, vertexFlags);
    const size_t testIndexBytes = 12 * 4;
    out[RE64::OutputBuffers::TestZIndices].buffer = device.createBuffer(
        {testIndexBytes, rhi::RenderHeapType::DEFAULT, rhi::RenderBufferFlag::INDEX | RE64::ComputedBufferFlags, false});
    out[RE64::OutputBuffers::TestZIndices].allocatedSize = testIndexBytes;
    RE64::DrawBuffers& draw = workload->drawBuffers;
    namespace Pair = RE64::DrawBufferPair;
    draw.pairs[Pair::FaceIndices].gpuBuffer =
        hostBuffer(device, data.faceIndices, rhi::RenderBufferFlag::INDEX | rhi::RenderBufferFlag::STORAGE);
    draw.pairs[Pair::RasterPositions].gpuBuffer = hostBuffer(device, data.rdpPositions, rhi::RenderBufferFlag::VERTEX);
    draw.pairs[Pair::RasterTexcoords].gpuBuffer = hostBuffer(device, data.rdpTexcoords, rhi::RenderBufferFlag::VERTEX);
    draw.pairs[Pair::RasterColors].gpuBuffer = hostBuffer(device, data.rdpColors, rhi::RenderBufferFlag::VERTEX);

    // The texture cache and the frame.
    re64_test::TextureCacheMapDouble textures;
    addTexelTexture(*scene.gpu, textures, 0x77);

    RE64::FramebufferRenderer renderer(&worker, scene.library.get());
    RE64::RasterWorkStats stats;
    renderer.resetFramebuffers(&worker, false, 1.0f, {}, 0, &stats);
    renderer.updateTextureCache(textures);
    RE64::FramebufferRenderer::DrawParams params;
    params.worker = &worker;
    params.fbStorage = &storage;
    params.workload = workload.get();
    params.fbWidth = params.fbHeight = params.targetWidth = params.targetHeight = SceneSize;
    params.rasterShaderCache = scene.cache.get();
    renderer.addFramebuffer(params);
    RE64::FramebufferManager fbManager;
    renderer.createGPUTiles(data.callTiles.data(), 1, data.gpuTiles.data(), fbManager, textures, 1, nullptr);
    ASSERT_EQ(renderer.instanceDrawCalls.size(), 9u);
    ASSERT_EQ(renderer.pendingBindings.size(), 1u);

    // What the frame's recording sets up: the per-draw buffers in the common set, the texture
    // table, the vertex test's set, and the dummies in their sampling layouts.
    std::vector<RE64::interop::RDPParams> rdpParams(9);
    std::vector<RE64::interop::RenderParams> renderParams(9);
    for (uint32_t p = 0; p < pair.projectionCount; p++) {
        for (uint32_t g = 0; g < pair.projections[p].gameCallCount; g++) {
            const RE64::GameCall& call = pair.projections[p].gameCalls[g];
            RE64::interop::RenderParams& rp = renderParams.at(call.callDesc.callIndex);
            rp.ccL = call.shaderDesc.ccL;
            rp.ccH = call.shaderDesc.ccH;
            rp.omL = call.shaderDesc.omL;
            rp.omH = call.shaderDesc.omH;
        }
    }
    // Frame 0, no ubershader tint, noise strength 1.0, scale 1. Nothing was submitted to the cache,
    // so every draw takes the ubershader.
    const RE64::interop::FrameParams frameParams;
    const auto storageFlag = rhi::RenderBufferFlag::STORAGE;
    auto frameBuffer = uploadBuffer(device, &frameParams, sizeof(frameParams), rhi::RenderBufferFlag::CONSTANT);
    auto indicesBuffer = hostBuffer(device, renderer.renderIndices, storageFlag);
    auto rdpBuffer = hostBuffer(device, rdpParams, storageFlag);
    auto paramsBuffer = hostBuffer(device, renderParams, storageFlag);
    auto rdpTilesBuffer = hostBuffer(device, data.rdpTiles, storageFlag);
    auto gpuTilesBuffer = hostBuffer(device, data.gpuTiles, storageFlag);
    std::vector<float> light(12, 0.0f);
    auto lightBuffer = hostBuffer(device, light, storageFlag);
    RE64::FramebufferRenderer::FrameSlot& sets = renderer.frameSlotSets(0);
    RE64::FramebufferRendererDescriptorCommonSet& common = *sets.commonSet;
    const rhi::RenderBufferStructuredView indicesView{20, 0}, rdpView{128, 0}, paramsView{24, 0}, rdpTileView{64, 0},
        gpuTileView{56, 0}, lightView{48, 0};
    common.setBuffer(common.frParams, frameBuffer.get(), sizeof(frameParams));
    common.setBuffer(common.instanceRenderIndices, indicesBuffer.get(), 0, &indicesView);
    common.setBuffer(common.instanceRDPParams, rdpBuffer.get(), 0, &rdpView);
    common.setBuffer(common.dynamicRenderParams, paramsBuffer.get(), 0, &paramsView);
    common.setBuffer(common.rdpTiles, rdpTilesBuffer.get(), 0, &rdpTileView);
    common.setBuffer(common.gpuTiles, gpuTilesBuffer.get(), 0, &gpuTileView);
    common.setBuffer(common.modernWorldPositions, indicesBuffer.get());
    common.setBuffer(common.modernWorldNormals, indicesBuffer.get());
    common.setBuffer(common.structuredBuffers[1], lightBuffer.get(), 0, &lightView);

    RE64::TextureTableDummies dummies(device);
    const uint32_t capacity = scene.library->textureTableCapacity;
    sets.textureTables = std::make_unique<RE64::TextureTablePair>(device, capacity, 1, dummies);
    const RE64::CachedTextureBinding& binding = renderer.pendingBindings[0];
    sets.textureTables->setTexture(binding.descriptorIndex, RE64::TextureTableKind::Color,
                                   textures.texture(binding.textureSlot)->texture.get(), nullptr, dummies);

    const rhi::RenderBufferStructuredView positionView{16, 0}, faceView{4, 0};
    sets.vertexTestSet = std::make_unique<RE64::RSPVertexTestZDescriptorSet>(device);
    RE64::RSPVertexTestZDescriptorSet& testSet = *sets.vertexTestSet;
    testSet.setBuffer(testSet.screenPos, out[RE64::OutputBuffers::ScreenPositions].buffer.get(), 0, &positionView);
    testSet.setBuffer(testSet.srcFaceIndices, draw.pairs[Pair::FaceIndices].gpuBuffer.get(), 0, &faceView);
    testSet.setBuffer(testSet.dstFaceIndices, out[RE64::OutputBuffers::TestZIndices].buffer.get(), 0, &faceView);

    rhi::RenderCommandList& list = *worker.commandList;
    list.begin();
    dummies.recordInitialisation(list);
    const rhi::RenderTextureBarrier setup[] = {
        {renderer.dummyColorTexture.get(), rhi::RenderTextureLayout::SHADER_READ},
        {renderer.dummyDepthTexture.get(), rhi::RenderTextureLayout::DEPTH_READ},
        {color.texture.get(), rhi::RenderTextureLayout::COLOR_WRITE},
        {depth.texture.get(), rhi::RenderTextureLayout::DEPTH_WRITE}};
    list.barriers(rhi::RenderBarrierStage::GRAPHICS | rhi::RenderBarrierStage::COMPUTE, nullptr, 0, setup, 4);
    list.setFramebuffer(storage.framebuffer.get());
    list.clearColor(0, {0.0f, 0.0f, 1.0f, 1.0f});
    list.clearDepthStencil(true, false, 0.5f, 0);
    bool depthRead = false;
    const RE64::FramebufferRenderer::Framebuffer& fb = *renderer.framebuffers[0];
    for (const auto& [sceneIndex, unused] : fb.sceneIndices) {
        renderer.submitRasterScene(&worker, fb, &storage, fb.scenes[sceneIndex], depthRead, nullptr);
    }
    if (depthRead) {
        const rhi::RenderTextureBarrier back{depth.texture.get(), rhi::RenderTextureLayout::DEPTH_WRITE};
        list.barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &back, 1);
    }
    list.end();
    worker.execute();
    worker.wait();
    EXPECT_EQ(stats.vertexTestDispatches, 2u);
    EXPECT_EQ(stats.fillRectClears, 1u);
    EXPECT_EQ(stats.indexedDrawCalls, 3u);
    EXPECT_EQ(stats.rectangleDrawCalls, 1u);

    // The table. Native pixels land half a pixel right and down, so an edge at pixel n leaves the
    // pixel whose centre it passes through to the draw on its right and below (the rasteriser's
    // top-left rule): a quad from (8, 2) to (12, 6) covers pixels 8..11 x 2..5.
    dwg::test::Image expected(SceneSize, SceneSize);
    for (uint32_t y = 0; y < SceneSize; y++) {
        for (uint32_t x = 0; x < SceneSize; x++) {
            Pixel p = Background;
            if (x >= 2 && x < 14 && y >= 2 && y < 14) {
                p = FillGreen; // the fill, inside its scissor
            }
            if (x >= 8 && x < 12 && y >= 2 && y < 6) {
                p = Red;
            }
            if (x >= 3 && x < 7 && y >= 8 && y < 12) {
                p = texel(x - 3, y - 8); // one texel per pixel from the upper-left corner
            }
            if (x < 2 && y >= 13 && y < 15) {
                p = Magenta; // the visible test's quad; the hidden test's yellow quad is absent
            }
            expected.set(x, y, p[0], p[1], p[2], p[3]);
        }
    }
    const dwg::test::Image actual = dwg::test::read_back_image(device, *scene.gpu->queue, *color.texture,
                                                               rhi::RenderFormat::R8G8B8A8_UNORM, SceneSize, SceneSize);
    EXPECT_TRUE(dwg::test::images_match(actual, expected, 0, "framebuffer_renderer_scene"));
}

} // namespace
