// One call of frame rendering for a workload of 2,000 game calls in four pairs on the recording
// driver (preparation, target sizing, operations, the framebuffer renderer, one submission and its
// wait), next to the framebuffer renderer's own recording of the same four pairs on fixed targets,
// submitted and waited for the same way.
// Medians and their ratio are printed.
//
//   bench_re64_workload_frame [rounds]

#include "bench_support/median.hpp"
#include "recording_raster_bench.hpp"
#include "re64/frame/framebuffer_manager.hpp"
#include "re64/passes/framebuffer_renderer.hpp"
#include "re64/gpu/native_target.hpp"
#include "re64/passes/raster_shader_cache.hpp"
#include "re64/passes/render_framebuffer_manager.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/frame/workload.hpp"
#include "re64/state/workload_frame_render.hpp"
#include "recording/recording_interface.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

constexpr uint32_t Draws = 2000;
constexpr uint32_t Pairs = 4;
constexpr uint32_t PairDraws = Draws / Pairs;
constexpr uint32_t Width = re64_bench::PairWidth, Height = re64_bench::PairHeight;

using re64_bench::EmptyTextureCache;

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 100;
    re64_bench::RecordingRaster raster;
    std::unique_ptr<rhi::RenderDevice>& device = raster.device;
    RE64::ShaderLibrary& library = raster.library;
    RE64::RasterShaderCache& cache = raster.cache;
    RE64::RenderWorker worker(device.get(), "Workload Interpolation 0", rhi::RenderCommandListType::DIRECT);
    EmptyTextureCache textures;

    // Frame rendering over a queue's worth of objects.
    std::array<std::unique_ptr<RE64::Workload>, 6> workloads;
    std::array<RE64::Workload*, 6> records{};
    for (size_t i = 0; i < workloads.size(); i++) {
        workloads[i] = std::make_unique<RE64::Workload>();
        records[i] = workloads[i].get();
    }
    re64_bench::fillPairs(*workloads[0], worker, Pairs, PairDraws);
    RE64::SharedQueueResources shared;
    RE64::FramebufferManager fbManager;
    RE64::RenderTargetManager targetManager;
    RE64::RenderFramebufferManager framebuffers(device.get());
    RE64::FramebufferRenderer renderer(&worker, &library);
    RE64::FramebufferChangePool changePool;
    RE64::NativeTarget native;
    std::mutex submitMutex, cursorMutex;
    std::array<RE64::WorkloadQueue::SlotSubmission, RE64::WorkloadQueue::WorkloadCount> slots{};
    std::unique_ptr<RE64::RenderTarget> sharedDepth;
    const std::atomic<bool> ubershadersOnly{true};
    RE64::WorkloadFrameInputs in;
    in.workloads = records;
    in.interpolationWorkers[0] = &worker;
    in.nativeTargets[0] = &native;
    in.sharedResources = &shared;
    in.framebufferManager = &fbManager;
    in.renderTargetManager = &targetManager;
    in.rasterShaderCache = &cache;
    in.textureCache = &textures;
    in.shaderLibrary = &library;
    in.workerSubmitMutex = &submitMutex;
    in.cursorMutex = &cursorMutex;
    in.slotSubmissions = &slots;
    in.framebufferRenderer = &renderer;
    in.renderFramebufferManager = &framebuffers;
    in.changePool = &changePool;
    in.sharedDepthTarget = &sharedDepth;
    in.ubershadersOnly = &ubershadersOnly;
    RE64::WorkloadFrameRenderer frameRenderer;
    RE64::GameFrame gameFrame;
    gameFrame.workloadIndices = {0};
    RE64::FrameRenderRequest request;
    request.currentFrame = &gameFrame;
    const auto rendered = [&] {
        const uint64_t sequence = frameRenderer.render(in, request);
        worker.wait();
        return sequence != 0;
    };

    // The framebuffer renderer's own recording of the same four pairs, on targets of its own.
    RE64::Workload& workload = *workloads[1];
    re64_bench::fillPairs(workload, worker, Pairs, PairDraws);
    std::vector<std::unique_ptr<RE64::RenderTarget>> targets;
    std::array<RE64::RenderFramebufferStorage, Pairs> storages;
    for (uint32_t p = 0; p < Pairs; p++) {
        targets.push_back(std::make_unique<RE64::RenderTarget>(
            re64_bench::pairColorAddress(p), RE64::Framebuffer::Type::Color, rhi::RenderMultisampling{}, false));
        targets.back()->setupColor(&worker, Width, Height);
        targets.push_back(std::make_unique<RE64::RenderTarget>(0, RE64::Framebuffer::Type::Depth,
                                                               rhi::RenderMultisampling{}, false));
        targets.back()->setupDepth(&worker, Width, Height);
        storages[p].setup(device.get(), {}, targets[2 * p].get(), targets[2 * p + 1].get());
    }
    RE64::FramebufferRenderer own(&worker, &library);
    const auto recorded = [&] {
        rhi::RenderCommandList& list = *worker.commandList;
        own.resetFramebuffers(&worker, false, 1.0f, {}, 0, nullptr);
        own.updateTextureCache(textures);
        for (uint32_t p = 0; p < Pairs; p++) {
            RE64::FramebufferRenderer::DrawParams params;
            params.worker = &worker;
            params.fbStorage = &storages[p];
            params.workload = &workload;
            params.fbPairIndex = p;
            params.fbWidth = params.targetWidth = Width;
            params.fbHeight = params.targetHeight = Height;
            params.rasterShaderCache = &cache;
            params.ubershadersOnly = 1;
            own.addFramebuffer(params);
        }
        own.endFramebuffers(&worker, workload.drawBuffers, workload.outputBuffers, false);
        list.begin();
        own.recordSetup(&worker, {}, nullptr, nullptr, &workload.outputBuffers, false);
        for (uint32_t p = 0; p < Pairs; p++) {
            own.recordFramebuffer(&worker, p, nullptr, nullptr);
        }
        list.end();
        own.waitForUploaders();
        // Submitted and waited for like frame rendering's list, so the driver's share is on both sides.
        worker.execute();
        worker.wait();
        own.advanceFrame(false);
        return own.instanceDrawCalls.size() == Draws;
    };

    if (!rendered() || !recorded()) {
        std::fprintf(stderr, "the warm-up frame did not draw what it should\n");
        return 1;
    }
    // Alternating rounds: the recording driver keeps every submission, so a later side would pay
    // for the growing log.
    double renderMs = 0.0, recordMs = 0.0;
    {
        std::vector<double> renderTimes, recordTimes;
        for (int r = 0; r < rounds; r++) {
            renderTimes.push_back(dwg::bench::median_ms(1, rendered));
            recordTimes.push_back(dwg::bench::median_ms(1, recorded));
        }
        std::sort(renderTimes.begin(), renderTimes.end());
        std::sort(recordTimes.begin(), recordTimes.end());
        renderMs = renderTimes[renderTimes.size() / 2];
        recordMs = recordTimes[recordTimes.size() / 2];
    }
    std::printf("frame rendering, %u calls in %u pairs (submitted and waited for): %.3f ms (median of %d)\n", Draws,
                Pairs, renderMs, rounds);
    std::printf("the framebuffer renderer's own recording of them (submitted and waited for): %.3f ms\n", recordMs);
    std::printf("ratio frame rendering / own recording: %.2f\n", renderMs / recordMs);
    return 0;
}
