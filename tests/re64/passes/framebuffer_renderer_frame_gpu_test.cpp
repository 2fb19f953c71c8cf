// The first rendered workload on the machine's software rasteriser with validation on: a hand-built
// workload whose pair holds a fill-rectangle clear, flat-shaded triangles that the RSP pass places
// and a textured rectangle goes through the frame in order (reset, add, texture cache, GPU tiles,
// end, setup, record, execute) and the read-back is compared with a table worked by hand. Also the
// texture tables as a device without descriptor indexing gets them.
#include "framebuffer_renderer_gpu_support.hpp"

#include "re64/frame/buffer_uploader.hpp"
#include "re64/common/color_converter.hpp"
#include "re64/passes/framebuffer_renderer.hpp"
#include "re64/passes/raster_shader_cache.hpp"
#include "re64/passes/render_framebuffer_manager.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/passes/rsp_processor.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/frame/workload.hpp"
#include "test_support/images.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

// Named, so that the unity build keeps these helpers apart from the scene test's.
namespace first_workload {
namespace {

using namespace fb_renderer_gpu;
namespace Pair = RE64::DrawBufferPair;

constexpr uint32_t Size = 16;
constexpr float Half = Size / 2.0f;

const Pixel Background{0, 0, 255, 255};
const Pixel Red{255, 0, 0, 255};
const Pixel Yellow{255, 255, 0, 255};

// 5-bit red 20, green 10, blue 31, coverage 1.
constexpr uint16_t FillColor = (20u << 11) | (10u << 6) | (31u << 1) | 1u;

// A flat-shaded triangle in native pixels.
struct Triangle {
    std::array<std::array<float, 2>, 3> corners;
    Pixel color;

    // Twice the signed area of (a, b, p).
    static float edge(const std::array<float, 2>& a, const std::array<float, 2>& b, float x, float y) {
        return (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
    }
    // 1 inside, 0 on an edge, -1 outside, for native point (x, y).
    int classify(float x, float y) const {
        const float e[3] = {edge(corners[0], corners[1], x, y), edge(corners[1], corners[2], x, y),
                            edge(corners[2], corners[0], x, y)};
        const bool allPositive = e[0] > 0 && e[1] > 0 && e[2] > 0;
        const bool allNegative = e[0] < 0 && e[1] < 0 && e[2] < 0;
        if (allPositive || allNegative) {
            return 1;
        }
        const bool noneOutsidePositive = e[0] >= 0 && e[1] >= 0 && e[2] >= 0;
        const bool noneOutsideNegative = e[0] <= 0 && e[1] <= 0 && e[2] <= 0;
        return noneOutsidePositive || noneOutsideNegative ? 0 : -1;
    }
};

const Triangle Triangles[] = {
    {{{{8, 1}, {15, 1}, {15, 8}}}, Red},
    {{{{9, 9}, {9, 15}, {15, 15}}}, Yellow},
};

RE64::GameCall call(uint32_t callIndex, uint32_t omH, uint32_t input, const RE64::FixedRect& rect,
                    uint32_t triangles, RE64::DrawData& data) {
    RE64::GameCall call;
    call.callDesc.callIndex = callIndex;
    call.callDesc.otherMode.H = omH;
    call.callDesc.rect = rect;
    call.callDesc.scissorRect = px(0, 0, Size, Size);
    call.callDesc.triangleCount = triangles;
    combineD(input, input, call.callDesc.colorCombiner.L, call.callDesc.colorCombiner.H);
    call.shaderDesc.ccL = call.callDesc.colorCombiner.L;
    call.shaderDesc.ccH = call.callDesc.colorCombiner.H;
    call.shaderDesc.omH = omH;
    // What the draw's shaders read of it by its index.
    RE64::interop::RenderParams& params = data.renderParams.at(callIndex);
    params.ccL = call.shaderDesc.ccL;
    params.ccH = call.shaderDesc.ccH;
    params.omH = omH;
    return call;
}

// The workload: vertices for the RSP pass, the rectangle's RDP vertices, one tile, and the pair.
void buildWorkload(RE64::Workload& workload) {
    workload.begin(1);
    workload.fbPairCount = 1;
    RE64::DrawData& d = workload.drawData;
    // Transform 0: identity matrices (uploaded below) and a viewport over the image, so that model
    // (x, y) lands on native pixel (8x + 8, 8 - 8y).
    d.viewports.assign(1, {RE64::float3(Half, Half, 0.5f), RE64::float3(Half, Half, 0.5f)});
    d.clipRatios.assign(1, {1, 1, -1, -1});
    d.viewportOrigins.assign(1, RE64::DrawCall::NoOrigin);
    d.rspFogs.assign(1, {});
    d.rspLights.assign(1, {});
    d.rspLookAts.assign(1, {});
    for (const Triangle& triangle : Triangles) {
        for (const auto& corner : triangle.corners) {
            d.faceIndices.push_back(uint32_t(d.worldIndices.size()));
            d.positions.insert(d.positions.end(), {(corner[0] - Half) / Half, (Half - corner[1]) / Half, 0.0f});
            d.velocities.insert(d.velocities.end(), {0.0f, 0.0f, 0.0f});
            d.texcoords.insert(d.texcoords.end(), {0.0f, 0.0f});
            d.texcoordVelocities.insert(d.texcoordVelocities.end(), {0.0f, 0.0f});
            // Unlit and unfogged: the shade is the vertex colour.
            d.colors.insert(d.colors.end(), triangle.color.begin(), triangle.color.end());
            d.viewProjIndices.push_back(0);
            d.worldIndices.push_back(0);
            d.fogIndices.push_back(0);
            d.lightIndices.push_back(0);
            d.lightCounts.push_back(0);
            d.lookAtIndices.push_back(0);
        }
    }
    // The textured rectangle and its tile.
    addTexturedRectangle(d, 0x77);
    d.rdpParams.assign(3, {});
    d.renderParams.assign(3, {});

    RE64::FramebufferPair& pair = workload.fbPairs[0];
    pair.colorSiz = 2;
    pair.colorWidth = Size;
    pair.drawColorRect = px(0, 0, Size, Size);
    pair.changeProjection(0, RE64::Projection::Type::Rectangle);
    RE64::GameCall fill = call(0, CycleFill, InputShade, px(0, 0, Size, Size), 2, d);
    fill.callDesc.scissorRect = px(2, 2, 14, 14);
    fill.callDesc.fillColor = FillColor;
    pair.addGameCall(fill);
    pair.changeProjection(0, RE64::Projection::Type::Perspective);
    RE64::GameCall triangles = call(1, CycleOne, InputShade, px(8, 1, Size, Size), 2, d);
    triangles.faceIndicesStart = 0;
    pair.addGameCall(triangles);
    pair.changeProjection(0, RE64::Projection::Type::Rectangle);
    RE64::GameCall rectangle = call(2, CycleOne, InputTexel0, px(3, 8, 7, 12), 2, d);
    rectangle.callDesc.tileIndex = 0;
    rectangle.callDesc.tileCount = 1;
    rectangle.rdpVertexStart = 0;
    pair.addGameCall(rectangle);
}

// The table: each rule by hand, in draw order.
dwg::test::Image expectedImage(const dwg::test::Image& actual) {
    const RE64::float4 fill = RE64::ColorConverter::RGBA16::toRGBAF(FillColor);
    const auto byte = [](float value) { return uint8_t(std::lround(value * 255.0f)); };
    const Pixel fillPixel{byte(fill.x), byte(fill.y), byte(fill.z), byte(fill.w)};
    dwg::test::Image expected(Size, Size);
    for (uint32_t y = 0; y < Size; y++) {
        for (uint32_t x = 0; x < Size; x++) {
            Pixel p = Background; // the caller's own clear
            if (x >= 2 && x < 14 && y >= 2 && y < 14) {
                p = fillPixel; // the fill, inside its scissor
            }
            // The renderer moves native geometry half a pixel right and down, so pixel (x, y)
            // takes native point (x, y). A pixel whose point lies on an edge is left out.
            bool onEdge = false;
            for (const Triangle& triangle : Triangles) {
                const int side = triangle.classify(float(x), float(y));
                onEdge = onEdge || side == 0;
                if (side > 0) {
                    p = triangle.color;
                }
            }
            if (x >= 3 && x < 7 && y >= 8 && y < 12) {
                p = texel(x - 3, y - 8); // one texel per pixel from the upper-left corner
            }
            if (onEdge) {
                const uint8_t* drawn = actual.pixel(x, y);
                p = {drawn[0], drawn[1], drawn[2], drawn[3]};
            }
            expected.set(x, y, p[0], p[1], p[2], p[3]);
        }
    }
    return expected;
}

TEST_F(FramebufferRendererOnGpu, TheFirstWorkloadDrawsTheWorkedTable) {
    SceneGpu& frame = sceneGpu();
    ASSERT_NE(frame.gpu, nullptr);
    rhi::RenderDevice& device = *frame.gpu->device;
    RE64::RenderWorker& worker = *frame.worker;

    RE64::RenderTarget color(0x100000, RE64::Framebuffer::Type::Color, {}, false);
    color.setupColor(&worker, Size, Size);
    RE64::RenderTarget depth(0x200000, RE64::Framebuffer::Type::Depth, {}, false);
    depth.setupDepth(&worker, Size, Size);
    RE64::RenderFramebufferStorage storage;
    storage.setup(&device, {}, &color, &depth);

    auto workload = std::make_unique<RE64::Workload>();
    buildWorkload(*workload);
    RE64::DrawData& data = workload->drawData;

    re64_test::TextureCacheMapDouble textures;
    addTexelTexture(*frame.gpu, textures, 0x77);

    // Uploads the frame rendering makes: the draw data, then the transforms and GPU tiles.
    auto drawUploader = std::make_unique<RE64::BufferUploader>(&device);
    auto frameUploader = std::make_unique<RE64::BufferUploader>(&device);
    workload->updateDrawDataRanges();
    workload->uploadDrawData(&worker, drawUploader.get());
    workload->updateOutputBuffers(&worker);
    RE64::RSPProcessor rsp(&device);

    RE64::FramebufferRenderer renderer(&worker, false, 0, frame.library.get());
    RE64::RasterWorkStats stats;
    renderer.resetFramebuffers(&worker, false, 1.0f, {}, 3, &stats);
    RE64::FramebufferRenderer::DrawParams params;
    params.worker = &worker;
    params.fbStorage = &storage;
    params.workload = workload.get();
    params.fbWidth = params.fbHeight = params.targetWidth = params.targetHeight = Size;
    params.rasterShaderCache = frame.cache.get();
    renderer.addFramebuffer(params);
    renderer.updateTextureCache(textures);
    RE64::FramebufferManager fbManager;
    renderer.createGPUTiles(data.callTiles.data(), 1, data.gpuTiles.data(), fbManager, textures, 1, nullptr);

    const std::array<float, 16> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<RE64::BufferUploader::Upload> uploads;
    for (uint32_t p : {Pair::WorldTransforms, Pair::ViewProjTransforms, Pair::PrevWorldTransforms,
                       Pair::InvTWorldTransforms, Pair::ModernWorldTransforms, Pair::ModernPrevWorldTransforms,
                       Pair::ModernInvTWorldTransforms}) {
        uploads.push_back({identity.data(), 0, 1, 64, RE64::DrawBufferPairs[p].bufferFlags, {},
                           &workload->drawBuffers.pairs[p]});
    }
    uploads.push_back({data.gpuTiles.data(), 0, 1, sizeof(RE64::interop::GPUTile),
                       RE64::DrawBufferPairs[Pair::GPUTiles].bufferFlags, {}, &workload->drawBuffers.pairs[Pair::GPUTiles]});
    frameUploader->submit(&worker, uploads);

    renderer.endFramebuffers(&worker, workload->drawBuffers, workload->outputBuffers, false);
    workload->resetRSPOutputBuffers();
    rsp.process({&worker, &data, &workload->drawBuffers, &workload->outputBuffers, 0.0f, 1.0f, 3, true, true});

    rhi::RenderCommandList& list = *worker.commandList;
    list.begin();
    renderer.recordSetup(&worker, {drawUploader.get(), frameUploader.get()}, &rsp, nullptr, &workload->outputBuffers,
                         false);
    // The caller's own operation before the pair: the background.
    const rhi::RenderTextureBarrier toWrite[] = {{color.texture.get(), rhi::RenderTextureLayout::COLOR_WRITE},
                                                 {depth.texture.get(), rhi::RenderTextureLayout::DEPTH_WRITE}};
    list.barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, toWrite, 2);
    list.setFramebuffer(storage.framebuffer.get());
    list.clearColor(0, {0.0f, 0.0f, 1.0f, 1.0f});
    rhi::RenderTextureLayout depthLayout = rhi::RenderTextureLayout::UNKNOWN;
    renderer.recordFramebuffer(&worker, 0, nullptr, &depthLayout);
    list.end();
    // The staging buffers are filled by the uploaders' threads: wait before the copies run.
    renderer.waitForUploaders();
    ASSERT_NE(worker.execute(), 0u);
    worker.wait();
    renderer.advanceFrame(false);

    EXPECT_EQ(depthLayout, rhi::RenderTextureLayout::DEPTH_WRITE);
    EXPECT_EQ(rsp.vertexCount, 6u);
    EXPECT_EQ(stats.fillRectClears, 1u);
    EXPECT_EQ(stats.indexedDrawCalls, 1u);
    EXPECT_EQ(stats.rectangleDrawCalls, 1u);
    // One descriptor: with descriptor indexing the tables hold one entry; without it (the software
    // rasteriser) both hold every entry from the first frame on.
    const RE64::TextureTablePair& tables = *renderer.frameSlotSets(3).textureTables;
    const uint32_t capacity = frame.library->textureTableCapacity;
    const uint32_t entries = device.getCapabilities().descriptorIndexing ? 1u : capacity;
    EXPECT_EQ(tables.color->allocatedSize, entries);
    EXPECT_EQ(tables.tmem->allocatedSize, entries);

    const dwg::test::Image actual = dwg::test::read_back_image(device, *frame.gpu->queue, *color.texture,
                                                               rhi::RenderFormat::R8G8B8A8_UNORM, Size, Size);
    EXPECT_TRUE(dwg::test::images_match(actual, expectedImage(actual), 0, "framebuffer_renderer_frame"));

    frameUploader.reset();
    drawUploader.reset();
}

} // namespace
} // namespace first_workload
