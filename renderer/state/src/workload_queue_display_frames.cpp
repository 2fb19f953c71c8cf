// The display frames of one workload: the frame as the game drew it, or the generated frames of an
// interpolation batch, each rendered on the next interpolation worker and published to the present
// thread through the workload's output slot. Render thread only.

#include "workload_queue_loop.hpp"

#include "re64/performance_profiler.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_target_manager.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/common/timer.hpp"
#include "re64/state/workload_frame_render.hpp"

#include <algorithm>

namespace RE64 {

namespace {

uint64_t microsecondsSince(Timer::TimePoint start) {
    const int64_t elapsed = Timer::deltaMicroseconds(start, Timer::current());
    return elapsed > 0 ? uint64_t(elapsed) : 0;
}

// The present side's progress through a slot's frames.
uint32_t presentProgress(const SharedQueueResources::OutputSlot& slot) {
    return std::max(slot.consumedCount, slot.queuedCount);
}

template <typename T>
void dropBeyond(std::vector<std::unique_ptr<T>>& owned, size_t size, std::vector<std::unique_ptr<T>>& dropped) {
    while (owned.size() > size) {
        dropped.push_back(std::move(owned.back()));
        owned.pop_back();
    }
}

// The batch's place among the output slots, and what the render thread's waits on the present side
// read.
struct DisplayFrameOutput {
    SharedQueueResources& shared;
    uint32_t slot;
    SharedQueueResources::OutputSlot& output;
    const SharedQueueResources::OutputSlot& previousOutput;
    bool sharedNativeQueue;
    const std::atomic<bool>& running;
    uint64_t workloadId;
};

// On one native queue, the image this batch's CPU-completed frames replace must have been submitted
// by the present thread before generated frame `g` is; false when the queue stopped meanwhile.
bool waitForReplacedImage(const DisplayFrameOutput& d, uint32_t g) {
    const uint64_t waitStart = PerformanceProfiler::nowNanoseconds();
    uint64_t previousPresent = 0;
    {
        std::unique_lock<std::mutex> lock(d.shared.outputMutex);
        d.shared.outputCondition.wait(lock, [&] {
            return !d.running || !d.sharedNativeQueue || !d.previousOutput.active ||
                   presentProgress(d.previousOutput) >= std::min(d.previousOutput.frameCount, g + 1);
        });
        previousPresent = d.previousOutput.presentId;
    }
    PerformanceProfiler::recordDuration(PerformanceCategory::Wait, "Workload.PreviousImageSubmissionWait", waitStart,
                                        PerformanceProfiler::nowNanoseconds(), d.workloadId, g, previousPresent);
    return d.running;
}

// One native queue: CPU submission order is GPU order, so frame g goes in only after the present
// thread has taken frame g - 1. False when the queue stopped meanwhile.
bool waitForTakenPredecessor(const DisplayFrameOutput& d, uint32_t g, uint64_t& waitUs) {
    const Timer::TimePoint wallStart = Timer::current();
    const uint64_t waitStart = PerformanceProfiler::nowNanoseconds();
    {
        std::unique_lock<std::mutex> lock(d.shared.outputMutex);
        d.shared.outputCondition.wait(lock, [&] { return !d.running || presentProgress(d.output) >= g; });
    }
    PerformanceProfiler::recordDuration(PerformanceCategory::Wait, "Workload.PresentSubmissionWait", waitStart,
                                        PerformanceProfiler::nowNanoseconds(), d.workloadId, g, 0);
    waitUs = microsecondsSince(wallStart);
    return d.running;
}

// Generated frame `g`'s target and semaphores; the semaphore the present side signals after frame
// g - 1 (null for the first) is returned.
rhi::RenderCommandSemaphore* claimGeneratedFrame(const DisplayFrameOutput& d, uint32_t g,
                                                 FrameRenderRequest& request) {
    rhi::RenderCommandSemaphore* chain = nullptr;
    {
        std::lock_guard<std::mutex> lock(d.shared.outputMutex);
        request.outputTarget = d.shared.outputTargets[d.slot][g];
        request.signalSemaphore = d.shared.outputReadySemaphores[d.slot][g];
        chain = g > 0 ? d.shared.outputSuccessorSemaphores[d.slot][g - 1] : nullptr;
    }
    request.targetModifier = 18 * d.slot + 1 + g;
    return chain;
}

// Publishes generated frame `g` to the present thread.
void publishGeneratedFrame(const DisplayFrameOutput& d, uint32_t g, RenderWorker* renderWorker, uint64_t submission,
                           float weight) {
    uint32_t available = 0;
    uint64_t presentId = 0;
    {
        std::lock_guard<std::mutex> lock(d.shared.outputMutex);
        d.shared.outputSources[d.slot][g] = {renderWorker, submission, weight};
        available = ++d.output.availableCount;
        presentId = d.output.presentId;
    }
    const uint64_t workerId = renderWorker != nullptr ? renderWorker->workerId : 0;
    const uint64_t place = (workerId << 32) | (uint64_t(d.slot) << 16) | g;
    PerformanceProfiler::recordCounter("Workload.OutputPublished", double(submission), d.workloadId,
                                       presentId & 0xFFFFFFFFu, place);
    PerformanceProfiler::recordCounter("Workload.OutputAvailable", double(available), d.workloadId,
                                       presentId & 0xFFFFFFFFu, place);
    d.shared.outputCondition.notify_all();
}

// The source trace's record of a workload's first display frame.
void recordDisplaySource(WorkloadTraces& traces, SourceRecord record, const Workload& w, uint64_t submission,
                         uint32_t displayFrames, bool generating) {
    const Workload::Diagnostics& d = w.diagnostics;
    record.workload = w.workloadId;
    record.present = w.presentId;
    record.triggerMessageEnqueue = d.triggerMessageEnqueue;
    record.triggerMessageDequeue = d.triggerMessageDequeue;
    record.receiverScheduled = d.receiverScheduled;
    record.gameThreadResumeSignal = d.gameThreadResumeSignal;
    record.gameThreadResumeWake = d.gameThreadResumeWake;
    record.graphicsTaskSubmit = d.graphicsTaskSubmit;
    record.displayListStart = d.displayListStart;
    record.fullSyncStart = d.fullSyncStart;
    record.producerCommit = d.producerCommit;
    record.firstSubmission = traces.diagnosticSourceTimestampNanoseconds();
    record.firstSubmissionId = submission;
    record.displayFrames = displayFrames;
    record.generated = generating ? 1 : 0;
    record.triggerMessageQueue = d.triggerMessageQueue;
    record.triggerMessageValue = d.triggerMessageValue;
    traces.recordSource(record);
}

// What the phase trace records of one display frame.
struct DisplayFramePhase {
    uint32_t frame = 0;
    uint32_t frameCount = 0;
    uint64_t presentSubmissionWaitUs = 0;
    uint64_t renderUs = 0;
    uint64_t submission = 0;
    uint32_t target = 0xFFFFFFFFu;
    uint32_t worker = 0;
};

void recordDisplayPhase(WorkloadTraces& traces, const Workload& w, const DisplayFramePhase& phase) {
    PhaseRecord record;
    record.timestampNs = WorkloadTraces::now();
    record.workload = w.workloadId;
    record.present = w.presentId;
    record.presentSubmissionWaitUs = phase.presentSubmissionWaitUs;
    record.renderUs = phase.renderUs;
    record.producerWaitUs = w.diagnostics.producerWaitUs;
    record.submission = phase.submission;
    record.frame = phase.frame;
    record.frameCount = phase.frameCount;
    record.target = phase.target;
    record.worker = phase.worker;
    traces.recordPhase(record);
}

} // namespace

void WorkloadQueue::threadGrowOutputSlot(uint32_t slot, uint32_t displayFrames, const RenderTargetKey& key) {
    SharedQueueResources& shared = *external.sharedResources;
    bool usesHDR = false;
    {
        std::lock_guard<std::mutex> lock(shared.managerMutex);
        usesHDR = shared.renderTargetManager != nullptr && shared.renderTargetManager->usesHDR;
    }
    // Objects a reset took out of the shared lists; freed after outputMutex is released.
    std::vector<std::unique_ptr<RenderTarget>> droppedTargets;
    std::vector<std::unique_ptr<rhi::RenderCommandSemaphore>> droppedSemaphores;
    std::lock_guard<std::mutex> lock(shared.outputMutex);
    std::vector<RenderTarget*>& targets = shared.outputTargets[slot];
    std::vector<rhi::RenderCommandSemaphore*>& ready = shared.outputReadySemaphores[slot];
    std::vector<rhi::RenderCommandSemaphore*>& successors = shared.outputSuccessorSemaphores[slot];
    dropBeyond(ownedOutputTargets[slot], targets.size(), droppedTargets);
    dropBeyond(ownedReadySemaphores[slot], ready.size(), droppedSemaphores);
    dropBeyond(ownedSuccessorSemaphores[slot], successors.size(), droppedSemaphores);
    // Grown, never shrunk: the largest batch seen stays allocated for the next ones.
    while (targets.size() < displayFrames) {
        ownedOutputTargets[slot].push_back(
            std::make_unique<RenderTarget>(key.address, Framebuffer::Type::Color, rhi::RenderMultisampling(), usesHDR));
        targets.push_back(ownedOutputTargets[slot].back().get());
    }
    while (ready.size() < displayFrames) {
        ownedReadySemaphores[slot].push_back(external.device->createCommandSemaphore());
        ready.push_back(ownedReadySemaphores[slot].back().get());
    }
    while (successors.size() + 1 < displayFrames) {
        ownedSuccessorSemaphores[slot].push_back(external.device->createCommandSemaphore());
        successors.push_back(ownedSuccessorSemaphores[slot].back().get());
    }
    if (shared.outputSources[slot].size() < displayFrames) {
        shared.outputSources[slot].resize(displayFrames);
    }
    shared.outputSlots[slot].invalidated = false;
}

bool WorkloadQueue::threadRenderDisplayFrames(LoopWorkload& loop) {
    SharedQueueResources& shared = *external.sharedResources;
    const Workload& w = *loop.workload;
    const WorkloadPacing::Batch& batch = loop.batch;
    const uint32_t displayFrames = static_cast<uint32_t>(batch.displayFrames);
    const bool generating = batch.generating;
    const uint32_t slot = loop.output.slot < 0 ? 0 : static_cast<uint32_t>(loop.output.slot);
    const DisplayFrameOutput out{shared,
                                 slot,
                                 shared.outputSlots[slot],
                                 shared.outputSlots[slot ^ 1u],
                                 shared.submissionOrder == SharedQueueResources::SharedNativeCpuSubmissionOrder,
                                 running,
                                 w.workloadId};

    uint32_t g = 0; // generated frames so far
    for (uint32_t i = 0; i < displayFrames; i++) {
        FrameRenderRequest request;
        DisplayFramePhase phase;
        WorkloadPacing::Weights weights;
        if (generating) {
            if (loop.output.switched && w.cpuFramebufferFrame && !waitForReplacedImage(out, g)) {
                return false;
            }
            weights = pacing.nextGeneratedFrame(batch, loop.targetRate);
            rhi::RenderCommandSemaphore* chain = claimGeneratedFrame(out, g, request);
            if (g > 0 && !w.cpuFramebufferFrame) {
                if (!out.sharedNativeQueue) {
                    // Separate queues: the GPU orders the frames; the present side signals the chain.
                    request.waitSemaphore = chain;
                } else if (!waitForTakenPredecessor(out, g, phase.presentSubmissionWaitUs)) {
                    return false;
                }
            }
        } else {
            weights = WorkloadPacing::stillWeights(w.paused, w.debuggerInterpolationWeight);
        }

        const uint32_t worker = nextInterpolationWorker();
        request.currentFrame = loop.currentFrame;
        request.previousFrame = loop.previousFrame;
        request.configuration = loopConfiguration;
        request.debuggerPairIndex = w.debuggerRenderer.framebufferIndex;
        request.debuggerGameCallIndex = w.debuggerRenderer.drawCallIndex;
        request.currentWeight = weights.current;
        request.previousWeight = weights.previous;
        request.frameDelta = batch.frameDelta;
        request.outputTargetKey = loop.target.key;
        request.outputPairIndex = loop.target.pairIndex;
        // Matching records no uploads of its own here; the matched textures drive both processors.
        request.matchUploads = false;
        request.drawUploads = false;
        request.interpolateTiles = loop.flags.textures;
        request.interpolateLookAts = loop.flags.textures;
        request.workerIndex = worker;
        const Timer::TimePoint renderStart = Timer::current();
        const uint64_t submission = threadRenderFrame(request);
        phase.renderUs = microsecondsSince(renderStart);
        loop.framesDone++;
        if (submission != 0) {
            loop.framesRendered++;
        }

        if (i == 0 && traces.sourceEnabled()) {
            recordDisplaySource(traces, loop.source, w, submission, displayFrames, generating);
        }
        if (traces.phaseEnabled()) {
            phase.frame = i;
            phase.frameCount = displayFrames;
            phase.submission = submission;
            phase.target = generating ? request.targetModifier : 0xFFFFFFFFu;
            phase.worker = worker;
            recordDisplayPhase(traces, w, phase);
        }

        if (i == 0) {
            // Without a semaphore nothing on the GPU orders this frame after the next workload's
            // uploads; its work is retired before the id waiters go on.
            if (request.signalSemaphore == nullptr) {
                retireInterpolationWorker(worker);
            }
            threadAdvanceWorkloadId(w.workloadId);
        }

        if (generating) {
            publishGeneratedFrame(out, g, interpolationWorkers[worker].get(), submission, weights.current);
            g++;
        }
        if (profileInterval != 0) {
            statistics.renderedDisplayFrames++;
        }
    }
    return true;
}

} // namespace RE64
