#include "re64/app/application.hpp"

#include "re64/hle/interpreter.hpp"
#include "re64/frame/shared_queue_resources.hpp"

#include <mutex>
#include <stdexcept>

namespace RE64 {

void Application::processDisplayLists(uint8_t* memory, uint32_t dlStartAddress, uint32_t dlEndAddress, bool isHLE,
                                      DisplayList* hostDisplayList, uint64_t wakeEnqueuedAt, uint64_t wakeDeliveredAt,
                                      uint64_t wokenAt, uint64_t resumeRequestedAt, uint64_t resumedAt,
                                      uint32_t wakeQueue, uint32_t wakeMessage, uint64_t submitTime,
                                      bool cpuFramebufferStrict) {
    requireRunning();
    if (hostDisplayList == nullptr && memory == nullptr) {
        throw std::invalid_argument("A display list read in place needs guest memory");
    }
    // A stopping workload queue takes no more work, and the game gets no interrupt for it.
    if (!state->prepareNextWorkload(!cpuFramebufferStrict)) {
        return;
    }
    state->beginTask(cpuFramebufferStrict);

    if (workloadQueue->sourceTraceEnabled()) {
        workloadQueue->recordWorkloadSource({
            .wakeEnqueuedAt = wakeEnqueuedAt,
            .wakeDeliveredAt = wakeDeliveredAt,
            .wokenAt = wokenAt,
            .resumeRequestedAt = resumeRequestedAt,
            .resumedAt = resumedAt,
            .wakeQueue = wakeQueue,
            .wakeMessage = wakeMessage,
            .submitTime = submitTime,
            .displayListStartNanoseconds = workloadQueue->diagnosticSourceTimestampNanoseconds(),
        });
    }

    if (state->paused()) {
        // The picture stands still, but the game must not wait for its interrupts forever.
        state->dpInterrupt();
        if (isHLE) {
            state->spInterrupt();
        }
    } else {
        if (isHLE) {
            displayListApiTimer.logAndRestart();
        }
        DisplayList* rootStart =
            hostDisplayList != nullptr ? hostDisplayList : reinterpret_cast<DisplayList*>(memory + dlStartAddress);
        DisplayList* rootEnd = nullptr;
        if (dlStartAddress < dlEndAddress) {
            // A trailing partial command is not part of the root.
            rootEnd = rootStart + (dlEndAddress - dlStartAddress) / sizeof(DisplayList);
        }
        if (isHLE) {
            interpreter->processDisplayLists(dlStartAddress, rootStart, rootEnd);
            state->spInterrupt();
        } else {
            // The RDP commands raise what they raise.
            interpreter->processRDPLists(dlStartAddress, rootStart, rootEnd);
        }
    }

    if (state->pendingConfigurationSave()) {
        bool applied = false;
        {
            std::lock_guard lock(sharedQueueResources->configurationMutex);
            applied = sharedQueueResources->configurationApplied;
        }
        // Saved only once the render side runs with it, so a configuration it refuses is never kept.
        if (applied) {
            saveConfiguration();
            state->clearPendingConfigurationSave();
        }
    }
}

} // namespace RE64
