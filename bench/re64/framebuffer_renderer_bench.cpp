// CPU time of turning one pair of 2,000 indexed draws into a raster scene (addFramebuffer) and
// recording it (submitRasterScene), next to recording 2,000 bare draws (push constants and an
// indexed draw each) on the same list, on the recording test driver. Every tenth draw changes its
// scissor, so the scene rebinds as a real one does.
//
//   bench_re64_framebuffer_renderer [rounds]

#include "framebuffer_renderer_support.hpp"

#include "bench_support/median.hpp"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    using namespace fb_renderer_test;
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
    constexpr uint32_t DrawCount = 2000;
    RecordingRaster& raster = RecordingRaster::get();
    Targets targets(raster, 320, 240);
    auto workload = makeWorkload();
    RE64::FramebufferPair& pair = workload->fbPairs[0];
    pair.changeProjection(0, RE64::Projection::Type::Perspective);
    for (uint32_t i = 0; i < DrawCount; i++) {
        const int32_t edge = 100 + int32_t(i / 10 % 100);
        RE64::GameCall call = gameCall(CycleOne, ZCmp | ZUpd, pixels(0, 0, 50, 50), pixels(0, 0, edge, 240), 2);
        call.callDesc.callIndex = i;
        call.faceIndicesStart = 6 * i;
        pair.addGameCall(call);
    }
    RE64::FramebufferRenderer renderer(raster.worker.get(), &raster.library);
    const RE64::FramebufferRenderer::DrawParams params = drawParams(raster, targets, *workload);
    rhi::RenderCommandList& list = *raster.worker->commandList;

    const double scene = dwg::bench::median_ms(rounds, [&] {
        raster.freshList();
        list.setFramebuffer(targets.storage.framebuffer.get());
        renderer.resetFramebuffers(raster.worker.get(), false, 1.0f, {}, 0, nullptr);
        renderer.addFramebuffer(params);
        bool depthRead = false;
        const RE64::FramebufferRenderer::Framebuffer& fb = *renderer.framebuffers[0];
        renderer.submitRasterScene(raster.worker.get(), fb, &targets.storage, fb.scenes.at(0), depthRead, nullptr);
        return renderer.instanceDrawCalls.size() == DrawCount;
    });
    const rhi::RenderPipeline* pipeline = raster.cache.getGPUShaderUber()->getPipeline(true, true, false);
    const double bare = dwg::bench::median_ms(rounds, [&] {
        raster.freshList();
        list.setFramebuffer(targets.storage.framebuffer.get());
        list.setGraphicsPipelineLayout(raster.cache.getGPUShaderUber()->pipelineLayout.get());
        list.setPipeline(pipeline);
        RE64::interop::RasterParams push;
        for (uint32_t i = 0; i < DrawCount; i++) {
            push.renderIndex = i;
            list.setGraphicsPushConstants(0, &push, 0, sizeof(push));
            list.drawIndexedInstanced(6, 1, 6 * i, 0, 0);
        }
        return true;
    });
    std::printf("addFramebuffer + submitRasterScene, %u draws: %.3f ms\n", DrawCount, scene);
    std::printf("bare push + draw, %u draws:                  %.3f ms\n", DrawCount, bare);
    std::printf("ratio: %.2f\n", scene / bare);
    return 0;
}
