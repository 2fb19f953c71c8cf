// The render thread's choice of interpolation output slot for a game-frame workload. The present
// thread reads the slots under the same mutex and clears `active` when it is done with one.

#include "re64/state/workload_queue.hpp"

#include "re64/performance_profiler.hpp"
#include "re64/frame/shared_queue_resources.hpp"

namespace RE64 {

WorkloadQueue::OutputSlotChoice WorkloadQueue::threadSelectOutputSlot(const OutputSlotRequest& request) {
    SharedQueueResources& shared = *external.sharedResources;
    {
        std::lock_guard<std::mutex> lock(shared.configurationMutex);
        shared.viNominalRate = request.viRate;
    }
    OutputSlotChoice choice;
    std::unique_lock<std::mutex> lock(shared.outputMutex);
    const uint32_t current = shared.nextOutputSlot;
    const uint64_t waitStart = PerformanceProfiler::nowNanoseconds();
    uint32_t slotIndex = current;
    if (request.presentId != outputSlotPresentId) {
        // A new present: the other slot, once the present side no longer shows it.
        slotIndex = current ^ 1u;
        shared.outputCondition.wait(lock, [&] { return !shared.outputSlots[slotIndex].active || !running; });
        PerformanceProfiler::recordDuration(PerformanceCategory::Wait, "Workload.InterpolationSlotWait", waitStart,
                                            PerformanceProfiler::nowNanoseconds(), request.workloadId, slotIndex, 0);
        shared.nextOutputSlot = slotIndex;
        outputSlotPresentId = request.presentId;
        if (!running) {
            return choice;
        }
        choice.switched = true;
    } else if (request.generating) {
        // The same present: the present side must not be half-way through this slot's frames.
        const SharedQueueResources::OutputSlot& slot = shared.outputSlots[slotIndex];
        shared.outputCondition.wait(lock, [&] {
            return slot.consumedCount == 0 || slot.consumedCount >= slot.availableCount || !running;
        });
        PerformanceProfiler::recordDuration(PerformanceCategory::Wait, "Workload.InterpolationSlotWait", waitStart,
                                            PerformanceProfiler::nowNanoseconds(), request.workloadId, slotIndex, 0);
        if (!running) {
            return choice;
        }
    } else if (!running) {
        return choice;
    }
    SharedQueueResources::OutputSlot& slot = shared.outputSlots[slotIndex];
    slot.consumedCount = 0;
    slot.queuedCount = 0;
    slot.availableCount = 0;
    slot.frameCount = request.displayFrames;
    slot.complete = false;
    slot.generated = request.generating;
    slot.waitForSuccessor = !request.cpuFramebufferFrame;
    if (choice.switched) {
        slot.active = true;
        slot.presentId = request.presentId + 1;
    }
    choice.slot = static_cast<int32_t>(slotIndex);
    return choice;
}

} // namespace RE64
