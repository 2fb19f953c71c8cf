// Frame rendering over the workload queue's own members.
#include "re64/frame/framebuffer_manager.hpp"
#include "re64/passes/framebuffer_renderer.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/state/workload_frame_render.hpp"

namespace RE64 {

uint64_t renderQueueFrame(WorkloadQueue& queue, WorkloadFrameRenderer& renderer, const FrameRenderRequest& request) {
    std::array<Workload*, WorkloadQueue::StoredWorkloadCount> records{};
    for (size_t i = 0; i < records.size(); ++i) {
        records[i] = &queue.workloads[i];
    }
    WorkloadFrameInputs in;
    in.workloads = records;
    in.currentWorker = &queue.currentWorker;
    for (uint32_t w = 0; w < WorkloadQueue::InterpolationWorkerCount; ++w) {
        in.interpolationWorkers[w] = queue.interpolationWorkers[w].get();
        in.nativeTargets[w] = queue.nativeTargets[w].get();
        in.timestampPools[w] = queue.workerTimestampPools[w].get();
        in.drawQueryPools[w] = queue.workerDrawQueryPools[w].get();
    }
    in.workerRecords = &queue;
    in.drawDetail = queue.drawDetail;
    in.drawDetailInterval = queue.drawDetailInterval;
    in.drawRecords = queue.workerDrawRecords.data();
    in.drawDetailSampling = &queue.drawDetailSampling;
    in.drawUploader = queue.external.drawUploader;
    in.matchUploader = queue.external.matchUploader;
    in.tileUploader = queue.external.tileUploader;
    in.sharedResources = queue.external.sharedResources;
    in.framebufferManager = queue.external.sharedResources->framebufferManager.get();
    in.renderTargetManager = queue.external.sharedResources->renderTargetManager;
    in.rasterShaderCache = queue.external.rasterShaderCache;
    in.textureCache = queue.external.textureCache;
    in.shaderLibrary = queue.external.shaderLibrary;
    in.workerSubmitMutex = &queue.workerSubmitMutex;
    in.cursorMutex = &queue.cursorMutex;
    in.slotSubmissions = &queue.slotSubmissions;
    in.framebufferRenderer = queue.framebufferRenderer.get();
    in.renderFramebufferManager = &queue.framebufferManager;
    in.tileProcessor = &queue.tileProcessor;
    in.lookAtProcessor = &queue.lookAtProcessor;
    in.transformProcessor = &queue.transformProcessor;
    in.projectionProcessor = &queue.projectionProcessor;
    in.rspProcessor = queue.rspProcessor.get();
    in.vertexProcessor = queue.vertexProcessor.get();
    in.changePool = &queue.framebufferChangePool;
    in.sharedDepthTarget = &queue.sharedDepthTarget;
    in.geometryDepthPool = queue.geometryDepthPool.get();
    in.ubershadersVisible = &queue.ubershadersVisible;
    in.ubershadersOnly = &queue.ubershadersOnly;
    in.cpuTimer = &queue.cpuTimer;
    in.gpuTimer = &queue.gpuTimer;
    in.matchingTimer = &queue.matchingTimer;
    in.workloadTimer = &queue.workloadTimer;
    in.profilerFrameCounter = &queue.profilerFrameCounter;
    in.profileInterval = queue.profileInterval;
    in.retireWorker = [&queue](uint32_t worker) {
        queue.retireInterpolationWorker(worker);
        queue.workerGpuFrames[worker] = WorkloadQueue::WorkerGpuFrame();
    };
    in.readWorkloadTimestamps = [&queue](uint32_t worker, bool sampled, uint64_t frameNumber, uint64_t frameWorkloadId,
                                         uint64_t partWorkloadId) {
        queue.readNonFinalPartTimestamps(worker, sampled, frameNumber, frameWorkloadId, partWorkloadId);
    };

    // The queue's block holds the loop's and retirement's counts; they are reported with ours and
    // reset together.
    FrameIntervalStatistics& block = renderer.statistics;
    WorkloadQueue::Statistics& queued = queue.statistics;
    block.logical = queued.workloads;
    block.interpolationEligible = queued.generatedWorkloads;
    block.interpolationRequested = queued.requestedDisplayFrames;
    block.interpolationRendered = queued.renderedDisplayFrames;
    block.missingTargets = queued.workloadsWithoutPresentTarget;
    block.fenceWaitUs += queued.fenceWaitUs;
    block.queryReadUs += queued.queryReadUs;
    queued.fenceWaitUs = 0;
    queued.queryReadUs = 0;
    in.statistics = &block;
    const uint64_t result = renderer.render(in, request);
    if (queue.profileInterval != 0 && block.workloads == 0) {
        queued = WorkloadQueue::Statistics(); // the summary line reset the interval
    }
    return result;
}

uint64_t WorkloadQueue::threadRenderFrame(const FrameRenderRequest& request) {
    return renderQueueFrame(*this, *frameRenderer, request);
}

} // namespace RE64
