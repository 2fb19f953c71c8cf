// One frame of the framebuffer renderer on the recording driver for a synthetic pair of 2,000
// indexed draws: addFramebuffer, endFramebuffers, recordSetup and recordFramebuffer (with the
// frame's reset around them), next to recording the same number of bare indexed draws. Both sides
// open and close the list each round; medians and their ratio are printed.
//
//   bench_re64_framebuffer_frame [rounds]

#include "bench_support/median.hpp"
#include "recording_raster_bench.hpp"
#include "re64/passes/framebuffer_renderer.hpp"
#include "re64/passes/raster_shader_cache.hpp"
#include "re64/passes/render_framebuffer_manager.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/frame/workload.hpp"
#include "recording/recording_interface.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

constexpr uint32_t Draws = 2000;
constexpr uint32_t Width = 320, Height = 240;

using re64_bench::EmptyTextureCache;
using re64_bench::pixels;

void fillWorkload(RE64::Workload& workload, RE64::RenderWorker& worker) {
    workload.begin(1);
    workload.fbPairCount = 1;
    RE64::DrawData& d = workload.drawData;
    d.viewports.assign(1, {RE64::float3(160.0f, 120.0f, 0.5f), RE64::float3(160.0f, 120.0f, 0.5f)});
    d.clipRatios.assign(1, {1, 1, -1, -1});
    d.viewportOrigins.assign(1, RE64::DrawCall::NoOrigin);
    d.worldIndices.assign(3 * Draws, 0);
    for (uint32_t i = 0; i < 3 * Draws; i++) {
        d.faceIndices.push_back(i);
    }
    RE64::FramebufferPair& pair = workload.fbPairs[0];
    pair.colorSiz = 2;
    pair.colorWidth = Width;
    pair.drawColorRect = pixels(0, 0, Width, Height);
    pair.changeProjection(0, RE64::Projection::Type::Perspective);
    for (uint32_t i = 0; i < Draws; i++) {
        RE64::GameCall call;
        call.callDesc.callIndex = i;
        call.callDesc.otherMode.L = (1u << 4) | (1u << 5); // depth compare and update
        call.callDesc.rect = pixels(int32_t(i % 300), int32_t(i % 200), int32_t(i % 300) + 20, int32_t(i % 200) + 20);
        // Scissors change every other draw.
        call.callDesc.scissorRect = pixels(0, 0, Width - (i / 2) % 2, Height);
        call.callDesc.triangleCount = 1;
        call.shaderDesc.omL = call.callDesc.otherMode.L;
        call.faceIndicesStart = 3 * i;
        pair.addGameCall(call);
    }

    re64_bench::sizeDrawBuffers(workload, worker, Draws);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 100;
    re64_bench::RecordingRaster raster;
    std::unique_ptr<rhi::RenderDevice>& device = raster.device;
    RE64::ShaderLibrary& library = raster.library;
    RE64::RasterShaderCache& cache = raster.cache;
    RE64::RenderWorker worker(device.get(), "Framebuffer frame", rhi::RenderCommandListType::DIRECT);

    RE64::RenderTarget color(0x100000, RE64::Framebuffer::Type::Color, {}, false);
    color.setupColor(&worker, Width, Height);
    RE64::RenderTarget depth(0x200000, RE64::Framebuffer::Type::Depth, {}, false);
    depth.setupDepth(&worker, Width, Height);
    RE64::RenderFramebufferStorage storage;
    storage.setup(device.get(), {}, &color, &depth);
    auto workload = std::make_unique<RE64::Workload>();
    fillWorkload(*workload, worker);

    EmptyTextureCache textures;
    RE64::FramebufferRenderer renderer(&worker, &library);
    RE64::FramebufferRenderer::DrawParams params;
    params.worker = &worker;
    params.fbStorage = &storage;
    params.workload = workload.get();
    params.fbWidth = params.targetWidth = Width;
    params.fbHeight = params.targetHeight = Height;
    params.rasterShaderCache = &cache;
    params.ubershadersOnly = 1;

    const auto frame = [&] {
        rhi::RenderCommandList& list = *worker.commandList;
        renderer.resetFramebuffers(&worker, true, 1.0f, {}, 0, nullptr);
        renderer.updateTextureCache(textures);
        renderer.addFramebuffer(params);
        renderer.endFramebuffers(&worker, workload->drawBuffers, workload->outputBuffers, false);
        list.begin();
        renderer.recordSetup(&worker, {}, nullptr, nullptr, &workload->outputBuffers, false);
        renderer.recordFramebuffer(&worker, 0, nullptr, nullptr);
        list.end();
        renderer.waitForUploaders();
        renderer.advanceFrame(false);
        return renderer.instanceDrawCalls.size() == Draws;
    };

    const rhi::RenderPipeline* pipeline = cache.getGPUShaderUber()->getPipeline(true, true, false);
    const rhi::RenderIndexBufferView indices{
        {workload->drawBuffers.pairs[RE64::DrawBufferPair::FaceIndices].gpuBuffer.get(), 0}, 3 * Draws * 4,
        rhi::RenderFormat::R32_UINT};
    const auto bare = [&] {
        rhi::RenderCommandList& list = *worker.commandList;
        list.begin();
        list.setFramebuffer(storage.framebuffer.get());
        list.setPipeline(pipeline);
        list.setIndexBuffer(&indices);
        for (uint32_t i = 0; i < Draws; i++) {
            list.drawIndexedInstanced(3, 1, 3 * i, 0, 0);
        }
        list.end();
        return true;
    };

    frame();
    bare();
    const double frameMs = dwg::bench::median_ms(rounds, frame);
    const double bareMs = dwg::bench::median_ms(rounds, bare);
    std::printf("framebuffer renderer frame, %u draws: %.3f ms (median of %d)\n", Draws, frameMs, rounds);
    std::printf("the same number of bare indexed draws: %.3f ms\n", bareMs);
    std::printf("ratio frame / bare draws: %.2f\n", frameMs / bareMs);
    return 0;
}
