#include "re64/frame/shared_queue_resources.hpp"

#include "re64/frame/framebuffer_manager.hpp"

namespace RE64 {

SharedQueueResources::SharedQueueResources() = default;

SharedQueueResources::~SharedQueueResources() = default;

uint32_t SharedQueueResources::readDisplayRate() const {
    std::lock_guard lock(configurationMutex);
    return displayRate;
}

void SharedQueueResources::raiseRequestedWorkloadId(uint64_t id) {
    uint64_t current = requestedWorkloadId.load(std::memory_order_relaxed);
    while (current < id &&
           !requestedWorkloadId.compare_exchange_weak(current, id, std::memory_order_release, std::memory_order_relaxed)) {
    }
    notifyOutput();
}

void SharedQueueResources::notifyOutput() {
    // Passing through the mutex orders the caller's change before any waiter's next check, so a
    // waiter between its check and its wait cannot miss the wake-up.
    { std::lock_guard lock(outputMutex); }
    outputCondition.notify_all();
}

} // namespace RE64
