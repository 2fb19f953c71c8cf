// The render thread "RE64 Workload": takes the handed-over workloads in ring order, waits for the
// present each one follows, matches it with the previous game frame, decides how many display
// frames it becomes and finishes it. The display frames themselves are rendered by
// threadRenderDisplayFrames.

#include "workload_queue_loop.hpp"

#include "re64/performance_profiler.hpp"
#include "re64/state/present_queue.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/common/runtime_health.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/common/thread.hpp"

#include <cstdio>
#include <stdexcept>

namespace RE64 {

namespace {

// Keeps the idle clock off the workload worker's native queue while a workload is in hand.
class SubmitterHold {
public:
    explicit SubmitterHold(RenderWorker* worker)
        : native(worker != nullptr ? worker->nativeQueue.get() : nullptr) {
        if (native != nullptr) {
            native->activeSubmitters.fetch_add(1);
        }
    }
    ~SubmitterHold() {
        if (native != nullptr) {
            native->activeSubmitters.fetch_sub(1);
        }
    }
    SubmitterHold(const SubmitterHold&) = delete;
    SubmitterHold& operator=(const SubmitterHold&) = delete;

private:
    RenderWorkerNativeQueue* native;
};

// The game frames a workload renders: entries 0 and 1 alternate while frames are matched (a paused
// repeat of the frame already current keeps both), entry 2 stands alone otherwise.
struct ChosenGameFrames {
    GameFrame* current;
    GameFrame* previous;
};

ChosenGameFrames chooseGameFrames(std::array<GameFrame, 3>& gameFrames, uint32_t& currentFrameIndex,
                                  uint32_t& previousFrameIndex, const WorkloadRecords& records, const Workload& w,
                                  bool matchMode) {
    if (!matchMode) {
        return {&gameFrames[2], &gameFrames[2]};
    }
    const GameFrame& shown = gameFrames[currentFrameIndex];
    const bool repeat = w.paused && !shown.workloadIndices.empty() &&
                        workloadAt(records, shown.workloadIndices[0]).workloadId == w.workloadId;
    if (!repeat) {
        previousFrameIndex = currentFrameIndex;
        currentFrameIndex = (currentFrameIndex + 1) & 1;
    }
    return {&gameFrames[currentFrameIndex], &gameFrames[previousFrameIndex]};
}

void countBatch(WorkloadQueue::Statistics& statistics, const WorkloadPacing::Batch& batch, bool withoutTarget) {
    statistics.workloads++;
    statistics.generatedWorkloads += batch.generating ? 1 : 0;
    statistics.requestedDisplayFrames += static_cast<uint32_t>(batch.displayFrames);
    statistics.workloadsWithoutPresentTarget += withoutTarget ? 1 : 0;
}

void traceInterpolationBatch(const Workload& w, const WorkloadQueue::PresentTarget& target,
                             const WorkloadPacing::Batch& batch, uint32_t targetRate, uint32_t viRate) {
    InterpolationTraceLine line;
    line.target = target.key.isEmpty() ? 0 : 1;
    line.generated = batch.generating ? 1 : 0;
    line.displayFrames = static_cast<uint32_t>(batch.displayFrames);
    line.targetHz = targetRate;
    line.viHz = viRate;
    line.interpolationHz = batch.interpolationRate;
    line.pairs = w.fbPairCount;
    line.candidates = target.candidates;
    line.framebuffers = target.framebuffers;
    line.enabled = target.enabled;
    line.paused = w.paused ? 1 : 0;
    InterpolationTrace::process().record(line, stderr);
}

// What the profiler learns of a rendered batch; a completed generated batch must have rendered
// every frame it admitted.
void recordBatchOutcome(const Workload& w, bool completed, bool generating, uint32_t framesDone,
                        uint32_t framesRendered, uint32_t displayFrames) {
    if (!completed) {
        PerformanceProfiler::recordCriticalInstant(PerformanceCategory::Cpu, "Workload.RenderTransactionAborted",
                                                   w.workloadId, framesRendered, displayFrames);
        return;
    }
    if (!generating) {
        return;
    }
    if (framesDone != displayFrames || framesRendered != displayFrames) {
        throw std::runtime_error("Incomplete admitted interpolation output set");
    }
    const uint64_t presentId = w.presentId;
    PerformanceProfiler::recordCounter("Workload.Interpolation.Requested", double(displayFrames), w.workloadId,
                                       presentId, displayFrames);
    PerformanceProfiler::recordCounter("Workload.Interpolation.Rendered", double(framesDone), w.workloadId,
                                       presentId, displayFrames);
    PerformanceProfiler::recordCounter("Workload.Interpolation.TimeSkipped", 0.0, w.workloadId, presentId,
                                       displayFrames);
    PerformanceProfiler::recordCounter("Workload.Interpolation.QueueSkipped", 0.0, w.workloadId, presentId,
                                       displayFrames);
}

} // namespace

void WorkloadQueue::renderThreadLoop() {
    Thread::setCurrentThreadName("RE64 Workload");
    PerformanceProfiler::setThreadName("RE64 Workload");
    for (;;) {
        if (!running) {
            retireInterpolationWorkers();
            return;
        }
        uint64_t dequeued = 0;
        const int32_t slot = threadTakeWorkload(&dequeued);
        if (slot < 0) {
            continue;
        }
        LoopWorkload loop;
        loop.source.consumerDequeue = dequeued;
        loop.slot = slot;
        threadProcessWorkload(slot, loop);
    }
}

void WorkloadQueue::threadProcessWorkload(int32_t slot, LoopWorkload& loop) {
    Workload& w = workloads[static_cast<size_t>(slot)];
    loop.workload = &w;
    const bool sourceTrace = traces.sourceEnabled();
    auto sourceTime = [&] { return sourceTrace ? traces.diagnosticSourceTimestampNanoseconds() : 0; };

    // Held for the whole workload; declared so that giving up releases them in reverse order: the
    // batch scope, the submitter count, the health scope, then workMutex.
    const uint64_t mutexWaitStart = PerformanceProfiler::nowNanoseconds();
    std::unique_lock<std::mutex> work(workMutex);
    loop.source.threadMutex = sourceTime();
    PerformanceProfiler::recordDuration(PerformanceCategory::Wait, "Workload.ThreadMutexWait", mutexWaitStart,
                                        PerformanceProfiler::nowNanoseconds(), 0, 0, 0);
    HealthScope health(HealthStage::Workload);
    SubmitterHold submitters(external.workloadWorker);
    PerformanceScope batchScope(PerformanceCategory::Frame, "Workload.Batch", w.workloadId, w.presentId, 0);

    // The present this workload follows must have been shown before it is drawn.
    const uint64_t presentWaitStart = PerformanceProfiler::nowNanoseconds();
    if (external.presentQueue != nullptr) {
        external.presentQueue->waitForPresentId(w.presentId, running);
    }
    loop.source.presentReady = sourceTime();
    PerformanceProfiler::recordDuration(PerformanceCategory::Wait, "Workload.PresentIdWait", presentWaitStart,
                                        PerformanceProfiler::nowNanoseconds(), w.workloadId, w.presentId, 0);
    if (!running) {
        return;
    }

    workloadTimer.reset();
    workloadTimer.start();
    if (!threadConfigurationUpdate({w.fbSize.width, w.fbSize.height}, loopConfiguration) || !running) {
        return;
    }
    loop.source.configuration = sourceTime();

    if (w.isFrame) {
        loop.target = threadFindPresentTarget(w);
    }
    loop.targetRate = loopConfiguration.targetRate;
    loop.viRate = w.logicalRefreshRate;
    const bool matchMode = w.isFrame && !loop.target.key.isEmpty() && loop.targetRate != 0;

    std::array<Workload*, StoredWorkloadCount> pointers{};
    for (size_t i = 0; i < pointers.size(); i++) {
        pointers[i] = &workloads[i];
    }
    const WorkloadRecords records(pointers.data(), pointers.size());
    const ChosenGameFrames frames =
        chooseGameFrames(gameFrames, currentFrameIndex, previousFrameIndex, records, w, matchMode);
    loop.currentFrame = frames.current;
    loop.previousFrame = frames.previous;
    const uint32_t slotIndex = static_cast<uint32_t>(slot);
    loop.currentFrame->set(records, &slotIndex, 1);
    if (w.isFrame) {
        sampledFrameCounter++;
    }
    const uint32_t sampleInterval = PerformanceProfiler::gpuFrameSampleInterval();
    loop.currentFrame->gpuSampled = PerformanceProfiler::gpuInstrumentationEnabled() &&
                                    (sampleInterval == 0 || sampledFrameCounter % sampleInterval == 0);

    if (matchMode) {
        HealthScope matchHealth(HealthStage::FrameMatch);
        PerformanceScope matchScope(PerformanceCategory::Cpu, "Workload.FrameMatching", w.workloadId, w.presentId, 0);
        matchingTimer.reset();
        matchingTimer.start();
        loop.currentFrame->match(records, *loop.previousFrame, loop.flags);
        // The ring slot is reused by the producer; the next game frame matches against this copy.
        loop.retainedIndex = static_cast<int32_t>(WorkloadCount + currentFrameIndex);
        workloads[static_cast<size_t>(loop.retainedIndex)].retainInterpolationSource(w);
        matchingTimer.end();
        matchingTimer.log();
    }
    loop.batch = pacing.beginGameFrame(matchMode, loop.viRate, loop.targetRate, w.paused);
    const WorkloadPacing::Batch& batch = loop.batch;
    const uint32_t displayFrames = static_cast<uint32_t>(batch.displayFrames);
    loop.source.matching = sourceTime();
    if (profileInterval != 0) {
        countBatch(statistics, batch, loop.target.key.isEmpty());
    }
    traceInterpolationBatch(w, loop.target, batch, loop.targetRate, loop.viRate);

    if (w.isFrame) {
        OutputSlotRequest request;
        request.workloadId = w.workloadId;
        request.presentId = w.presentId;
        request.viRate = loop.viRate;
        request.displayFrames = displayFrames;
        request.generating = batch.generating;
        request.cpuFramebufferFrame = w.cpuFramebufferFrame;
        loop.output = threadSelectOutputSlot(request);
        if (loop.output.slot < 0) {
            return; // stopped while the slot was still shown
        }
    }
    loop.source.slot = sourceTime();
    if (batch.generating && displayFrames != 0) {
        threadGrowOutputSlot(static_cast<uint32_t>(loop.output.slot), displayFrames, loop.target.key);
    }

    PerformanceProfiler::recordCriticalInstant(PerformanceCategory::Cpu, "Workload.InterpolationBatch", w.workloadId,
                                               w.isFrame ? displayFrames : 0,
                                               (uint64_t(loop.viRate) << 32) | loop.targetRate);
    interpolationBatchActive = true;
    const bool completed = threadRenderDisplayFrames(loop);

    if (loop.framesRendered > 0) {
        PerformanceProfiler::recordCriticalInstant(
            PerformanceCategory::Counter, "Workload.RenderTransactionSubmitted", w.workloadId, loop.framesRendered,
            w.isFrame ? (uint64_t(loop.framesDone) << 32) | displayFrames : 0);
    }
    interpolationBatchActive = false;
    recordBatchOutcome(w, completed, batch.generating, loop.framesDone, loop.framesRendered, displayFrames);

    if (loop.retainedIndex >= 0) {
        loop.currentFrame->remapWorkloadIndex(slotIndex, static_cast<uint32_t>(loop.retainedIndex));
    }
    threadConfigurationValidate();
    if (!w.paused) {
        threadAdvanceBarrier();
    }
    workloadTimer.end();
    workloadTimer.log();
    workloadTimer.reset();
}

} // namespace RE64
