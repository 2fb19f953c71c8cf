#include "re64/state/workload_queue.hpp"

#include "re64/passes/framebuffer_renderer.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/passes/texture_cache_access.hpp"
#include "re64/common/timer.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace RE64 {

namespace {

constexpr uint64_t MaxDrawDetailInterval = 1000000;
constexpr uint32_t TimedPairCount = 4;

double milliseconds(uint64_t start, uint64_t end) { return double(end - start) / 1e6; }

} // namespace

uint64_t WorkloadQueue::drawDetailIntervalFrom(const char* text) {
    if (text == nullptr || *text == '\0') {
        return DefaultDrawDetailInterval;
    }
    uint64_t value = 0;
    for (const char* c = text; *c != '\0'; c++) {
        if (*c < '0' || *c > '9') {
            return DefaultDrawDetailInterval;
        }
        value = value * 10 + uint64_t(*c - '0');
        if (value > MaxDrawDetailInterval) {
            return DefaultDrawDetailInterval;
        }
    }
    return value == 0 ? DefaultDrawDetailInterval : value;
}

void WorkloadQueue::setupInterpolationWorkers() {
    if (external.device == nullptr || external.workloadWorker == nullptr || external.presentWorker == nullptr ||
        external.sharedResources == nullptr) {
        throw std::invalid_argument(
            "The workload queue needs a device, the workload and present workers and the shared resources");
    }
    const char* detail = std::getenv("RE64_PROFILE_DRAW_DETAIL");
    drawDetail = detail != nullptr && std::strcmp(detail, "1") == 0 &&
                 PerformanceProfiler::gpuInstrumentationConfigured();
    drawDetailInterval = drawDetailIntervalFrom(std::getenv("RE64_PROFILE_DRAW_DETAIL_INTERVAL"));

    RenderWorker* workloadWorker = external.workloadWorker;
    RenderWorker* presentWorker = external.presentWorker;
    idleObservedWorker = workloadWorker;
    idleWorker = std::make_unique<RenderWorker>(external.device, "Idle Graphics", rhi::RenderCommandListType::COMPUTE);
    if (idleWorker->commandQueue->sharesNativeQueue(presentWorker->commandQueue) ||
        idleWorker->commandQueue->sharesNativeQueue(workloadWorker->commandQueue)) {
        // On a shared native queue the idle work rides the workload queue, so its submissions are
        // ordered with the workloads' own.
        idleWorker.reset();
        idleWorker = std::make_unique<RenderWorker>(external.device, "Idle Graphics",
                                                    rhi::RenderCommandListType::DIRECT, workloadWorker);
    }
    idleQueryPool = external.device->createQueryPool(IdleQueryCount);

    const bool timestamps = profileInterval != 0 || PerformanceProfiler::gpuInstrumentationConfigured();
    for (uint32_t i = 0; i < InterpolationWorkerCount; i++) {
        interpolationWorkers[i] = std::make_unique<RenderWorker>(
            external.device, "Workload Interpolation " + std::to_string(i), rhi::RenderCommandListType::DIRECT,
            workloadWorker);
        if (timestamps) {
            workerTimestampPools[i] = external.device->createQueryPool(WorkerTimestampCount);
        }
        if (drawDetail) {
            workerDrawQueryPools[i] = external.device->createQueryPool(WorkerDrawQueryCount);
        }
    }

    const bool shared = workloadWorker->commandQueue->sharesNativeQueue(presentWorker->commandQueue);
    external.sharedResources->submissionOrder = shared ? SharedQueueResources::SharedNativeCpuSubmissionOrder
                                                       : SharedQueueResources::IndependentNativeGpuSemaphore;
    std::fprintf(stderr, "RE64_INTERPOLATION queue_order=%s\n",
                 shared ? "shared_native_cpu_submission_order" : "independent_native_gpu_semaphore");
}

uint32_t WorkloadQueue::nextInterpolationWorker() {
    const uint32_t worker = interpolationWorkerCursor;
    interpolationWorkerCursor = (interpolationWorkerCursor + 1) % InterpolationWorkerCount;
    return worker;
}

void WorkloadQueue::retireInterpolationWorkers() {
    for (uint32_t i = 0; i < InterpolationWorkerCount; i++) {
        retireInterpolationWorker(i);
    }
}

void WorkloadQueue::retireInterpolationWorker(uint32_t i) {
    if (i >= InterpolationWorkerCount) {
        throw std::invalid_argument("Interpolation worker index out of range");
    }
    if (!workerPending[i]) {
        return;
    }
    const uint64_t retireStart = PerformanceProfiler::nowNanoseconds();
    const Timer::TimePoint c0 = Timer::current();
    if (interpolationWorkers[i] != nullptr) {
        interpolationWorkers[i]->wait();
    }
    PerformanceProfiler::recordDuration(PerformanceCategory::Wait, "Renderer.SlotRetirementWait", retireStart,
                                        PerformanceProfiler::nowNanoseconds(), i, 0, 0);
    // The worker's last submission is complete: its geometry is read back now.
    finishGeometryReadback(workerGeometry[i]);
    workerGeometry[i].clear();

    if (profileInterval != 0 || workerGpuSampled[i]) {
        const Timer::TimePoint c1 = Timer::current();
        if (profileInterval != 0) {
            statistics.fenceWaitUs += uint64_t(std::max<int64_t>(0, Timer::deltaMicroseconds(c0, c1)));
        }
        rhi::RenderQueryPool* pool = workerTimestampPools[i].get();
        if (pool != nullptr) {
            pool->queryResults(0, pool->getCount());
        }
        const uint64_t workloadId = workerWorkloadIds[i];
        if (ProfilerGpuQueries::validRead(pool, 0, WorkerTimestampCount, workloadId, true)) {
            const uint64_t* ts = pool->getResults();
            const double duration = milliseconds(ts[0], ts[14]);
            if (profileInterval != 0) {
                gpuTimer.log(duration);
                statistics.queryReadUs +=
                    uint64_t(std::max<int64_t>(0, Timer::deltaMicroseconds(c1, Timer::current())));
            }
            if (workerGpuSampled[i]) {
                reportSampledFrame(i, ts, duration);
            }
        }
    }

    if (workerTextureReads[i] != 0) {
        if (external.textureCache != nullptr) {
            external.textureCache->releaseTextureRead(workerTextureReads[i]);
        }
        workerTextureReads[i] = 0;
    }
    workerPending[i] = false;
    workerGpuSampled[i] = false;
    workerWorkloadIds[i] = 0;
    workerFrameIds[i] = 0;
    workerPairCounts[i] = 0;
    workerDrawDetail[i] = false;
    workerDrawQueryCounts[i] = 0;
    workerDrawCounts[i] = 0;
    workerDrawTotals[i] = 0;
}

void WorkloadQueue::reportSampledFrame(uint32_t i, const uint64_t* ts, double duration) {
    const uint64_t workloadId = workerWorkloadIds[i];
    const uint64_t frameId = workerFrameIds[i];
    GpuFrameSpan& span = workerGpuFrames[i];
    ProfilerGpuClocks::recordFrame(interpolationWorkers[i].get(), frameId, workloadId);
    PerformanceProfiler::recordGPUDuration("GPU.WorkloadPart", ts[0], ts[14], PerformanceProfiler::nowNanoseconds(),
                                           frameId, workloadId, uint64_t(span.partCount) + 1);
    if (span.join(ts[0], ts[14], workloadId)) {
        PerformanceProfiler::recordGPUDuration("GPU.Frame", span.frameStart, span.frameEnd,
                                               PerformanceProfiler::nowNanoseconds(), frameId, workloadId,
                                               span.partCount);
    }

    const auto counter = [&](const char* name, double value) {
        PerformanceProfiler::recordCounter(name, value, workloadId, i, frameId);
    };
    const double framebuffers = milliseconds(ts[1], ts[14]);
    counter("Renderer.GPU.DurationMs", duration);
    counter("Renderer.GPU.SetupMs", milliseconds(ts[0], ts[1]));
    counter("Renderer.GPU.FramebuffersMs", framebuffers);
    static const char* const pairNames[TimedPairCount][2] = {
        {"Renderer.GPU.Pair0RasterMs", "Renderer.GPU.Pair0PostMs"},
        {"Renderer.GPU.Pair1RasterMs", "Renderer.GPU.Pair1PostMs"},
        {"Renderer.GPU.Pair2RasterMs", "Renderer.GPU.Pair2PostMs"},
        {"Renderer.GPU.Pair3RasterMs", "Renderer.GPU.Pair3PostMs"},
    };
    double pairs = 0.0;
    for (uint32_t k = 0; k < TimedPairCount; k++) {
        double raster = 0.0;
        double post = 0.0;
        if (k < workerPairCounts[i]) {
            raster = milliseconds(ts[2 + 3 * k], ts[3 + 3 * k]);
            post = milliseconds(ts[3 + 3 * k], ts[4 + 3 * k]);
        }
        counter(pairNames[k][0], raster);
        counter(pairNames[k][1], post);
        pairs += raster + post;
    }
    counter("Renderer.GPU.FramebufferRemainderMs", std::max(0.0, framebuffers - pairs));
    if (workerDrawDetail[i]) {
        reportDrawDetail(i);
    }
}

void WorkloadQueue::reportDrawDetail(uint32_t i) {
    const uint64_t frameId = workerFrameIds[i];
    rhi::RenderQueryPool* pool = workerDrawQueryPools[i].get();
    const uint32_t queryCount = workerDrawQueryCounts[i];
    if (pool != nullptr) {
        pool->queryResults(0, queryCount);
    }
    if (!ProfilerGpuQueries::validRead(pool, 0, queryCount, frameId, false)) {
        return;
    }
    const uint64_t* values = pool->getResults();
    const uint32_t drawCount = std::min(workerDrawCounts[i], WorkerDrawRecordCount);
    const PerformanceDrawQueryRecord* records = &workerDrawRecords[size_t(i) * WorkerDrawRecordCount];
    const auto packed = [](uint64_t high, uint64_t low) { return (high << 32) | (low & 0xFFFFFFFFu); };
    for (uint32_t d = 0; d < drawCount; d++) {
        const PerformanceDrawQueryRecord& record = records[d];
        const uint64_t draw = packed(d, record.instanceIndex);
        const auto data = [&](const char* name, uint64_t value) {
            PerformanceProfiler::recordCounter(name, double(value), frameId, draw, value);
        };
        data("Renderer.GPU.Draw.OwnerWorkload", record.workloadIdentity);
        data("Renderer.GPU.Draw.OwnerCall", record.profile.ownerIdentity);
        if (record.name != nullptr && record.queryIndex + 1 < queryCount) {
            PerformanceProfiler::recordCounter(
                record.name, milliseconds(values[record.queryIndex], values[record.queryIndex + 1]), frameId, draw, 0);
        }
        // Draws that ran a raster shader carry its description; the others only their timing.
        if (record.shaderHash == 0) {
            continue;
        }
        data("Renderer.GPU.Draw.ScissorLT", packed(uint32_t(record.scissor[0]), uint32_t(record.scissor[1])));
        data("Renderer.GPU.Draw.ScissorRB", packed(uint32_t(record.scissor[2]), uint32_t(record.scissor[3])));
        data("Renderer.GPU.Draw.OtherMode", packed(record.descriptionWords[3], record.descriptionWords[2]));
        data("Renderer.GPU.Draw.Flags", record.drawFlags);
        data("Renderer.GPU.Draw.TargetExtent", packed(record.targetWidth, record.targetHeight));
        data("Renderer.GPU.Draw.ColorCombiner", packed(record.descriptionWords[1], record.descriptionWords[0]));
        data("Renderer.GPU.Draw.ShaderFeatures", record.descriptionWords[4]);
        data("Renderer.GPU.Draw.SourceCall", record.instanceIndex);
        data("Renderer.GPU.Draw.TextureCount", record.profile.textureCount);
        static const char* const textureNames[2][4] = {
            {"Renderer.GPU.Draw.Texture0.Hash", "Renderer.GPU.Draw.Texture0.Flags",
             "Renderer.GPU.Draw.Texture0.SampleExtent", "Renderer.GPU.Draw.Texture0.ResolvedExtent"},
            {"Renderer.GPU.Draw.Texture1.Hash", "Renderer.GPU.Draw.Texture1.Flags",
             "Renderer.GPU.Draw.Texture1.SampleExtent", "Renderer.GPU.Draw.Texture1.ResolvedExtent"},
        };
        for (uint32_t t = 0; t < 2; t++) {
            const PerformanceDrawProfile::Texture& texture = record.profile.textures[t];
            data(textureNames[t][0], texture.hash);
            data(textureNames[t][1], texture.gpuTileFlags);
            data(textureNames[t][2], packed(texture.sampledWidth, texture.sampledHeight));
            data(textureNames[t][3], packed(texture.resolvedWidth, texture.resolvedHeight));
        }
    }
    const uint64_t workloadId = workerWorkloadIds[i];
    PerformanceProfiler::recordCounter("Renderer.GPU.Draw.ProfiledOperations", drawCount, workloadId, i, frameId);
    PerformanceProfiler::recordCounter("Renderer.GPU.Draw.UnprofiledOperations",
                                       workerDrawTotals[i] > drawCount ? workerDrawTotals[i] - drawCount : 0, workloadId,
                                       i, frameId);
    PerformanceProfiler::recordCounter("Renderer.GPU.Draw.QueryCommands", double(queryCount) + 1, workloadId, i,
                                       frameId);
}

void WorkloadQueue::readNonFinalPartTimestamps(uint32_t worker, bool sampled, uint64_t frameNumber,
                                               uint64_t frameWorkloadId, uint64_t partWorkloadId) {
    if (worker >= InterpolationWorkerCount) {
        throw std::invalid_argument("Interpolation worker index out of range");
    }
    rhi::RenderQueryPool* pool = workerTimestampPools[worker].get();
    if (pool != nullptr) {
        pool->queryResults(0, pool->getCount());
    }
    const bool valid = ProfilerGpuQueries::validRead(pool, 0, WorkerTimestampCount, frameWorkloadId, true);
    const uint64_t* ts = valid ? pool->getResults() : nullptr;
    if (sampled) {
        GpuFrameSpan& span = workerGpuFrames[worker];
        if (!valid) {
            span.orderValid = false;
        } else {
            span.join(ts[0], ts[14], frameWorkloadId);
            PerformanceProfiler::recordGPUDuration("GPU.WorkloadPart", ts[0], ts[14],
                                                   PerformanceProfiler::nowNanoseconds(), frameNumber, partWorkloadId,
                                                   span.partCount);
        }
    }
    if (profileInterval != 0 && valid) {
        gpuTimer.log(milliseconds(ts[0], ts[14]));
    }
}

// Called by a restore while the render thread is held at the state barrier: the GPU framebuffers
// bind render targets the restore replaces, and a cached one would outlive its target.
void WorkloadQueue::destroyRenderFramebuffers() noexcept { framebufferManager.destroyAll(); }

void WorkloadQueue::resetFramebufferRendererFrame() noexcept {
    if (framebufferRenderer != nullptr) {
        framebufferRenderer->resetFrameLists();
    }
}

void WorkloadQueue::updateMultisampling() {
    retireInterpolationWorkers();
    framebufferManager.destroyAll();
    sharedDepthTarget.reset();
    if (framebufferRenderer != nullptr) {
        framebufferRenderer->updateMultisampling();
    }
}

} // namespace RE64
