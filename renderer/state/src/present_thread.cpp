// The present thread: its start, the loop that takes each published present, keeps the swap chain
// sized and the display rate current, waits for the present's workload and shows or skips it, and
// the staged stop that leaves the swap chain with one acquired image in the colour layout.

#include "re64/state/present_queue.hpp"

#include "re64/frame/cpu_framebuffer_renderer.hpp"
#include "re64/passes/vi_renderer.hpp"
#include "re64/frame/display_window.hpp"
#include "re64/frame/workload_waiter.hpp"
#include "re64/performance_profiler.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/common/thread.hpp"
#include "rhi/render_interface.hpp"

#include <SDL2/SDL_thread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace RE64 {

namespace {

constexpr const char* ThreadName = "RE64 Present";
constexpr const char* AdjacentWorkerName = "Present Graphics Adjacent ";
// No swap-chain rate known yet; also what a reported 0 stands for.
constexpr uint32_t UnknownRate = 0xFFFFFFFFu;

uint64_t elapsedMicroseconds(Timer::TimePoint start) {
    const int64_t waited = Timer::deltaMicroseconds(start, Timer::current());
    return waited > 0 ? uint64_t(waited) : 0;
}

// One semaphore per swap-chain texture; the list only ever grows.
void growSemaphores(rhi::RenderDevice* device, std::vector<std::unique_ptr<rhi::RenderCommandSemaphore>>& semaphores,
                    uint32_t count) {
    while (semaphores.size() < count) {
        semaphores.push_back(device->createCommandSemaphore());
    }
}

void storeDisplayRate(SharedQueueResources& shared, uint32_t rate) {
    std::lock_guard lock(shared.configurationMutex);
    shared.displayRate = rate;
}

} // namespace

void PresentQueue::threadEntry() {
    try {
        threadLoop();
        // The window calls leave SDL per-thread data (its error text) that SDL frees only for the
        // threads it started itself.
        SDL_TLSCleanup();
    } catch (const std::exception& exception) {
        std::fprintf(stderr, "DWG_PRESENT_FATAL escaped_exception=%s shutdown_stage=%u\n", exception.what(),
                     shutdownStage.load(std::memory_order_relaxed));
        std::fflush(stderr);
        traceShutdown("exception");
        std::abort();
    } catch (...) {
        std::fprintf(stderr, "DWG_PRESENT_FATAL escaped_unknown_exception shutdown_stage=%u\n",
                     shutdownStage.load(std::memory_order_relaxed));
        std::fflush(stderr);
        traceShutdown("unknown-exception");
        std::abort();
    }
}

void PresentQueue::threadPresent(const Present& present, bool& swapChainValid) {
    composition->threadPresent(*this, present, swapChainValid);
}

void PresentQueue::threadLoop() {
    Thread::setCurrentThreadName(ThreadName);
    PerformanceProfiler::setThreadName(ThreadName);

    rhi::RenderDevice* device = ext.device;
    rhi::RenderSwapChain* swapChain = ext.swapChain;
    SharedQueueResources& shared = *ext.sharedResources;

    // Slot 1 records beside slot 0 on a worker of its own that submits to the same queue.
    transactionSlots[0].worker = ext.presentGraphicsWorker;
    for (uint32_t i = 0; i < 2; i++) {
        PresentTransactionSlot& slot = transactionSlots[i];
        slot.acquireSemaphore = device->createCommandSemaphore();
        slot.viRenderer = std::make_unique<VIRenderer>();
        slot.cpuFramebufferRenderer = std::make_unique<CpuFramebufferRenderer>();
        if (i == 1) {
            slot.ownedWorker = std::make_unique<RenderWorker>(device, AdjacentWorkerName + std::to_string(i),
                                                              rhi::RenderCommandListType::DIRECT,
                                                              ext.presentGraphicsWorker);
            slot.worker = slot.ownedWorker.get();
        }
    }
    growSemaphores(device, presentSemaphores, swapChain->getTextureCount());

    const rhi::RenderDeviceCapabilities& capabilities = device->getCapabilities();
    presentWaitSupported = capabilities.presentWait;
    const bool displayTiming = capabilities.displayTiming;
    // Wall-clock waits are only measured for the phase trace and the pacing reports.
    const bool timing = phaseTrace || diagnostics.needsTiming();

    bool swapChainValid = !swapChain->needsResize();
    uint32_t lastSwapChainRate = UnknownRate;

    while (running.load(std::memory_order_acquire)) {
        Present* taken = threadTakePresent();
        if (taken == nullptr) {
            continue;
        }
        const Present& present = *taken;
        std::unique_lock presentLock(presentMutex);

        bool resizeAttempted = false;
        if (swapChain->needsResize() || !swapChainValid) {
            PerformanceScope scope(PerformanceCategory::Frame, "Present.Resize", present.presentId,
                                   present.workloadId, 0);
            resizeAttempted = true;
            // Nothing of either slot may still use the old images when they go.
            for (PresentTransactionSlot& slot : transactionSlots) {
                slot.worker->waitIfPending();
            }
            RenderWorker* worker = ext.presentGraphicsWorker;
            worker->commandList->begin();
            worker->commandList->end();
            worker->execute();
            worker->wait();
            swapChainFramebuffers.clear();
            swapChainValid = swapChain->resize();
            if (swapChainValid) {
                const uint32_t width = swapChain->getWidth();
                const uint32_t height = swapChain->getHeight();
                {
                    std::lock_guard lock(shared.configurationMutex);
                    if (width != shared.swapChainWidth || height != shared.swapChainHeight) {
                        shared.swapChainSizeChanged = true;
                    }
                    shared.swapChainWidth = width;
                    shared.swapChainHeight = height;
                }
                growSemaphores(device, presentSemaphores, swapChain->getTextureCount());
            }
        }
        if (resizeAttempted || ext.appWindow->detectWindowMoved()) {
            ext.appWindow->detectRefreshRate();
            storeDisplayRate(shared, std::min(lastSwapChainRate, ext.appWindow->getRefreshRate()));
        }

        if (displayTiming && swapChainValid) {
            uint32_t swapChainRate = swapChain->getRefreshRate();
            if (swapChainRate == 0) {
                swapChainRate = UnknownRate;
            }
            if (swapChainRate != lastSwapChainRate) {
                storeDisplayRate(shared, std::min(swapChainRate, ext.appWindow->getRefreshRate()));
                lastSwapChainRate = swapChainRate;
            }
        }

        const bool skipped = (resizeAttempted && !swapChainValid) || swapChain->isEmpty();
        if (skipped) {
            skippedPresents++;
        }

        PerformanceProfiler::recordCriticalInstant(PerformanceCategory::Frame, "Present.Dequeued", present.presentId,
                                                   present.workloadId, 0);
        const uint64_t waitStart = PerformanceProfiler::nowNanoseconds();
        const Timer::TimePoint wallStart = timing ? Timer::current() : Timer::TimePoint{};
        ext.workloadQueue->waitForWorkloadId(present.workloadId);
        if (waitStart != 0) {
            PerformanceProfiler::recordDuration(PerformanceCategory::Wait, "Present.WorkloadReadyWait", waitStart,
                                                PerformanceProfiler::nowNanoseconds(), present.presentId,
                                                present.workloadId, 0);
        }
        if (timing) {
            phaseWorkloadReadyWaitMicroseconds = elapsedMicroseconds(wallStart);
        }

        // A stop that came while the workload was awaited drops the present: nobody is left to
        // show it to, and every waiter was released by the stop itself.
        if (!running.load(std::memory_order_acquire)) {
            continue;
        }

        if (skipped) {
            skipInterpolation(present);
            notifyPresentId(present);
        } else {
            threadPresent(present, swapChainValid);
        }

        phaseCursorWaitMicroseconds = 0;
        phaseWorkloadReadyWaitMicroseconds = 0;
        if (!present.paused) {
            // The operations' change records were made for this present alone. Only a write of
            // changes names one; the other operations name tile copies.
            Present& owned = *taken;
            if (!owned.framebufferOperations.empty()) {
                const FramebufferOperation& first = owned.framebufferOperations.front();
                if (first.type == FramebufferOperation::Type::WriteChanges) {
                    presentChangePool.release(first.writeChanges.id);
                }
                owned.framebufferOperations.clear();
            }
            threadAdvanceBarrier();
        }
    }

    threadShutdown();
}

void PresentQueue::threadShutdown() {
    const auto stage = [this](uint32_t value, const char* text, int32_t slot = -1) {
        shutdownStage.store(value, std::memory_order_relaxed);
        traceShutdown(text, slot);
    };

    stage(1, "loop-exit");
    for (int32_t i = 0; i < 2; i++) {
        stage(uint32_t(2 + i), "transaction-wait-begin", i);
        transactionSlots[i].worker->waitIfPending();
        traceShutdown("transaction-wait-complete", i);
    }

    // The image acquired here is moved to the colour layout and never presented: the acquire's
    // semaphore is consumed by the transition, and no half-drawn frame reaches the screen.
    stage(4, "acquire-begin");
    rhi::RenderSwapChain* swapChain = ext.swapChain;
    PresentTransactionSlot& slot = transactionSlots[0];
    uint32_t textureIndex = 0;
    const char* outcome = "acquire-miss";
    if (!swapChain->isEmpty() && swapChain->acquireTexture(slot.acquireSemaphore.get(), &textureIndex)) {
        traceShutdown("acquire-complete");
        RenderWorker* worker = ext.presentGraphicsWorker;
        stage(5, "transition-record-begin");
        worker->commandList->begin();
        const rhi::RenderTextureBarrier toColor{swapChain->getTexture(textureIndex),
                                                rhi::RenderTextureLayout::COLOR_WRITE};
        worker->commandList->barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
        worker->commandList->end();
        traceShutdown("transition-record-complete");

        stage(6, "transition-submit-begin");
        const rhi::RenderCommandSemaphore* waitSemaphores[] = {slot.acquireSemaphore.get()};
        const rhi::RenderBarrierStages waitStages[] = {rhi::RenderBarrierStage::GRAPHICS |
                                                       rhi::RenderBarrierStage::COMPUTE |
                                                       rhi::RenderBarrierStage::COPY};
        worker->execute(waitSemaphores, waitStages, 1, nullptr, 0);
        traceShutdown("transition-submit-complete");

        stage(7, "transition-wait-begin");
        worker->wait();
        outcome = "transition-wait-complete";
    }
    traceShutdown(outcome);
    stage(8, "thread-return");
}

} // namespace RE64
