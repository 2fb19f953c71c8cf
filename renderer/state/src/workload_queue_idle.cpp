#include "re64/state/workload_queue.hpp"

#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/common/thread.hpp"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <stdexcept>

namespace RE64 {

namespace {

// The clock keeps the GPU busy between frames only while frames come: once no real work was
// submitted for this long (a launcher at rest), it stops dispatching and only looks now and then
// for real work to come back.
constexpr std::chrono::milliseconds RestAfter{250};
constexpr std::chrono::milliseconds RestingLook{50};

// What the idle clock saw, printed when it leaves.
struct IdleCounters {
    uint64_t active = 0;
    uint64_t suppliedByRealWork = 0;
    uint64_t visiblePending = 0;
    uint64_t interpolationBatch = 0;
    uint64_t busySkipped = 0;
    uint64_t interpolationSkipped = 0;
    uint64_t completedOnly = 0;
    uint64_t physicalPending = 0;
    uint64_t indeterminate = 0;
    uint64_t completedOnlySubmissions = 0;
    uint64_t executeAttempts = 0;
    uint64_t successfulSubmissions = 0;
};

uint64_t submissionCount(const RenderWorker* worker) {
    return worker != nullptr && worker->nativeQueue != nullptr ? worker->nativeQueue->submissionCount.load() : 0;
}

void printCounters(const IdleCounters& c) {
    std::fprintf(stderr, "DWG_IDLE_CLOCK intervals_supplied_by_real_work=%" PRIu64 "\n", c.suppliedByRealWork);
    std::fprintf(stderr,
                 "DWG_IDLE_CLOCK active_iterations=%" PRIu64 " visible_pending_iterations=%" PRIu64
                 " interpolation_batch_iterations=%" PRIu64 " busy_skipped_iterations=%" PRIu64
                 " interpolation_skipped_iterations=%" PRIu64 " completed_only_iterations=%" PRIu64
                 " physical_pending_iterations=%" PRIu64 " indeterminate_iterations=%" PRIu64
                 " completed_only_submissions=%" PRIu64 " execute_attempts=%" PRIu64
                 " successful_submissions=%" PRIu64 "\n",
                 c.active, c.visiblePending, c.interpolationBatch, c.busySkipped, c.interpolationSkipped,
                 c.completedOnly, c.physicalPending, c.indeterminate, c.completedOnlySubmissions, c.executeAttempts,
                 c.successfulSubmissions);
    std::fflush(stderr);
}

} // namespace

void WorkloadQueue::startIdleThread() {
    if (idleWorker == nullptr || idleQueryPool == nullptr || external.shaderLibrary == nullptr ||
        idleObservedWorker == nullptr) {
        throw std::logic_error("The idle clock starts only after the workload queue's workers are set up");
    }
    if (idleThread.joinable()) {
        throw std::logic_error("The idle clock is already running");
    }
    idleThread = std::thread([this] { idleThreadLoop(); });
}

void WorkloadQueue::stopIdleThread() {
    {
        std::lock_guard<std::mutex> lock(idleMutex);
        running = false;
    }
    idleCondition.notify_all();
    if (idleThread.joinable()) {
        idleThread.join();
    }
}

void WorkloadQueue::idleThreadLoop() {
    Thread::setCurrentThreadName("RE64 Idle");
    PerformanceProfiler::setThreadName("RE64 Idle");
    rhi::RenderCommandList* list = idleWorker->commandList.get();
    const ShaderLibrary* library = external.shaderLibrary;
    RenderWorker* presentWorker = external.presentWorker;
    IdleCounters counters;
    uint64_t lastWorkload = 0;
    uint64_t lastPresent = 0;
    auto lastRealWork = std::chrono::steady_clock::now();
    const auto remember = [&](uint64_t workload, uint64_t present) {
        Thread::sleepMilliseconds(1);
        lastWorkload = workload;
        lastPresent = present;
    };
    while (running) {
        {
            std::unique_lock<std::mutex> lock(idleMutex);
            idleCondition.wait(lock, [this] { return idleWorkActive || !running; });
            if (!running) {
                break;
            }
        }
        const uint64_t workloadCount = submissionCount(external.workloadWorker);
        const uint64_t presentCount = submissionCount(presentWorker);
        const bool realWork = workloadCount != lastWorkload || presentCount != lastPresent;
        if (realWork) {
            lastRealWork = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - lastRealWork >= RestAfter) {
            std::unique_lock<std::mutex> lock(idleMutex);
            idleCondition.wait_for(lock, RestingLook, [this] { return !running; });
            idleIterations++;
            continue;
        }
        counters.active++;
        if (realWork) {
            counters.suppliedByRealWork++;
            remember(workloadCount, presentCount);
            idleIterations++;
            continue;
        }
        const uint32_t s1 = uint32_t(idleObservedWorker->observeQueueWorkState());
        const uint32_t s2 = presentWorker != nullptr ? uint32_t(presentWorker->observeQueueWorkState()) : 0;
        const bool busy = (s1 | s2) > 1;
        const bool batch = interpolationBatchActive.load();
        counters.visiblePending += busy;
        counters.interpolationBatch += batch;
        const auto either = [&](RenderWorkerQueueWorkState state) {
            return s1 == uint32_t(state) || s2 == uint32_t(state);
        };
        counters.completedOnly += either(RenderWorkerQueueWorkState::CompletedOnly);
        counters.physicalPending += either(RenderWorkerQueueWorkState::Pending);
        counters.indeterminate += either(RenderWorkerQueueWorkState::Indeterminate);
        if (batch || busy) {
            counters.busySkipped += busy;
            counters.interpolationSkipped += batch;
        } else {
            counters.completedOnlySubmissions += either(RenderWorkerQueueWorkState::CompletedOnly);
            counters.executeAttempts++;
            list->begin();
            list->resetQueryPool(idleQueryPool.get(), 0, IdleQueryCount);
            list->writeTimestamp(idleQueryPool.get(), 0);
            list->setPipeline(library->idle.pipeline.get());
            list->setComputePipelineLayout(library->idle.pipelineLayout.get());
            list->dispatch(1, 1, 1);
            list->writeTimestamp(idleQueryPool.get(), 1);
            list->end();
            if (idleWorker->executeIfIdle(interpolationBatchActive) != 0) {
                counters.successfulSubmissions++;
                idleWorker->wait();
            }
        }
        remember(submissionCount(external.workloadWorker), submissionCount(presentWorker));
        idleIterations++;
    }
    printCounters(counters);
}

} // namespace RE64
