#pragma once

// The present thread's side of the interpolation output slots, for tests of the render thread: takes
// each published frame once its GPU work is done, and lets a slot go once it took all of its frames
// (a slot of a frame as the game drew it at once).

#include "re64/gpu/render_worker.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "test_support/bounded_wait.hpp"

#include <atomic>
#include <mutex>
#include <thread>

namespace frame_test {

class OutputConsumer {
public:
    explicit OutputConsumer(RE64::SharedQueueResources& shared) : shared(shared) {
        thread = std::thread([this] { run(); });
    }
    ~OutputConsumer() { stop(); }
    OutputConsumer(const OutputConsumer&) = delete;
    OutputConsumer& operator=(const OutputConsumer&) = delete;

    void stop() {
        {
            std::lock_guard<std::mutex> lock(shared.outputMutex);
            stopping = true;
        }
        shared.outputCondition.notify_all();
        if (thread.joinable()) {
            thread.join();
        }
    }

    // Cleared before the render thread runs: the present side then takes nothing.
    std::atomic<bool> taking{true};

private:
    using Slot = RE64::SharedQueueResources::OutputSlot;

    void run() {
        std::unique_lock<std::mutex> lock(shared.outputMutex);
        for (;;) {
            int32_t ready = -1;
            dwg::test::wait_on(shared.outputCondition, lock, [&] {
                for (uint32_t s = 0; s < RE64::SharedQueueResources::OutputSlotCount; s++) {
                    const Slot& slot = shared.outputSlots[s];
                    if (taking && (slot.consumedCount < slot.availableCount || (slot.active && !slot.generated))) {
                        ready = int32_t(s);
                    }
                }
                return stopping || ready >= 0;
            }, "an output slot to consume or the stop");
            if (stopping) {
                return;
            }
            Slot& slot = shared.outputSlots[ready];
            if (slot.generated) {
                // The frame's own submission must be done before the present reads its target; waited
                // for under the lock, so that the slot cannot restart meanwhile.
                const RE64::InterpolatedTargetSubmission source = shared.outputSources[ready][slot.consumedCount];
                if (source.worker != nullptr) {
                    source.worker->waitForSubmission(source.submissionSequence);
                }
                slot.consumedCount++;
                slot.queuedCount = slot.consumedCount;
            }
            if (!slot.generated || slot.consumedCount >= slot.frameCount) {
                slot.complete = true;
                slot.active = false;
            }
            shared.outputCondition.notify_all();
        }
    }

    RE64::SharedQueueResources& shared;
    bool stopping = false; // shared.outputMutex
    std::thread thread;
};

} // namespace frame_test
