// The ring of four workloads between the graphics thread and the render thread, and the stop that
// releases every waiter of either side.

#include "re64/state/workload_queue.hpp"

#include "re64/performance_profiler.hpp"
#include "re64/state/present_queue.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "rhi/vulkan_submission_trace.hpp"

#include <cstdio>

namespace RE64 {

bool WorkloadQueue::waitForWorkloadSlot(uint64_t workloadId) {
    PerformanceScope scope(PerformanceCategory::Wait, "Workload.NextSlotWait", workloadId, 0, 0);
    SlotSubmission submission;
    {
        std::unique_lock<std::mutex> lock(cursorMutex);
        // The barrier trails the write cursor by the slots the render thread has not finished yet.
        cursorCondition.wait(lock, [&] { return barrierCursor != writeCursor || !running; });
        if (!running) {
            return false;
        }
        submission = slotSubmissions[static_cast<size_t>(writeCursor)];
    }
    // The slot's draw data may still be read by its last GPU submission; wait outside the lock.
    if (submission.worker != nullptr) {
        submission.worker->waitForSubmission(submission.submissionId);
    }
    return running;
}

void WorkloadQueue::advanceToNextWorkload() {
    const int32_t next = (writeCursor + 1) % WorkloadCount;
    {
        std::lock_guard<std::mutex> lock(cursorMutex);
        if (shutdownRequested) {
            return;
        }
        Workload& handed = workloads[static_cast<size_t>(writeCursor)];
        handed.diagnostics.producerWaitUs = 0;
        if (traces.sourceEnabled()) {
            handed.diagnostics.producerCommit = traces.diagnosticSourceTimestampNanoseconds();
        }
        writeCursor = next;
    }
    cursorCondition.notify_all();
}

void WorkloadQueue::repeatLastWorkload() {
    {
        std::lock_guard<std::mutex> lock(cursorMutex);
        threadCursor = previousWriteCursor();
    }
    cursorCondition.notify_all();
}

void WorkloadQueue::waitForWorkloadId(uint64_t workloadId) {
    std::unique_lock<std::mutex> lock(workloadIdMutex);
    workloadIdCondition.wait(lock, [&] { return lastFinishedWorkloadId >= workloadId || !running; });
}

void WorkloadQueue::waitForIdle() {
    // The render thread holds workMutex for a whole workload.
    std::lock_guard<std::mutex> lock(workMutex);
}

void WorkloadQueue::requestShutdown() {
    // Each flag change happens under the mutex of the wait that reads it, so no waiter can check
    // the old value and then miss the notification.
    {
        std::lock_guard<std::mutex> lock(cursorMutex);
        shutdownRequested = true;
        running = false;
    }
    cursorCondition.notify_all();
    {
        std::lock_guard<std::mutex> lock(workloadIdMutex);
    }
    workloadIdCondition.notify_all();
    {
        std::lock_guard<std::mutex> lock(idleMutex);
    }
    idleCondition.notify_all();
    if (external.sharedResources != nullptr) {
        {
            std::lock_guard<std::mutex> lock(external.sharedResources->outputMutex);
        }
        external.sharedResources->outputCondition.notify_all();
    }
    // The render thread may wait for a present that the stopping present side never shows.
    if (external.presentQueue != nullptr) {
        external.presentQueue->wakePresentIdWaiters();
    }
}

void WorkloadQueue::waitForShutdown() {
    bool held = false;
    if (renderThread.joinable()) {
        renderThread.join();
        held = true;
    }
    if (idleThread.joinable()) {
        idleThread.join();
        held = true;
    }
    if (held) {
        traces.dump(stderr);
    }
}

int32_t WorkloadQueue::threadTakeWorkload(uint64_t* consumerDequeue) {
    std::unique_lock<std::mutex> lock(cursorMutex);
    cursorCondition.wait(lock, [&] { return threadCursor != writeCursor || !running; });
    if (!running) {
        return -1;
    }
    const int32_t slot = threadCursor;
    threadCursor = (slot + 1) % WorkloadCount;
    if (consumerDequeue != nullptr && traces.sourceEnabled()) {
        *consumerDequeue = traces.diagnosticSourceTimestampNanoseconds();
    }
    return slot;
}

void WorkloadQueue::threadAdvanceBarrier() {
    {
        std::lock_guard<std::mutex> lock(cursorMutex);
        barrierCursor = (barrierCursor + 1) % WorkloadCount;
    }
    cursorCondition.notify_all();
}

void WorkloadQueue::threadAdvanceWorkloadId(uint64_t workloadId) {
    {
        std::lock_guard<std::mutex> lock(workloadIdMutex);
        lastFinishedWorkloadId = workloadId;
    }
    workloadIdCondition.notify_all();
}

uint64_t WorkloadQueue::profileIntervalFrom(const char* text) {
    return rhi::profileIntervalValue(text);
}

} // namespace RE64
