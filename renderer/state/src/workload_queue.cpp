#include "re64/state/workload_queue.hpp"

#include "re64/passes/framebuffer_renderer.hpp"
#include "re64/frame/geometry_depth.hpp"
#include "re64/gpu/native_target.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/passes/rsp_processor.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/passes/vertex_processor.hpp"
#include "re64/state/workload_frame_render.hpp"
#include "rhi/render_interface.hpp"

namespace RE64 {

WorkloadQueue::WorkloadQueue()
    : workerDrawRecords(size_t(InterpolationWorkerCount) * WorkerDrawRecordCount),
      frameRenderer(std::make_unique<WorkloadFrameRenderer>()) {
    for (std::unique_ptr<NativeTarget>& target : nativeTargets) {
        target = std::make_unique<NativeTarget>();
    }
    reset();
}

WorkloadQueue::~WorkloadQueue() {
    // A queue whose threads still run would end the process in std::thread's destructor; stop them.
    // A queue already stopped is not asked again: its present queue (whose waiters a request
    // wakes) may already be gone, as at the application's end.
    if (!shutdownRequested.load()) {
        requestShutdown();
    }
    waitForShutdown();
    // The read-backs hold the pool's storages; the pool then waits for the images still queued.
    for (GeometryReadback& readback : workerGeometry) {
        readback.clear();
    }
    geometryDepthPool.reset();
    // The shared output lists point at the targets and semaphores this queue owns.
    if (external.sharedResources != nullptr) {
        SharedQueueResources& shared = *external.sharedResources;
        std::lock_guard<std::mutex> lock(shared.outputMutex);
        for (uint32_t slot = 0; slot < SharedQueueResources::OutputSlotCount; slot++) {
            if (!ownedOutputTargets[slot].empty()) {
                shared.outputTargets[slot].clear();
            }
            if (!ownedReadySemaphores[slot].empty()) {
                shared.outputReadySemaphores[slot].clear();
            }
            if (!ownedSuccessorSemaphores[slot].empty()) {
                shared.outputSuccessorSemaphores[slot].clear();
            }
        }
    }
}

void WorkloadQueue::reset() {
    for (Workload& workload : workloads) {
        workload.reset();
    }
    previousFrameIndex = 1;
    currentFrameIndex = 0;
    slotSubmissions.fill(SlotSubmission{});
    threadCursor = 0;
    writeCursor = 0;
    barrierCursor = WorkloadCount - 1;
    lastFinishedWorkloadId = 0;
    outputSlotPresentId = 0;
}

} // namespace RE64
