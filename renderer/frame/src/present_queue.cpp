#include "re64/present_queue.hpp"

#include "re64/performance_profiler.hpp"
#include "re64/shared_queue_resources.hpp"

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
}

void PresentQueue::setup(const External& external) {
    ext = external;
    if (ext.sharedResources != nullptr) {
        ext.sharedResources->requestedWorkloadId.store(0, std::memory_order_release);
    }
    running.store(true, std::memory_order_release);
}

void PresentQueue::requestShutdown() {
    running.store(false, std::memory_order_release);
    if (ext.sharedResources != nullptr) {
        ext.sharedResources->notifyOutput();
    }
    wakeAll(cursorMutex, cursorCondition);
    wakeAll(presentIdMutex, presentIdCondition);
}

void PresentQueue::waitForShutdown() {
    if (thread != nullptr) {
        thread->join();
        thread.reset();
    }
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

void PresentQueue::waitForIdle() {
    std::lock_guard lock(presentMutex);
}

Present* PresentQueue::threadTakePresent() {
    std::unique_lock lock(cursorMutex);
    const uint64_t waitStart = PerformanceProfiler::nowNanoseconds();
    cursorCondition.wait(lock,
                         [&] { return readCursor != writeCursor || !running.load(std::memory_order_acquire); });
    Present* present = nullptr;
    if (running.load(std::memory_order_acquire)) {
        present = &presents[readCursor];
        readCursor = nextCursor(readCursor);
    }
    lock.unlock();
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
