// One display frame on the render thread: the frame's own steps (the worker, draw-detail sampling,
// the manager mutex, the frame's counts and processors, the output override, the counters and the
// interval line) around the pass over its workloads (workload_frame_pass.cpp).
#include "re64/state/workload_frame_render.hpp"

#include "workload_frame_call.hpp"

#include "re64/frame/framebuffer_manager.hpp"
#include "re64/state/generated_frame_traces.hpp"
#include "re64/passes/look_at_processor.hpp"
#include "re64/gpu/native_target.hpp"
#include "re64/performance_draw_queries.hpp"
#include "re64/performance_profiler.hpp"
#include "re64/common/profiling_timer.hpp"
#include "re64/passes/projection_processor.hpp"
#include "re64/passes/raster_shader_cache.hpp"
#include "re64/common/runtime_health.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/passes/tile_processor.hpp"
#include "re64/frame/transform_processor.hpp"
#include "re64/frame/workload.hpp"

#include "rhi/render_interface.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace RE64 {

namespace {

uint64_t rawTriangleVertices(const Workload& workload) { return workload.drawData.rdpPositions.size() / 4; }

// Step 4: draw-detail sampling over a rotating window of the frame's game calls; nothing when this
// frame is not sampled.
std::optional<PerformanceDrawQueryContext> sampleDrawDetail(const WorkloadFrameInputs& in, DrawDetailSampling& sampling,
                                                            const GameFrame& currentFrame, const FrameState& frame,
                                                            uint32_t workerIndex) {
    constexpr uint32_t DrawQueryWindow = WorkloadFrameRenderer::DrawQueryWindow;
    constexpr uint32_t DrawQueryCapacity = WorkloadFrameRenderer::DrawQueryCapacity;
    if (!(in.drawDetail && currentFrame.gpuSampled && in.drawDetailInterval != 0 && frame.frameNumber != 0 &&
          frame.frameNumber >= sampling.nextFrame && in.drawQueryPools[workerIndex] != nullptr &&
          in.drawRecords != nullptr)) {
        return std::nullopt;
    }
    sampling.nextFrame =
        frame.frameNumber > UINT64_MAX - in.drawDetailInterval ? UINT64_MAX : frame.frameNumber + in.drawDetailInterval;
    const uint64_t windows =
        sampling.lastQueryCount == 0 ? 1 : (sampling.lastQueryCount + DrawQueryWindow - 1) / DrawQueryWindow;
    PerformanceDrawQueryContext queries;
    queries.queryPool = in.drawQueryPools[workerIndex];
    queries.records = in.drawRecords + size_t(workerIndex) * DrawQueryCapacity;
    queries.recordCapacity = DrawQueryCapacity;
    queries.queryCount = DrawQueryCapacity;
    queries.skipCount = uint32_t((sampling.windowCursor % windows) * DrawQueryWindow);
    sampling.windowCursor++;
    return queries;
}

// Step 7: the frame's counts and which workloads draw with modern lighting; true when any does.
bool countFrameWork(const WorkloadFrameInputs& in, const GameFrame& currentFrame,
                    const FrameRenderConfiguration& configuration, bool withStatistics, FrameState& frame) {
    const std::vector<uint32_t>& indices = currentFrame.workloadIndices;
    bool anyModernLit = false;
    for (size_t i = 0; i < indices.size(); ++i) {
        Workload& workload = workloadAt(in.workloads, indices[i]);
        if (withStatistics) {
            frame.calls += workload.drawCallCount;
            frame.rawVertices += rawTriangleVertices(workload);
        }
        const bool lit = configuration.modernLighting && workload.modernLightingScene;
        if (indices[i] < frame.modernLit.size()) {
            frame.modernLit[indices[i]] = lit;
        }
        anyModernLit = anyModernLit || lit;
        if (frame.sampled && i + 1 == indices.size()) {
            frame.counts.sampledGameCalls = workload.drawCallCount;
            frame.counts.sampledPairs = workload.fbPairCount;
            frame.counts.sampledRawVertices = rawTriangleVertices(workload);
            if (lit) {
                forEachProjection(workload, [&](uint32_t, uint32_t, FramebufferPair&, Projection& projection) {
                    for (uint32_t c = 0; c < projection.gameCallCount; ++c) {
                        frame.counts.sampledModernCalls += projection.gameCalls[c].modernLightingLit != 0 ? 1 : 0;
                    }
                });
            }
        }
    }
    return anyModernLit;
}

// Step 8: the projection, transform, tile and look-at processors, each when the frame needs it.
void runProcessors(const WorkloadFrameInputs& in, const FrameRenderRequest& request, RenderWorker* worker,
                   bool anyModernLit, FrameState& frame) {
    GameFrame& currentFrame = *request.currentFrame;
    const FrameRenderConfiguration& configuration = request.configuration;
    const bool previousMatched = request.previousFrame != nullptr && request.previousFrame->matched;
    const GameFrame* matchedPrevious = previousMatched ? request.previousFrame : nullptr;
    const bool aspectChanged = std::fabs(configuration.aspectExtension - 1.0f) > 0.000001f;
    if (in.projectionProcessor != nullptr &&
        (previousMatched || aspectChanged || anyModernLit || currentFrame.isDebuggerCameraEnabled(in.workloads))) {
        ProjectionProcessor::ProcessParams params{worker, in.workloads, &currentFrame, matchedPrevious,
                                                  request.currentWeight, request.previousWeight,
                                                  configuration.aspectExtension};
        in.projectionProcessor->process(params);
        in.projectionProcessor->upload(params);
        frame.projectionsRan = true;
    }
    traceGeneratedPose(in.workloads, request);
    if (in.transformProcessor != nullptr && (previousMatched || anyModernLit)) {
        TransformProcessor::ProcessParams params{worker,          in.workloads, &currentFrame,
                                                 matchedPrevious, request.currentWeight,
                                                 request.previousWeight, previousMatched, anyModernLit};
        in.transformProcessor->process(params);
        in.transformProcessor->upload(params);
        frame.transformsRan = true;
    }
    traceEntityTransforms(in.workloads, request);
    traceCameraOwnership(in.workloads, request);
    traceUntaggedCamera(in.workloads, request);
    const FrameProcessParams textureParams{worker, in.workloads, &currentFrame, request.previousFrame,
                                           request.currentWeight, request.previousWeight};
    if (request.interpolateTiles && in.tileProcessor != nullptr) {
        in.tileProcessor->process(textureParams);
        in.tileProcessor->upload(textureParams);
    }
    if (request.interpolateLookAts && in.lookAtProcessor != nullptr) {
        in.lookAtProcessor->process(textureParams);
        in.lookAtProcessor->upload(textureParams);
    }
}

} // namespace

uint32_t WorkloadFrameRenderer::captureLimit() {
    if (!captureRead) {
        captureRead = true;
        const CaptureDrawCount parsed =
            parseCaptureDrawCount(std::getenv("RE64_CAPTURE_DRAW_COUNT"), std::getenv("RE64_CAPTURE_FRAME_PREFIX"));
        if (!parsed.error.empty()) {
            // A diagnostic variable must not end the render thread: say so once and draw uncapped.
            std::fprintf(stderr, "%s\n", parsed.error.c_str());
        } else if (parsed.cap) {
            std::fprintf(stderr, "RE64_CAPTURE diagnostic draw prefix count=%u\n", *parsed.cap);
            captureDrawCount = parsed.cap;
        }
    }
    return captureDrawCount.value_or(0xFFFFFFFFu);
}

WorkloadFrameRenderer::Call::Call(WorkloadFrameRenderer& owner, WorkloadFrameInputs& in,
                                  const FrameRenderRequest& request)
    : owner(owner), in(in), request(request), currentFrame(*request.currentFrame),
      configuration(request.configuration), workerIndex(request.workerIndex), fbManager(*in.framebufferManager),
      targetManager(*in.renderTargetManager), renderer(*in.framebufferRenderer), shaderLibrary(*in.shaderLibrary),
      statistics(in.profileInterval != 0 ? in.statistics : nullptr), sharedDepth(*in.sharedDepthTarget),
      configuredScale{request.configuration.resolutionScale[0], request.configuration.resolutionScale[1]},
      worker(in.interpolationWorkers[request.workerIndex]),
      sampling(in.drawDetailSampling != nullptr ? *in.drawDetailSampling : owner.drawDetailSampling) {}

namespace {

// Step 23: the interval block counts the call, and prints and restarts itself when the interval
// closes.
void closeInterval(const WorkloadFrameInputs& in, FrameIntervalStatistics& statistics, const FrameState& frame) {
    const FrameClock::time_point now = FrameClock::now();
    if (!statistics.start) {
        statistics.start = now;
    }
    statistics.workloads++;
    if (statistics.workloads < in.profileInterval) {
        return;
    }
    FrameSummaryValues values;
    values.elapsedUs = elapsedMicroseconds(*statistics.start, now);
    values.cpuMs = in.cpuTimer != nullptr ? in.cpuTimer->average() : 0.0;
    values.gpuMs = in.gpuTimer != nullptr ? in.gpuTimer->average() : 0.0;
    values.matchingMs = in.matchingTimer != nullptr ? in.matchingTimer->average() : 0.0;
    values.workloadMs = in.workloadTimer != nullptr ? in.workloadTimer->average() : 0.0;
    values.calls = frame.calls;
    values.rawTriVertices = frame.rawVertices;
    values.specialization = in.rasterShaderCache != nullptr && in.rasterShaderCache->usesRuntimeSpecialization();
    const std::string line = formatFrameSummary(statistics, values);
    std::fputs(line.c_str(), stderr);
    statistics.resetCounts();
    statistics.start = now;
}

} // namespace

uint64_t WorkloadFrameRenderer::render(WorkloadFrameInputs& in, const FrameRenderRequest& request) {
    if (request.workerIndex >= FrameRenderRequest::WorkerCount) {
        throw std::invalid_argument("frame rendering: worker index out of range");
    }
    Call call(*this, in, request);
    FrameState& frame = call.frame;
    GameFrame& currentFrame = call.currentFrame;
    const uint32_t workerIndex = call.workerIndex;

    // Step 1.
    HealthScope health(HealthStage::RenderFrame);
    const std::vector<uint32_t>& indices = currentFrame.workloadIndices;
    if (!indices.empty()) {
        frame.workloadId = workloadAt(in.workloads, indices.back()).workloadId;
    }
    if (PerformanceProfiler::enabled() && in.profilerFrameCounter != nullptr) {
        frame.frameNumber = ++*in.profilerFrameCounter;
    }
    PerformanceScope frameScope(PerformanceCategory::Frame, "Renderer.Frame", frame.workloadId, workerIndex,
                                frame.frameNumber);

    // Step 2.
    if (in.retireWorker) {
        in.retireWorker(workerIndex);
    }
    if (in.nativeTargets[workerIndex] != nullptr) {
        in.nativeTargets[workerIndex]->resetBufferHistory();
    }

    // Step 3: the worker is the queue's current worker until the call ends, thrown or not.
    RenderWorker* savedWorker = in.currentWorker != nullptr ? *in.currentWorker : nullptr;
    struct WorkerRestore {
        RenderWorker** slot;
        RenderWorker* saved;
        ~WorkerRestore() {
            if (slot != nullptr) {
                *slot = saved;
            }
        }
    } workerRestore{in.currentWorker, savedWorker};
    if (in.currentWorker != nullptr) {
        *in.currentWorker = call.worker;
    }

    // Step 4.
    call.drawQueries = sampleDrawDetail(in, call.sampling, currentFrame, frame, workerIndex);

    // Step 6: the manager mutex stays locked until the call returns.
    FrameStopwatch managerWait;
    std::unique_lock managerLock(in.sharedResources->managerMutex);
    const uint64_t managerWaitUs =
        managerWait.finish(PerformanceCategory::Wait, "Renderer.ManagerWait", frame.workloadId, workerIndex, 0);
    if (call.statistics != nullptr) {
        call.statistics->managerWaitUs += managerWaitUs;
    }
    // The first workload's preparation runs from here.
    call.prepare.restart();
    if (in.cpuTimer != nullptr) {
        in.cpuTimer->start();
    }
    sampledPairs = {};
    frame.sampled = currentFrame.gpuSampled;
    frame.timestamps = (in.profileInterval != 0 || frame.sampled) && in.timestampPools[workerIndex] != nullptr;

    // Step 7.
    const bool anyModernLit = countFrameWork(in, currentFrame, call.configuration, call.statistics != nullptr, frame);

    // Step 8.
    runProcessors(in, request, call.worker, anyModernLit, frame);
    call.fbManager.resetTracking();

    // Step 9: with one sample the output target stands in for the pair's own colour target.
    RenderTargetManager& targetManager = call.targetManager;
    const bool overrideOutput = request.outputTarget != nullptr && !multisampled(targetManager);
    if (overrideOutput) {
        targetManager.setOverride(request.outputTargetKey, request.outputTarget);
    }
    struct OverrideRemoval {
        RenderTargetManager* manager;
        RenderTargetKey key;
        ~OverrideRemoval() {
            if (manager != nullptr) {
                manager->removeOverride(key);
            }
        }
    } overrideRemoval{overrideOutput ? &targetManager : nullptr, request.outputTargetKey};

    // Steps 12 to 21, per workload.
    for (size_t i = 0; i < indices.size(); ++i) {
        call.renderWorkload(i);
    }

    // Step 22.
    if (overrideOutput) {
        overrideRemoval.manager = nullptr;
        targetManager.removeOverride(request.outputTargetKey);
    }
    call.renderer.advanceFrame(false);

    // Step 23.
    if (frame.sampled) {
        recordFrameCounters(in, request, frame.workloadId, frame.frameNumber, frame.counts, sampledPairs);
    }
    if (in.cpuTimer != nullptr) {
        in.cpuTimer->end();
        in.cpuTimer->log();
    }
    if (call.statistics != nullptr) {
        closeInterval(in, *call.statistics, frame);
    }
    if (in.cpuTimer != nullptr) {
        in.cpuTimer->reset();
    }

    // Step 24: the worker is restored, the mutex unlocked and the scopes closed on the way out.
    return call.result;
}

} // namespace RE64
