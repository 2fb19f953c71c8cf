// The present composition's outputs: for each output frame, the wait for a generated frame, the
// swap-chain acquire, the recording of the VI image with the hooks and the inspector over it, the
// submission, the paced present call, and the completion that hands the frame back to the render
// thread (at once, or one output later when two outputs are pipelined on independent queues).

#include "present_call.hpp"

#include "re64/frame/cpu_framebuffer_renderer.hpp"
#include "re64/gpu/framebuffer_change.hpp"
#include "re64/common/render_hooks.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/passes/vi_renderer.hpp"

#include "rhi/render_interface.hpp"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace RE64 {

namespace {

constexpr rhi::RenderBarrierStages AllStages =
    rhi::RenderBarrierStage::GRAPHICS | rhi::RenderBarrierStage::COMPUTE | rhi::RenderBarrierStage::COPY;

// The entry of a per-frame list, or null when the render thread did not provide one.
template <typename T>
T* entryOf(const std::vector<T*>& list, uint32_t index) {
    return index < list.size() ? list[index] : nullptr;
}

} // namespace

void PresentCall::completeOutput(OutputCompletion& completion) {
    if (!completion.pending) {
        return;
    }
    RenderWorkerSubmissionObservation observed;
    if (completion.hasGPUWork) {
        if (queue.phaseTrace && completion.sourceWorker != nullptr) {
            observed = completion.sourceWorker->observeSubmission(completion.sourceSubmission);
        }
        const uint64_t start = PerformanceProfiler::nowNanoseconds();
        const Timer::TimePoint wall = wallClock();
        completion.worker->wait();
        if (start != 0) {
            PerformanceProfiler::recordDuration(PerformanceCategory::Wait, "Present.GPUCompletionWait", start,
                                                PerformanceProfiler::nowNanoseconds(), present.presentId,
                                                present.workloadId, completion.outputIndex);
        }
        completion.gpuWaitMicroseconds = microsecondsSince(wall);
        compositor.sums.gpuWaitMicroseconds += completion.gpuWaitMicroseconds;
        if (completion.capture) {
            queue.diagnostics.writeDiagnosticCapture();
        }
    }
    if (queue.phaseTrace) {
        recordPhase(completion, observed);
    }
    if (completion.release != 0 && hasSlot) {
        uint32_t consumed = 0;
        {
            std::lock_guard lock(shared.outputMutex);
            SharedQueueResources::OutputSlot& slot = shared.outputSlots[slotIndex];
            slot.consumedCount = std::max(slot.consumedCount, std::min(completion.release, slot.frameCount));
            consumed = slot.consumedCount;
        }
        shared.outputCondition.notify_all();
        if (completion.generated) {
            PerformanceProfiler::recordCounter("Present.OutputCompleted", double(consumed), 0, present.presentId,
                                               completion.outputIndex);
        }
    }
    completion.pending = false;
}

void PresentCall::recordPhase(const OutputCompletion& completion, const RenderWorkerSubmissionObservation& observed) {
    PresentPhaseRecord record;
    record.timestampNanoseconds = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count());
    record.presentId = present.presentId;
    record.workloadId = present.workloadId;
    record.outputIndex = completion.outputIndex;
    record.outputCount = completion.outputCount;
    record.submission = completion.submission;
    record.acquireMicroseconds = completion.acquireMicroseconds;
    record.targetWaitMicroseconds = completion.targetWaitMicroseconds;
    record.gpuWaitMicroseconds = completion.gpuWaitMicroseconds;
    if (completion.outputIndex == 0) {
        record.cursorWaitMicroseconds = queue.phaseCursorWaitMicroseconds;
        record.workloadReadyWaitMicroseconds = queue.phaseWorkloadReadyWaitMicroseconds;
    }
    record.presentCallMicroseconds = completion.presentCallMicroseconds;
    record.producerWaitMicroseconds = present.producerWaitMicroseconds;
    if (completion.sourceWorker != nullptr) {
        record.workloadWorker = completion.sourceWorker->workerId;
        record.workloadSubmission = completion.sourceSubmission;
        record.workloadObservedSubmission = observed.pendingSequence;
        record.workloadFenceState = uint32_t(observed.status);
    }
    queue.diagnostics.recordPhase(record);
}

void PresentCall::completePending() {
    for (uint32_t k = 0; k < pendingCount; k++) {
        completeOutput(completions[pendingOrder[k]]);
    }
    pendingCount = 0;
}

namespace {

// Waits until frame `index` of the slot exists or the batch is complete; false when the queue
// stopped meanwhile. The lock is held on return.
bool waitForFrame(PresentCall& call, std::unique_lock<std::mutex>& lock, uint32_t index, const char* name,
                  uint64_t& microseconds) {
    SharedQueueResources& shared = call.shared;
    SharedQueueResources::OutputSlot& slot = shared.outputSlots[call.slotIndex];
    const uint64_t start = PerformanceProfiler::nowNanoseconds();
    const Timer::TimePoint wall = call.wallClock();
    shared.outputCondition.wait(lock, [&] {
        return slot.availableCount > index || slot.complete || !call.queue.running.load(std::memory_order_acquire);
    });
    if (start != 0) {
        PerformanceProfiler::recordDuration(PerformanceCategory::Wait, name, start,
                                            PerformanceProfiler::nowNanoseconds(), call.present.presentId,
                                            call.present.workloadId, index);
    }
    microseconds = call.microsecondsSince(wall);
    return call.queue.running.load(std::memory_order_acquire);
}

} // namespace

void PresentCall::ensureSwapChainFramebuffers() {
    if (!queue.swapChainFramebuffers.empty()) {
        return;
    }
    rhi::RenderSwapChain* swapChain = queue.ext.swapChain;
    const uint32_t count = swapChain->getTextureCount();
    queue.swapChainFramebuffers.resize(count);
    for (uint32_t t = 0; t < count; t++) {
        const rhi::RenderTexture* colors[] = {swapChain->getTexture(t)};
        rhi::RenderFramebufferDesc desc;
        desc.colorAttachments = colors;
        desc.colorAttachmentsCount = 1;
        queue.swapChainFramebuffers[t] = queue.ext.device->createFramebuffer(desc);
    }
}

PresentCall::FrameChoice PresentCall::takeGeneratedFrame(OutputFrame& frame, bool independent) {
    const uint32_t i = frame.index;
    std::unique_lock lock(shared.outputMutex);
    SharedQueueResources::OutputSlot& slot = shared.outputSlots[slotIndex];
    uint64_t waited = 0;
    if (!waitForFrame(*this, lock, i, "Present.InterpolationTargetWait", waited)) {
        lock.unlock();
        completePending();
        return FrameChoice::Stopped;
    }
    frame.targetWaitMicroseconds = waited;
    compositor.sums.targetWaitMicroseconds += waited;
    if (slot.availableCount <= i) {
        // The batch ended early: show what was produced and release every announced frame.
        const uint32_t shortfall = outputCount - i;
        outputCount = i;
        compositor.sums.interpolationShortfall += shortfall;
        lock.unlock();
        completePending();
        {
            std::lock_guard relock(shared.outputMutex);
            slot.consumedCount = std::max(slot.consumedCount, slot.frameCount);
        }
        shared.outputCondition.notify_all();
        PerformanceProfiler::recordCounter("Present.InterpolationBatchExhausted", double(shortfall), 0,
                                           present.presentId, i);
        return FrameChoice::Exhausted;
    }
    frame.release = i < slot.frameCount ? i + 1 : slot.frameCount;
    frame.target = entryOf(shared.outputTargets[slotIndex], i);
    frame.ready = entryOf(shared.outputReadySemaphores[slotIndex], i);
    if (i < shared.outputSources[slotIndex].size()) {
        frame.source = shared.outputSources[slotIndex][i];
    }
    PerformanceProfiler::recordCounter("Present.OutputSelected", double(i), 0, present.presentId, slotIndex);
    // Only on independent queues does the render thread's frame i + 1 wait on frame i's
    // successor semaphore. On one shared queue it renders frame i + 1 only once this side has
    // taken frame i, so waiting for frame i + 1 here would stall both threads for good.
    if (slot.waitForSuccessor && i + 1 < slot.frameCount && independent) {
        if (!waitForFrame(*this, lock, i + 1, "Present.InterpolationSuccessorWait", waited)) {
            lock.unlock();
            completePending();
            return FrameChoice::Stopped;
        }
        compositor.sums.successorWaitMicroseconds += waited;
        if (slot.availableCount > i + 1) {
            frame.successor = entryOf(shared.outputSuccessorSemaphores[slotIndex], i);
        }
    }
    lock.unlock();
    if (outputCount > 1 && independent) {
        frame.transaction = i & 1;
        frame.pipelined = true;
    }
    return FrameChoice::Taken;
}

bool PresentCall::acquireOutputTexture(PresentQueue::PresentTransactionSlot& slot, const OutputFrame& frame,
                                       OutputCompletion& record, uint32_t& textureIndex) {
    rhi::RenderSwapChain* swapChain = queue.ext.swapChain;
    const uint64_t presentId = present.presentId;
    const uint64_t workloadId = present.workloadId;
    const uint64_t start = PerformanceProfiler::nowNanoseconds();
    const Timer::TimePoint wall = wallClock();
    swapChainValid = swapChain->acquireTexture(slot.acquireSemaphore.get(), &textureIndex);
    if (start != 0) {
        PerformanceProfiler::recordDuration(PerformanceCategory::Pacing, "Present.SwapChainAcquire", start,
                                            PerformanceProfiler::nowNanoseconds(), presentId, workloadId,
                                            swapChainValid ? uint64_t(textureIndex) : UINT64_MAX);
    }
    record.acquireMicroseconds = microsecondsSince(wall);
    compositor.sums.acquireMicroseconds += record.acquireMicroseconds;
    if (!swapChainValid) {
        return false;
    }
    compositor.sums.framesSubmitted++;
    PresentDiagnostics& diagnostics = queue.diagnostics;
    diagnostics.tracePose(presentId, workloadId, int32_t(frame.index), int32_t(outputCount), generated, frame.target);
    record.capture = diagnostics.shouldCapture(workloadId, *queue.ext.device, *swapChain);
    if (diagnostics.tookRequest() && diagnostics.targetTraceOn()) {
        PresentTargetLine line = targetLine;
        line.viAddress = present.vi.fbAddress();
        line.target = frame.target;
        line.framebufferOperations = present.framebufferOperations.size();
        if (frame.target != nullptr) {
            line.resolutionScale[0] = frame.target->resolutionScale.x;
            line.resolutionScale[1] = frame.target->resolutionScale.y;
        }
        printPresentTargetLine(line);
    }
    return true;
}

void PresentCall::submitEmptyOutput(RenderWorker* worker, const OutputFrame& frame, OutputCompletion& record) {
    // The render thread signalled the frame's semaphore and may wait on its successor: an empty
    // submission consumes the one and signals the other.
    if (frame.ready == nullptr) {
        return;
    }
    rhi::RenderCommandList* list = worker->commandList.get();
    list->begin();
    list->end();
    const rhi::RenderCommandSemaphore* waits[] = {frame.ready};
    const rhi::RenderBarrierStages waitStages[] = {AllStages};
    const rhi::RenderCommandSemaphore* signals[] = {frame.successor};
    record.submission = worker->execute(waits, waitStages, 1, signals, frame.successor != nullptr ? 1 : 0);
    record.hasGPUWork = true;
}

std::unique_lock<std::mutex> PresentCall::prepareRecording(PresentQueue::PresentTransactionSlot& slot,
                                                           const OutputFrame& frame, bool effects) {
    std::unique_lock<std::mutex> orderLock;
    if (generated && frame.target != nullptr) {
        if (effects) {
            slot.cpuFramebufferRenderer->prepare(*queue.ext.device, *frame.target, present.cpuEffectWords.data(),
                                                 present.cpuEffectWords.size(), present.presentId,
                                                 present.cpuFramebufferWidth, present.cpuFramebufferHeight);
        }
        if (frame.index > 0) {
            callPrepareHook();
        }
        const uint64_t start = PerformanceProfiler::nowNanoseconds();
        orderLock = std::unique_lock(shared.recordingOrderMutex);
        if (start != 0) {
            PerformanceProfiler::recordDuration(PerformanceCategory::Wait, "Present.RecordingOrderWait", start,
                                                PerformanceProfiler::nowNanoseconds(), present.presentId,
                                                present.workloadId, frame.index);
        }
    } else if (frame.index > 0) {
        callPrepareHook();
    }
    return orderLock;
}

void PresentCall::drawCpuFramebuffer(RenderWorker* worker, PresentQueue::PresentTransactionSlot& slot,
                                     const OutputFrame& frame, bool effects) {
    RenderTarget& shown = *frame.target;
    CpuFramebufferRenderer& cpuRenderer = *slot.cpuFramebufferRenderer;
    if (effects) {
        cpuRenderer.capture(worker, shown, present.presentId, shaderLibrary);
    }
    if (!present.framebufferOperations.empty()) {
        PerformanceScope replayScope(PerformanceCategory::Cpu, "Present.CpuChanges.ReplayAndLock", present.presentId,
                                     present.workloadId, frame.index);
        const uint32_t viAddress = present.vi.fbAddress();
        for (const FramebufferOperation& operation : present.framebufferOperations) {
            if (operation.type != FramebufferOperation::Type::WriteChanges ||
                operation.writeChanges.address != viAddress) {
                continue;
            }
            FramebufferChange* change = queue.presentChangePool.get(operation.writeChanges.id);
            if (change == nullptr || present.cpuFramebufferWidth == 0 || present.cpuFramebufferHeight == 0) {
                throw std::runtime_error("Present lost its native CPU framebuffer changes");
            }
            if (effects) {
                cpuRenderer.copyChanges(worker, shown, *change, present.cpuFramebufferWidth,
                                        present.cpuFramebufferHeight, shaderLibrary);
            } else {
                shown.copyFromChanges(worker, *change, present.cpuFramebufferWidth, present.cpuFramebufferHeight, 0,
                                      shaderLibrary);
            }
        }
    }
    if (effects) {
        PerformanceScope drawScope(PerformanceCategory::Cpu, "Present.CpuEffects.Draw", present.presentId,
                                   present.workloadId, frame.index);
        cpuRenderer.draw(worker, shown, present.cpuEffectWords.at(2), present.cpuEffectWords.at(3), shaderLibrary,
                         frame.source.weight);
        PerformanceProfiler::recordCounter("Present.CpuEffectReplay", 1.0, 0, present.presentId, frame.index);
    }
}

PresentCall::ShownImage PresentCall::resolveShownImage(RenderWorker* worker, RenderTarget* shown) {
    ShownImage image;
    if (shown == nullptr) {
        return image;
    }
    if (shown->downsampleMultiplier <= 1) {
        shown->resolveTarget(worker, shaderLibrary);
        image.texture = shown->getResolvedTexture();
        image.width = shown->width;
        image.height = shown->height;
    } else {
        shown->downsampleTarget(worker, shaderLibrary);
        image.texture = shown->downsampledTexture.get();
        image.width = shown->width / shown->downsampleMultiplier;
        image.height = shown->height / shown->downsampleMultiplier;
    }
    return image;
}

void PresentCall::recordVIImage(rhi::RenderCommandList* list, rhi::RenderFramebuffer* framebuffer,
                                PresentQueue::PresentTransactionSlot& slot, const RenderTarget& shown,
                                const ShownImage& image, uint32_t outputIndex) {
    PerformanceScope viScope(PerformanceCategory::Cpu, "Present.VI.Record", present.presentId, present.workloadId,
                             outputIndex);
    const rhi::RenderTextureBarrier toRead{image.texture, rhi::RenderTextureLayout::SHADER_READ};
    list->barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
    list->setFramebuffer(framebuffer);
    VIRenderer::RenderParams params;
    params.device = queue.ext.device;
    params.commandList = list;
    params.texture = image.texture;
    params.swapChain = queue.ext.swapChain;
    params.shaderLibrary = &shaderLibrary;
    params.resolutionScale[0] = shown.resolutionScale.x;
    params.resolutionScale[1] = shown.resolutionScale.y;
    params.downsampleMultiplier = shown.downsampleMultiplier;
    params.textureWidth = image.width;
    params.textureHeight = image.height;
    params.filtering = uint32_t(filtering);
    params.vi = &present.vi;
    params.useFramebufferSize = removeBlackBorders;
    slot.viRenderer->render(params);
}

bool PresentCall::recordOutput(PresentQueue::PresentTransactionSlot& slot, const OutputFrame& frame,
                               OutputCompletion& record, uint32_t textureIndex, bool effects,
                               std::unique_lock<std::mutex>& orderLock) {
    const uint32_t i = frame.index;
    const uint64_t presentId = present.presentId;
    const uint64_t workloadId = present.workloadId;
    RenderWorker* worker = slot.worker;
    PerformanceScope buildScope(PerformanceCategory::Cpu, "Present.CommandBuildAndSubmit", presentId, workloadId, i);
    rhi::RenderTexture* texture = queue.ext.swapChain->getTexture(textureIndex);
    rhi::RenderFramebuffer* framebuffer = queue.swapChainFramebuffers.at(textureIndex).get();
    rhi::RenderCommandList* list = worker->commandList.get();
    list->begin();
    const rhi::RenderTextureBarrier toColor{texture, rhi::RenderTextureLayout::COLOR_WRITE};
    list->barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);

    RenderTarget* shown = frame.target;
    if (shown != nullptr && generated) {
        drawCpuFramebuffer(worker, slot, frame, effects);
    }
    const ShownImage image = resolveShownImage(worker, shown);

    list->setFramebuffer(framebuffer);
    list->clearColor(0, rhi::RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
    if (image.texture != nullptr) {
        recordVIImage(list, framebuffer, slot, *shown, image, i);
    }

    bool drawnOver = false;
    const RenderHookDraw drawHook = GetRenderHookDraw();
    if (drawHook != nullptr) {
        PerformanceScope hookScope(PerformanceCategory::Cpu, "Present.Frontend.Record", presentId, workloadId, i);
        drawnOver = drawHook(list, framebuffer) || drawnOver;
    }

    PerformanceScope lockScope(PerformanceCategory::Wait, "Present.Inspector.Lock", presentId, workloadId, i);
    std::unique_lock inspectorLock(queue.inspectorMutex);
    lockScope.end();
    const bool inspectorDrawn = queue.inspector != nullptr;
    if (inspectorDrawn) {
        PerformanceScope inspectorScope(PerformanceCategory::Cpu, "Present.Inspector.Record", presentId, workloadId,
                                        i);
        queue.inspector->draw(list);
        drawnOver = true;
    }

    list->setFramebuffer(nullptr);
    if (record.capture) {
        queue.diagnostics.recordDiagnosticCapture(*list, texture);
    }
    const rhi::RenderTextureBarrier toPresent{texture, rhi::RenderTextureLayout::PRESENT};
    list->barriers(rhi::RenderBarrierStage::NONE, nullptr, 0, &toPresent, 1);
    list->end();
    const rhi::RenderCommandSemaphore* waits[] = {slot.acquireSemaphore.get(), frame.ready};
    const rhi::RenderBarrierStages waitStages[] = {rhi::RenderBarrierStage::GRAPHICS, AllStages};
    const rhi::RenderCommandSemaphore* signals[] = {queue.presentSemaphores.at(textureIndex).get(), frame.successor};
    record.submission = worker->execute(waits, waitStages, frame.ready != nullptr ? 2 : 1, signals,
                                        frame.successor != nullptr ? 2 : 1);
    record.hasGPUWork = true;
    if (inspectorDrawn) {
        queue.inspectorWorker = worker;
        queue.inspectorSubmission = record.submission;
    }
    inspectorLock.unlock();
    if (orderLock.owns_lock()) {
        orderLock.unlock();
    }
    return drawnOver;
}

void PresentCall::paceOutput(uint32_t outputIndex) {
    if (manualPacing && queue.lastPresentTime != Timer::TimePoint{}) {
        const Timer::TimePoint deadline =
            queue.lastPresentTime + std::chrono::nanoseconds(1'000'000'000ull / targetRate);
        const uint64_t start = PerformanceProfiler::nowNanoseconds();
        const Timer::TimePoint wall = wallClock();
        compositor.clock.sleepUntil(deadline);
        if (start != 0) {
            PerformanceProfiler::recordDuration(PerformanceCategory::Pacing, "Present.ManualPacing", start,
                                                PerformanceProfiler::nowNanoseconds(), present.presentId,
                                                present.workloadId, targetRate);
        }
        compositor.sums.manualPaceMicroseconds += microsecondsSince(wall);
    }
    if (queue.presentWaitSupported) {
        const uint64_t start = PerformanceProfiler::nowNanoseconds();
        const Timer::TimePoint wall = wallClock();
        HealthScope latencyHealth(HealthStage::FrameLatencyWait);
        queue.ext.swapChain->wait();
        latencyHealth.end();
        if (start != 0) {
            PerformanceProfiler::recordDuration(PerformanceCategory::Pacing, "Present.FrameLatencyWait", start,
                                                PerformanceProfiler::nowNanoseconds(), present.presentId,
                                                present.workloadId, outputIndex);
        }
        compositor.sums.frameLatencyMicroseconds += microsecondsSince(wall);
    }
}

void PresentCall::presentOutput(uint32_t outputIndex, uint32_t textureIndex, OutputCompletion& record) {
    const uint64_t presentId = present.presentId;
    const uint64_t workloadId = present.workloadId;
    paceOutput(outputIndex);

    queue.lastPresentTime = compositor.clock.now();
    const uint64_t start = PerformanceProfiler::nowNanoseconds();
    const Timer::TimePoint wall = wallClock();
    // Idle submissions stay off the queue while it presents.
    std::atomic<int32_t>& busy = presentWorker->nativeQueue->activeSubmitters;
    busy.fetch_add(1);
    HealthScope driverHealth(HealthStage::DriverPresent);
    rhi::RenderCommandSemaphore* rendered = queue.presentSemaphores.at(textureIndex).get();
    swapChainValid = queue.ext.swapChain->present(textureIndex, &rendered, 1);
    driverHealth.end();
    busy.fetch_sub(1);
    RuntimeHealth::event(swapChainValid ? HealthStage::Presented : HealthStage::PresentFailed);
    PerformanceProfiler::recordCriticalInstant(PerformanceCategory::Frame,
                                               swapChainValid ? "Present.Submitted" : "Present.SubmissionFailed",
                                               presentId, workloadId, outputIndex);
    if (start != 0) {
        PerformanceProfiler::recordDuration(PerformanceCategory::Wait, "Present.DriverPresentCall", start,
                                            PerformanceProfiler::nowNanoseconds(), presentId, workloadId,
                                            textureIndex);
    }
    record.presentCallMicroseconds = microsecondsSince(wall);
    compositor.sums.presentCallMicroseconds += record.presentCallMicroseconds;
    queue.presentIntervalTimer.logAndRestart();
    PresentReportContext context;
    context.now = compositor.clock.now();
    context.presentMilliseconds = queue.presentIntervalTimer.average();
    context.targetRate = targetRate;
    context.viNominalRate = viNominalRate;
    context.presentWait = queue.presentWaitSupported;
    context.skippedPresents = queue.skippedPresents;
    if (outputIndex == 0) {
        context.cursorWaitMicroseconds = queue.phaseCursorWaitMicroseconds;
        context.workloadWaitMicroseconds = queue.phaseWorkloadReadyWaitMicroseconds;
    }
    queue.diagnostics.afterPresentCall(compositor.sums, context);
}

void PresentCall::announceQueued(uint32_t outputIndex) {
    uint32_t queued = 0;
    {
        std::lock_guard lock(shared.outputMutex);
        SharedQueueResources::OutputSlot& outputSlot = shared.outputSlots[slotIndex];
        outputSlot.queuedCount = std::max(outputSlot.queuedCount, outputIndex + 1);
        queued = outputSlot.queuedCount;
    }
    shared.outputCondition.notify_all();
    PerformanceProfiler::recordCounter("Present.OutputQueued", double(queued), 0, present.presentId, outputIndex);
}

bool PresentCall::showOutputTexture(PresentQueue::PresentTransactionSlot& slot, const OutputFrame& frame,
                                    OutputCompletion& record, uint32_t textureIndex, bool independent) {
    const bool effects = !present.cpuEffectWords.empty();
    std::unique_lock<std::mutex> orderLock = prepareRecording(slot, frame, effects);
    const bool drawnOver = recordOutput(slot, frame, record, textureIndex, effects, orderLock);
    // Waiters learn of the present as soon as its first output is submitted.
    if (frame.index == 0) {
        publish();
    }
    if (swapChainValid) {
        presentOutput(frame.index, textureIndex, record);
    }
    if (generated && independent) {
        announceQueued(frame.index);
    }
    return drawnOver;
}

void PresentCall::settleOutput(const OutputFrame& frame, OutputCompletion& record, bool drawnOver) {
    record.pending = true;
    completions[frame.transaction] = record;
    // A captured output completes at once: the next output's capture reuses the readback buffer.
    const bool defer = frame.pipelined && swapChainValid && record.submission != 0 && !drawnOver && !record.capture &&
                       frame.index + 1 < outputCount;
    if (defer) {
        pendingOrder[pendingCount++] = frame.transaction;
        if (pendingCount == 2) {
            completeOutput(completions[pendingOrder[0]]);
            pendingOrder[0] = pendingOrder[1];
            pendingCount = 1;
        }
    } else {
        completePending();
        completeOutput(completions[frame.transaction]);
    }
}

void PresentCall::showOutputs() {
    ensureSwapChainFramebuffers();
    compositor.sums.framesRequested += outputCount;
    const bool independent = shared.submissionOrder == SharedQueueResources::IndependentNativeGpuSemaphore;

    for (uint32_t i = 0; i < outputCount; i++) {
        PerformanceScope outputScope(PerformanceCategory::Frame, "Present.OutputFrame", present.presentId,
                                     present.workloadId, i);
        OutputFrame frame;
        frame.index = i;
        frame.target = target;
        if (!generated) {
            frame.release = outputCount == 1 ? frameCount : 0;
        } else {
            const FrameChoice choice = takeGeneratedFrame(frame, independent);
            if (choice == FrameChoice::Stopped) {
                outputScope.end();
                close(false);
                return;
            }
            if (choice == FrameChoice::Exhausted) {
                break;
            }
        }

        PresentQueue::PresentTransactionSlot& slot = queue.transactionSlots[frame.transaction];
        RenderWorker* worker = slot.worker;
        if (completions[frame.transaction].pending) {
            completePending();
        }
        OutputCompletion record;
        record.worker = worker;
        record.targetWaitMicroseconds = frame.targetWaitMicroseconds;
        record.sourceWorker = frame.source.worker;
        record.sourceSubmission = frame.source.submissionSequence;
        record.generated = generated;
        record.outputIndex = i;
        record.outputCount = outputCount;
        record.release = frame.release;

        uint32_t textureIndex = 0;
        const bool hasTexture = swapChainValid && acquireOutputTexture(slot, frame, record, textureIndex);
        bool drawnOver = false;
        if (!hasTexture) {
            submitEmptyOutput(worker, frame, record);
            if (i == 0) {
                publish();
            }
        } else {
            drawnOver = showOutputTexture(slot, frame, record, textureIndex, independent);
        }
        settleOutput(frame, record, drawnOver);
    }
    close(true);
}

} // namespace RE64
