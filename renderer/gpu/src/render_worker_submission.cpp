#include "re64/gpu/render_worker.hpp"

#include "re64/performance_profiler.hpp"
#include "re64/common/runtime_health.hpp"
#include "render_worker_trace.hpp"

#include <cstdio>
#include <cstdlib>

namespace RE64 {

namespace {

constexpr uint32_t FenceSignalled = 2;

// The profiler's time when it records, else 0 (and nothing is recorded for the event).
uint64_t eventStart() {
    return PerformanceProfiler::enabled() ? PerformanceProfiler::nowNanoseconds() : 0;
}

void recordEvent(uint64_t start, PerformanceCategory category, const char* name, uint64_t value0, uint64_t value1,
                 uint64_t value2) {
    if (start != 0) {
        PerformanceProfiler::recordDuration(category, name, start, PerformanceProfiler::nowNanoseconds(), value0,
                                            value1, value2);
    }
}

// Counts an `execute` in progress on the physical queue, from before its first lock to its return,
// so idle submissions keep out of its way.
class ActiveSubmitter {
public:
    explicit ActiveSubmitter(std::atomic<int32_t>& counter) : counter(counter) { counter.fetch_add(1); }
    ~ActiveSubmitter() { counter.fetch_sub(1); }
    ActiveSubmitter(const ActiveSubmitter&) = delete;
    ActiveSubmitter& operator=(const ActiveSubmitter&) = delete;

private:
    std::atomic<int32_t>& counter;
};

} // namespace

bool RenderWorker::retirePendingSubmissionLocked() {
    if (pendingCount.load() == 0) {
        return false;
    }
    const uint64_t start = eventStart();
    if (start != 0) {
        uint32_t status = 0;
        if (PerformanceProfiler::gpuInstrumentationEnabled()) {
            const uint64_t sample = fenceStatusSamples++;
            const uint32_t interval = PerformanceProfiler::gpuFrameSampleInterval();
            if (interval == 0 || sample % interval == 0) {
                status = commandQueue->queryCommandFenceStatus(commandFence.get());
                PerformanceProfiler::noteBackendFenceStatusQuery();
            }
        }
        PerformanceProfiler::recordInstant(PerformanceCategory::Wait, "RenderWorker.GPUFenceStatusAtWait", workerId,
                                           pendingSequence, status);
    }
    HealthScope health(HealthStage::GpuFenceWait);
    commandQueue->waitForCommandFence(commandFence.get());
    health.end();
    recordEvent(start, PerformanceCategory::Wait, "RenderWorker.GPUFenceWait", workerId, pendingSequence, 0);
    queuePendingCount->fetch_sub(pendingCount.exchange(0));
    pendingSequence = 0;
    return true;
}

void RenderWorker::acceptPendingSubmissionLocked(uint32_t waitSemaphoreCount, uint32_t signalSemaphoreCount) {
    if (pendingSequence == 0) {
        // The queue refused the list: whatever it was to signal or release will never happen, so no
        // later submission or wait could be trusted. The history, when kept, was printed already.
        rejectedSubmissions++;
        std::fprintf(stderr,
                     "RE64_RENDER_SUBMIT_FAILURE occurrence=%llu worker=%llu name=%s logical_queue=%llu "
                     "native_queue=%llu type=%u waits=%u signals=%u\n",
                     static_cast<unsigned long long>(rejectedSubmissions), static_cast<unsigned long long>(workerId),
                     name.c_str(), static_cast<unsigned long long>(logicalQueueId),
                     static_cast<unsigned long long>(nativeQueueId), static_cast<uint32_t>(commandListType),
                     waitSemaphoreCount, signalSemaphoreCount);
        std::fprintf(stderr, "RE64_RENDER_FATAL rejected native submission cannot own resources or semaphore state; "
                             "terminating\n");
        std::fflush(stderr);
        std::quick_exit(1);
    }
    pendingCount.fetch_add(1);
    queuePendingCount->fetch_add(1);
}

uint64_t RenderWorker::submitLocked(const rhi::RenderCommandSemaphore* const* waitSemaphores,
                                    const rhi::RenderBarrierStages* waitStages, uint32_t waitSemaphoreCount,
                                    const rhi::RenderCommandSemaphore* const* signalSemaphores,
                                    uint32_t signalSemaphoreCount, bool withSemaphores) {
    const rhi::RenderCommandList* lists[] = {commandList.get()};
    const uint64_t start = eventStart();
    pendingSequence = commandQueue->executeCommandLists(lists, 1, waitSemaphores, waitStages, waitSemaphoreCount,
                                                        signalSemaphores, signalSemaphoreCount, commandFence.get());
    const uint64_t end = start != 0 ? PerformanceProfiler::nowNanoseconds() : 0;
    traceNativeSubmission(*this, pendingSequence, waitSemaphores, waitStages, waitSemaphoreCount, signalSemaphores,
                          signalSemaphoreCount);
    if (start != 0) {
        if (withSemaphores) {
            PerformanceProfiler::recordDuration(PerformanceCategory::Cpu, "RenderWorker.QueueSubmitWithSemaphores",
                                                start, end, workerId, pendingSequence,
                                                (uint64_t(waitSemaphoreCount) << 32) | signalSemaphoreCount);
        } else {
            PerformanceProfiler::recordDuration(PerformanceCategory::Cpu, "RenderWorker.QueueSubmit", start, end,
                                                workerId, pendingSequence, 0);
        }
    }
    acceptPendingSubmissionLocked(waitSemaphoreCount, signalSemaphoreCount);
    return pendingSequence;
}

uint64_t RenderWorker::submit(const rhi::RenderCommandSemaphore* const* waitSemaphores,
                              const rhi::RenderBarrierStages* waitStages, uint32_t waitSemaphoreCount,
                              const rhi::RenderCommandSemaphore* const* signalSemaphores,
                              uint32_t signalSemaphoreCount, bool withSemaphores) {
    ActiveSubmitter active(nativeQueue->activeSubmitters);
    std::lock_guard pendingLock(pendingMutex);
    retirePendingSubmissionLocked();
    const uint64_t waitStart = eventStart();
    std::lock_guard queueLock(*queueMutex);
    recordEvent(waitStart, PerformanceCategory::Wait, "RenderWorker.QueueMutexWait", workerId, waitSemaphoreCount,
                signalSemaphoreCount);
    const uint64_t sequence = submitLocked(waitSemaphores, waitStages, waitSemaphoreCount, signalSemaphores,
                                           signalSemaphoreCount, withSemaphores);
    nativeQueue->submissionCount.fetch_add(1);
    return sequence;
}

uint64_t RenderWorker::execute() {
    return submit(nullptr, nullptr, 0, nullptr, 0, false);
}

uint64_t RenderWorker::execute(const rhi::RenderCommandSemaphore* const* waitSemaphores,
                               const rhi::RenderBarrierStages* waitStages, uint32_t waitSemaphoreCount,
                               const rhi::RenderCommandSemaphore* const* signalSemaphores,
                               uint32_t signalSemaphoreCount) {
    return submit(waitSemaphores, waitStages, waitSemaphoreCount, signalSemaphores, signalSemaphoreCount, true);
}

uint64_t RenderWorker::executeIfIdle(const std::atomic<bool>& busy) {
    RenderWorkerNativeQueue& native = *nativeQueue;
    std::unique_lock registryLock(native.registryMutex, std::try_to_lock);
    if (!registryLock.owns_lock()) {
        return 0;
    }
    std::unique_lock pendingLock(pendingMutex, std::try_to_lock);
    if (!pendingLock.owns_lock() || pendingCount.load() != 0 || native.activeSubmitters.load() != 0) {
        return 0;
    }
    std::unique_lock submitLock(native.submitMutex, std::try_to_lock);
    if (!submitLock.owns_lock() || native.activeSubmitters.load() != 0) {
        return 0;
    }
    for (RenderWorker* other : native.workers) {
        if (other == nullptr || other == this) {
            continue;
        }
        std::unique_lock otherLock(other->pendingMutex, std::try_to_lock);
        if (!otherLock.owns_lock()) {
            return 0;
        }
        // A queue that cannot report fence status counts as unfinished work.
        if (other->pendingCount.load() != 0 &&
            other->commandQueue->queryCommandFenceStatus(other->commandFence.get()) != FenceSignalled) {
            return 0;
        }
    }
    if (busy.load() || native.activeSubmitters.load() != 0) {
        return 0;
    }
    // Workers may come and go again; this submission holds the physical queue and its own worker.
    registryLock.unlock();
    return submitLocked(nullptr, nullptr, 0, nullptr, 0, false);
}

void RenderWorker::wait() {
    std::lock_guard pendingLock(pendingMutex);
    retirePendingSubmissionLocked();
}

bool RenderWorker::waitIfPending() {
    std::lock_guard pendingLock(pendingMutex);
    return retirePendingSubmissionLocked();
}

bool RenderWorker::waitForSubmission(uint64_t sequence) {
    if (sequence == 0) {
        return false;
    }
    std::lock_guard pendingLock(pendingMutex);
    if (pendingCount.load() == 0 || pendingSequence != sequence) {
        return false;
    }
    return retirePendingSubmissionLocked();
}

void RenderWorker::waitForSharedQueueSubmissions() {
    std::lock_guard ownersLock(queueOwners->mutex);
    for (RenderWorker* worker : queueOwners->workers) {
        if (worker != nullptr) {
            std::lock_guard pendingLock(worker->pendingMutex);
            worker->retirePendingSubmissionLocked();
        }
    }
}

} // namespace RE64
