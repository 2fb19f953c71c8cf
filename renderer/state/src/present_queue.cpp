#include "re64/state/present_queue.hpp"

#include "re64/frame/cpu_framebuffer_renderer.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/passes/vi_renderer.hpp"
#include "re64/performance_profiler.hpp"
#include "re64/frame/shared_queue_resources.hpp"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace RE64 {

namespace {

int32_t nextCursor(int32_t cursor) {
    return (cursor + 1) & PresentQueue::CursorMask;
}

// Passing through the waiters' mutex orders the caller's change (a cleared run flag) before their
// next check, so that none of them sleeps past the wake-up.
void wakeAll(std::mutex& mutex, std::condition_variable& condition) {
    { std::lock_guard lock(mutex); }
    condition.notify_all();
}

} // namespace

PresentQueue::PresentQueue() = default;

PresentQueue::~PresentQueue() {
    requestShutdown();
    waitForShutdown();
    {
        std::lock_guard lock(inspectorMutex);
        replaceInspector(nullptr);
    }
    // The RAM target's last use was waited for with its slot's worker when the thread stopped.
    ramTarget.reset();
    // What the thread made goes before what the queue was given; each slot drops its renderers,
    // its semaphore and then its worker, which waits for its last submission.
    for (PresentTransactionSlot& slot : transactionSlots) {
        slot.cpuFramebufferRenderer.reset();
        slot.viRenderer.reset();
        slot.acquireSemaphore.reset();
        slot.ownedWorker.reset();
        slot.worker = nullptr;
    }
    presentSemaphores.clear();
    swapChainFramebuffers.clear();
}

void PresentQueue::replaceInspector(std::unique_ptr<InspectorDrawing> next) {
    // Only the one submission needs waiting for: the present thread submits the list holding the
    // overlay before it lets go of inspectorMutex, and each later drawing supersedes the record.
    if (inspectorWorker != nullptr && inspectorSubmission != 0) {
        inspectorWorker->waitForSubmission(inspectorSubmission);
    }
    inspectorWorker = nullptr;
    inspectorSubmission = 0;
    inspector = std::move(next);
}

void PresentQueue::setup(const External& external) {
    const auto require = [](const void* pointer, const char* what) {
        if (pointer == nullptr) {
            throw std::invalid_argument(std::string("The present queue cannot start without ") + what);
        }
    };
    require(external.appWindow, "an application window");
    require(external.device, "a render device");
    require(external.swapChain, "a swap chain");
    require(external.presentGraphicsWorker, "the \"Present Graphics\" worker");
    require(external.workloadQueue, "a workload queue");
    require(external.sharedResources, "shared queue resources");
    require(composition, "a present composition");
    if (thread != nullptr) {
        throw std::logic_error("The present queue's thread is already running");
    }
    setupRing(external);
    thread = std::make_unique<std::thread>([this] { threadEntry(); });
}

void PresentQueue::setupRing(const External& external) {
    ext = external;
    shutdownTrace = std::getenv("DWG_PRESENT_SHUTDOWN_TRACE") != nullptr;
    diagnostics.initialize();
    phaseTrace = diagnostics.phaseTraceOn();
    shutdownStage.store(0, std::memory_order_relaxed);
    phaseCursorWaitMicroseconds = 0;
    phaseWorkloadReadyWaitMicroseconds = 0;
    if (ext.sharedResources != nullptr) {
        ext.sharedResources->requestedWorkloadId.store(0, std::memory_order_release);
    }
    running.store(true, std::memory_order_release);
}

void PresentQueue::requestShutdown() {
    // Traced first: once the flag is down the present thread may trace its own stages at once.
    traceShutdown("request-published");
    running.store(false, std::memory_order_release);
    if (ext.sharedResources != nullptr) {
        ext.sharedResources->notifyOutput();
    }
    wakeAll(cursorMutex, cursorCondition);
    wakeAll(presentIdMutex, presentIdCondition);
}

void PresentQueue::waitForShutdown() {
    if (thread != nullptr) {
        traceShutdown("join-begin");
        thread->join();
        traceShutdown("join-complete");
        thread.reset();
        diagnostics.dumpDiagnosticPhaseTrace();
    }
}

bool PresentQueue::hasThread() const {
    return thread != nullptr;
}

void PresentQueue::traceShutdown(const char* stage, int32_t slot) const {
    if (!shutdownTrace) {
        return;
    }
    if (slot < 0) {
        std::fprintf(stderr, "DWG_PRESENT_SHUTDOWN stage=%s\n", stage);
    } else {
        std::fprintf(stderr, "DWG_PRESENT_SHUTDOWN stage=%s slot=%d\n", stage, slot);
    }
    std::fflush(stderr);
}

void PresentQueue::advanceToNextPresent() {
    const int32_t next = nextCursor(writeCursor);
    Present& present = presents[writeCursor];
    // The render thread reads the requested id while it waits on the output condition.
    if (ext.sharedResources != nullptr) {
        ext.sharedResources->raiseRequestedWorkloadId(present.workloadId);
    }

    std::unique_lock lock(cursorMutex);
    const Timer::TimePoint waitStart = phaseTrace ? Timer::current() : Timer::TimePoint{};
    cursorCondition.wait(lock, [&] { return next != barrierCursor || !running.load(std::memory_order_acquire); });
    if (!running.load(std::memory_order_acquire)) {
        return;
    }
    if (phaseTrace) {
        const int64_t waited = Timer::deltaMicroseconds(waitStart, Timer::current());
        present.producerWaitMicroseconds = waited > 0 ? uint64_t(waited) : 0;
    } else {
        present.producerWaitMicroseconds = 0;
    }
    PerformanceProfiler::recordCriticalInstant(PerformanceCategory::Frame, "Present.Enqueued", present.presentId,
                                               present.workloadId, 0);
    writeCursor = next;
    lock.unlock();
    cursorCondition.notify_all();
}

uint32_t PresentQueue::previousWriteCursor() const {
    return writeCursor <= 0 ? uint32_t(PresentCount - 1) : uint32_t(writeCursor - 1);
}

void PresentQueue::repeatLastPresent() {
    {
        std::lock_guard lock(cursorMutex);
        readCursor = int32_t(previousWriteCursor());
    }
    cursorCondition.notify_all();
}

void PresentQueue::waitForPresentId(uint64_t presentId) {
    std::unique_lock lock(presentIdMutex);
    presentIdCondition.wait(
        lock, [&] { return presentedId >= presentId || !running.load(std::memory_order_acquire); });
}

void PresentQueue::waitForPresentId(uint64_t presentId, const std::atomic<bool>& waiterRunning) {
    std::unique_lock lock(presentIdMutex);
    presentIdCondition.wait(lock, [&] {
        return presentedId >= presentId || !running.load(std::memory_order_acquire) || !waiterRunning.load();
    });
}

void PresentQueue::wakePresentIdWaiters() {
    wakeAll(presentIdMutex, presentIdCondition);
}

void PresentQueue::waitForIdle() {
    std::lock_guard lock(presentMutex);
}

Present* PresentQueue::threadTakePresent() {
    std::unique_lock lock(cursorMutex);
    const uint64_t waitStart = PerformanceProfiler::nowNanoseconds();
    const bool timing = phaseTrace || diagnostics.needsTiming();
    const Timer::TimePoint wallStart = timing ? Timer::current() : Timer::TimePoint{};
    cursorCondition.wait(lock,
                         [&] { return readCursor != writeCursor || !running.load(std::memory_order_acquire); });
    Present* present = nullptr;
    if (running.load(std::memory_order_acquire)) {
        present = &presents[readCursor];
        readCursor = nextCursor(readCursor);
    }
    lock.unlock();
    if (timing) {
        const int64_t waited = Timer::deltaMicroseconds(wallStart, Timer::current());
        phaseCursorWaitMicroseconds = waited > 0 ? uint64_t(waited) : 0;
    }
    if (waitStart != 0) {
        PerformanceProfiler::recordDuration(PerformanceCategory::Wait, "Present.CursorWait", waitStart,
                                            PerformanceProfiler::nowNanoseconds(),
                                            present != nullptr ? present->presentId : 0,
                                            present != nullptr ? present->workloadId : 0, 0);
    }
    return present;
}

void PresentQueue::skipInterpolation(const Present& present) {
    SharedQueueResources* shared = ext.sharedResources;
    if (shared == nullptr) {
        return;
    }
    {
        std::lock_guard lock(shared->outputMutex);
        for (SharedQueueResources::OutputSlot& slot : shared->outputSlots) {
            if (slot.active && slot.presentId == present.presentId) {
                slot.active = false;
                slot.consumedCount = slot.frameCount;
                break;
            }
        }
    }
    shared->outputCondition.notify_all();
}

void PresentQueue::notifyPresentId(const Present& present) {
    {
        std::lock_guard lock(presentIdMutex);
        presentedId = present.presentId;
    }
    presentIdCondition.notify_all();
}

void PresentQueue::threadAdvanceBarrier() {
    {
        std::lock_guard lock(cursorMutex);
        barrierCursor = nextCursor(barrierCursor);
    }
    cursorCondition.notify_all();
}

void PresentQueue::reset() {
    readCursor = 0;
    writeCursor = 0;
    barrierCursor = 0;
    presentedId = 0;
}

} // namespace RE64
