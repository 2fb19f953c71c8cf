// The present composition's opening and its choice of the image: settings and pacing, the
// interpolation slot, the prepare hook, the shared locks, the present's framebuffer operations, and
// which render target (or RAM upload) the outputs show. Closing ends every present.

#include "present_call.hpp"

#include "re64/frame/framebuffer_manager.hpp"
#include "re64/common/render_hooks.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_target_manager.hpp"
#include "re64/gpu/render_worker.hpp"

#include "rhi/render_interface.hpp"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace RE64 {

void PresentCompositor::threadPresent(PresentQueue& queue, const Present& present, bool& swapChainValid) {
    PresentCall call(*this, queue, present, swapChainValid);
    if (!call.open() || !call.chooseTarget()) {
        return;
    }
    call.showOutputs();
}

PresentCall::PresentCall(PresentCompositor& compositor, PresentQueue& queue, const Present& present,
                         bool& swapChainValid)
    : compositor(compositor), queue(queue), present(present), swapChainValid(swapChainValid),
      shared(*queue.ext.sharedResources), shaderLibrary(*queue.ext.shaderLibrary),
      presentWorker(queue.ext.presentGraphicsWorker), timing(compositor.timing || queue.phaseTrace || queue.diagnostics.needsTiming()),
      recordingOrderLock(shared.recordingOrderMutex, std::defer_lock),
      managerLock(shared.managerMutex, std::defer_lock),
      batchScope(PerformanceCategory::Frame, "Present.Batch", present.presentId, present.workloadId, 0) {}

Timer::TimePoint PresentCall::wallClock() const {
    return timing ? compositor.clock.now() : Timer::TimePoint{};
}

uint64_t PresentCall::microsecondsSince(Timer::TimePoint start) const {
    if (!timing) {
        return 0;
    }
    const int64_t waited = Timer::deltaMicroseconds(start, compositor.clock.now());
    return waited > 0 ? uint64_t(waited) : 0;
}

void PresentCall::publish() {
    if (!published) {
        queue.notifyPresentId(present);
        published = true;
    }
}

void PresentCall::callPrepareHook() {
    const RenderHookPrepare prepare = GetRenderHookPrepare();
    if (!swapChainValid || prepare == nullptr) {
        return;
    }
    PerformanceScope scope(PerformanceCategory::Cpu, "Present.Frontend.Prepare", present.presentId,
                           present.workloadId, 0);
    prepare(queue.ext.swapChain->getWidth(), queue.ext.swapChain->getHeight());
}

void PresentCall::releaseSharedLocks() {
    targetResolveScope.reset();
    if (managerLock.owns_lock()) {
        managerLock.unlock();
    }
    if (recordingOrderLock.owns_lock()) {
        recordingOrderLock.unlock();
    }
}

bool PresentCall::open() {
    if (present.hostRedraw) {
        PerformanceProfiler::recordInstant(PerformanceCategory::Frame, "Present.HostRedraw", present.presentId,
                                           present.workloadId, 0);
    }
    rhi::RenderSwapChain* swapChain = queue.ext.swapChain;
    {
        std::lock_guard lock(shared.configurationMutex);
        presentationMode = shared.enhancementConfig.presentationMode;
        removeBlackBorders = shared.enhancementConfig.removeBlackBorders;
        filtering = shared.userConfig.filtering;
        targetRate = shared.targetRate;
        viNominalRate = shared.viNominalRate;
        resolutionScale = glm::vec2(shared.resolutionScale[0], shared.resolutionScale[1]);
        displayRate = shared.displayRate;
    }
    RuntimeHealth::value(HealthValue::TargetHz, targetRate);
    RuntimeHealth::value(HealthValue::DisplayHz, displayRate);
    RuntimeHealth::value(HealthValue::OutputWidth, swapChain->getWidth());
    RuntimeHealth::value(HealthValue::OutputHeight, swapChain->getHeight());

    // An unknown display rate (0) wraps to the largest value, so any target qualifies.
    const bool belowDisplay = targetRate <= uint32_t(displayRate - 1u);
    manualPacing = (belowDisplay || !swapChain->isPresentationRateLimited()) && viNominalRate < targetRate;

    targetResolveScope.emplace(PerformanceCategory::Cpu, "Present.TargetResolve", present.presentId,
                               present.workloadId, 0);
    {
        std::lock_guard lock(shared.outputMutex);
        slotIndex = shared.nextOutputSlot;
        if (!present.hostRedraw) {
            for (uint32_t s = 0; s < SharedQueueResources::OutputSlotCount; s++) {
                const SharedQueueResources::OutputSlot& slot = shared.outputSlots[s];
                if (slot.active && slot.presentId == present.presentId) {
                    slotIndex = s;
                    hasSlot = true;
                    frameCount = slot.frameCount;
                    generated = slot.generated;
                    waitForSuccessor = slot.waitForSuccessor;
                    break;
                }
            }
        }
    }
    if (!hasSlot && !present.hostRedraw) {
        PerformanceProfiler::recordInstant(PerformanceCategory::Wait, "Present.InterpolationSlotMissing",
                                           present.presentId, present.workloadId, slotIndex);
    }
    compositor.sums.events++;

    callPrepareHook();

    const uint64_t lockStart = PerformanceProfiler::nowNanoseconds();
    std::lock(recordingOrderLock, managerLock);
    if (lockStart != 0) {
        PerformanceProfiler::recordDuration(PerformanceCategory::Wait, "Present.WorkloadManagerMutexWait", lockStart,
                                            PerformanceProfiler::nowNanoseconds(), present.presentId,
                                            present.workloadId, 0);
    }

    if (!present.framebufferOperations.empty()) {
        RenderWorkerExecution execution(presentWorker);
        std::unordered_set<RenderTarget*> resized;
        shared.framebufferManager->performOperations(presentWorker, &queue.presentChangePool, nullptr, shaderLibrary,
                                                     nullptr, present.framebufferOperations,
                                                     *shared.renderTargetManager, resolutionScale, 0, 0, resized);
    }
    return true;
}

namespace {

// Records the VI on the thread's history when it changed, unless the present is a repeat.
void pushShownVI(PresentQueue& queue, const Present& present, uint32_t framebufferWidth) {
    if (present.paused || present.hostRedraw) {
        return;
    }
    if (!(queue.viHistory.top().vi == present.vi)) {
        queue.viHistory.pushVI(present.vi, framebufferWidth);
    }
}

bool matchesHistory(const Framebuffer& framebuffer, const VIHistory& history, const VI& shown) {
    for (const VIHistory::Entry& entry : history.entries) {
        if (framebuffer.addressStart == entry.vi.fbAddress() && framebuffer.width == entry.framebufferWidth &&
            framebuffer.siz == entry.vi.fbSiz() && entry.vi.compatibleWith(shown)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool PresentCall::chooseTarget() {
    const VI& vi = present.vi;
    if (!vi.visible()) {
        // Nothing of the game is shown, yet the frame is still cleared, drawn over and presented.
        outputCount = 1;
        generated = false;
        releaseSharedLocks();
        return true;
    }

    FramebufferManager& manager = *shared.framebufferManager;
    Framebuffer* viFramebuffer = nullptr;
    Framebuffer* presentFramebuffer = nullptr;
    if (!queue.presentFromRAM.load(std::memory_order_relaxed)) {
        viFramebuffer = manager.find(vi.fbAddress());
        presentFramebuffer = viFramebuffer;
        if (present.hasPresentFramebufferAddress) {
            Framebuffer* explicitFramebuffer = manager.find(uint32_t(present.presentFramebufferAddress));
            if (explicitFramebuffer != nullptr) {
                presentFramebuffer = explicitFramebuffer;
            }
        }
    }

    RenderTargetManager& targets = *shared.renderTargetManager;
    if (viFramebuffer != nullptr && presentFramebuffer != nullptr) {
        std::vector<uint32_t> colorImages;
        {
            std::lock_guard lock(shared.framebufferMutex);
            colorImages = shared.colorImageAddresses;
        }
        const bool skipBuffering =
            !present.hasPresentFramebufferAddress && presentationMode == PresentationMode::SkipBuffering;
        Framebuffer* chosen = nullptr;
        for (uint32_t address : colorImages) {
            Framebuffer* framebuffer = manager.find(address);
            if (framebuffer == nullptr) {
                continue;
            }
            framebuffer->displayed = false;
            if ((skipBuffering && matchesHistory(*framebuffer, queue.viHistory, vi)) ||
                framebuffer == presentFramebuffer) {
                chosen = framebuffer;
                chosen->displayed = true;
                break;
            }
        }
        if (chosen == nullptr) {
            chosen = presentFramebuffer;
        }
        targetLine.viFramebuffer = viFramebuffer;
        targetLine.presentFramebuffer = presentFramebuffer;
        targetLine.colorImages = colorImages.size();
        if (!chosen->displayed) {
            // The render thread interpolates only the marked framebuffer: this one shows as it is.
            compositor.sums.interpolationDisabled++;
            outputCount = 1;
            generated = false;
        } else {
            outputCount = hasSlot ? frameCount : 1;
            generated = hasSlot && generated;
        }

        const RenderTargetKey key(chosen->addressStart, chosen->width, chosen->siz, Framebuffer::Type::Color);
        target = targets.get(key);
        targetLine.empty = target->isEmpty();
        if (target->isEmpty()) {
            target = nullptr;
        } else if (chosen->isLastWriteDifferent(Framebuffer::Type::Color) && !chosen->lastWriteRect.isNull()) {
            RenderTarget* depth = targets.get(
                RenderTargetKey(chosen->addressStart, chosen->width, chosen->siz, Framebuffer::Type::Depth));
            if (!depth->isEmpty()) {
                const FixedRect& rect = chosen->lastWriteRect;
                RenderWorkerExecution execution(presentWorker);
                target->copyFromTarget(presentWorker, *depth, uint32_t(std::max(rect.left(false), 0)),
                                       uint32_t(std::max(rect.top(false), 0)),
                                       uint32_t(std::max(rect.width(false, true), 0)),
                                       uint32_t(std::max(rect.height(false, true), 0)), shaderLibrary);
            }
        }
        pushShownVI(queue, present, viFramebuffer->width);
        // A real frame is recorded under the locks the render thread draws under, so that it does
        // not change the target while the outputs read it; generated frames are the render
        // thread's own and need them only around each recording.
        if (target == nullptr || generated) {
            releaseSharedLocks();
        }
        return true;
    }

    // The VI framebuffer's bytes from RDRAM.
    const VI::Size size = vi.fbSize();
    outputCount = 1;
    generated = false;
    if (size.width == 0 || size.height == 0) {
        queue.skipInterpolation(present);
        publish();
        releaseSharedLocks();
        return false;
    }
    Framebuffer& ram = queue.ramFramebuffer;
    ram.addressStart = vi.fbAddress();
    ram.width = size.width;
    ram.height = size.height;
    ram.siz = vi.fbSiz();
    if (queue.ramTarget == nullptr || queue.ramTarget->multisampling.sampleCount != targets.multisampling.sampleCount) {
        queue.ramTarget = std::make_unique<RenderTarget>(ram.addressStart, Framebuffer::Type::Color,
                                                         targets.multisampling, targets.usesHDR);
    }
    RenderTarget& ramTarget = *queue.ramTarget;
    ramTarget.resize(presentWorker, size.width, size.height);
    ramTarget.resolutionScale = glm::vec2(1.0f, 1.0f);
    ramTarget.downsampleMultiplier = 1;
    ram.nativeTarget.resetBufferHistory();
    {
        RenderWorkerExecution execution(presentWorker);
        ramTarget.clearColorTarget(presentWorker);
        // A copy shorter than the picture (the switch flipped before the producer made one) shows
        // the cleared target rather than reading past the bytes.
        const uint64_t needed = uint64_t(ram.imageRowBytes(size.width)) * size.height;
        if (ram.siz != 0 && present.ramFramebufferBytes.size() >= needed) {
            FramebufferChange* change =
                ram.readChangeFromBytes(presentWorker, ram.nativeTarget, queue.ramChangePool, Framebuffer::Type::Color,
                                        0, present.ramFramebufferBytes.data(), 0, size.height, shaderLibrary);
            if (change != nullptr) {
                ramTarget.copyFromChanges(presentWorker, *change, size.width, size.height, 0, shaderLibrary);
            }
        }
    }
    queue.ramChangePool.reset();
    pushShownVI(queue, present, size.width);
    target = &ramTarget;
    targetLine.scratch = true;
    releaseSharedLocks();
    return true;
}

void PresentCall::close(bool retireSlot) {
    completePending();
    if (retireSlot && present.hostRedraw) {
        // A redraw takes the next present id. A game frame handed over since the last present made
        // its frames for that id, so they will never be shown: without retiring them here the
        // render thread, two frames on, would wait for that slot while this thread waits for it.
        queue.skipInterpolation(present);
    } else if (retireSlot) {
        {
            std::lock_guard lock(shared.outputMutex);
            SharedQueueResources::OutputSlot& slot = shared.outputSlots[slotIndex];
            if (slot.presentId == present.presentId) {
                slot.active = false;
            }
        }
        shared.outputCondition.notify_all();
    }
    releaseSharedLocks();
    // A present that ended with no output shown (an exhausted batch that produced nothing) still
    // counts as presented, so that nobody waits for it; a stop leaves it unpublished.
    if (retireSlot) {
        publish();
    }
}

} // namespace RE64
