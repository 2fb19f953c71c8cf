// The workload ring between a producer thread (standing in for the graphics thread) and a consumer
// thread that takes slots and finishes them as the render thread does, and the stop that must
// release every waiter of both sides.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "re64/gpu/render_worker.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/state/workload_queue.hpp"
#include "recording/recording_interface.hpp"

namespace {

using RE64::WorkloadQueue;

// Long enough for a thread that is about to return to have done so; never a pass condition by
// itself, only the chance for a wrong early return to show.
void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

class WorkloadRing : public testing::Test {
protected:
    WorkloadRing() { queue.running = true; }
    ~WorkloadRing() override {
        queue.requestShutdown();
        queue.waitForShutdown();
    }

    // Producer: waits for the slot of `id`, fills its id and hands it over.
    bool produce(uint64_t id) {
        if (!queue.waitForWorkloadSlot(id)) {
            return false;
        }
        queue.writeWorkload().submissionCounter = id;
        queue.advanceToNextWorkload();
        return true;
    }

    WorkloadQueue queue;
};

TEST_F(WorkloadRing, ThreeSlotsAheadThenTheFourthWaitsForTheFirstToFinish) {
    for (uint64_t id = 1; id <= 3; id++) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(produce(id)); // never blocks: nothing has been taken yet
    }
    EXPECT_EQ(queue.writeCursor, 3);

    std::atomic<bool> fourthBegun{false};
    std::thread producer([&] {
        fourthBegun = queue.waitForWorkloadSlot(4);
    });

    // The consumer takes all three handed-over slots in ring order; taking is not finishing.
    std::vector<uint64_t> taken;
    for (int i = 0; i < 3; i++) {
        const int32_t slot = queue.threadTakeWorkload();
        ASSERT_EQ(slot, i);
        taken.push_back(queue.workloads[static_cast<size_t>(slot)].submissionCounter);
    }
    EXPECT_EQ(taken, (std::vector<uint64_t>{1, 2, 3}));
    settle();
    EXPECT_FALSE(fourthBegun.load()) << "slot 3 was granted before slot 0 was finished";

    queue.threadAdvanceBarrier(); // the first workload is finished
    producer.join();
    EXPECT_TRUE(fourthBegun.load());
    {
        std::lock_guard<std::mutex> lock(queue.cursorMutex);
        EXPECT_EQ(queue.barrierCursor, 0);
        EXPECT_EQ(queue.writeCursor, 3);
    }
}

TEST_F(WorkloadRing, ProducerAndConsumerRunManyWorkloadsInOrder) {
    constexpr uint64_t Count = 200;
    std::vector<uint64_t> seen;
    std::thread consumer([&] {
        while (seen.size() < Count) {
            const int32_t slot = queue.threadTakeWorkload();
            if (slot < 0) {
                return;
            }
            const uint64_t id = queue.workloads[static_cast<size_t>(slot)].submissionCounter;
            seen.push_back(id);
            queue.threadAdvanceWorkloadId(id);
            queue.threadAdvanceBarrier();
        }
    });
    for (uint64_t id = 1; id <= Count; id++) {
        ASSERT_TRUE(produce(id));
    }
    queue.waitForWorkloadId(Count);
    consumer.join();
    ASSERT_EQ(seen.size(), Count);
    for (uint64_t i = 0; i < Count; i++) {
        ASSERT_EQ(seen[i], i + 1);
    }
}

TEST_F(WorkloadRing, RepeatTakesTheLastWrittenSlotAgainWithoutMovingTheBarrier) {
    ASSERT_TRUE(produce(7));
    ASSERT_TRUE(produce(8));
    ASSERT_EQ(queue.threadTakeWorkload(), 0);
    queue.threadAdvanceBarrier();
    ASSERT_EQ(queue.threadTakeWorkload(), 1);
    queue.threadAdvanceBarrier();
    EXPECT_EQ(queue.previousWriteCursor(), 1);

    queue.repeatLastWorkload();
    const int32_t slot = queue.threadTakeWorkload();
    ASSERT_EQ(slot, 1);
    EXPECT_EQ(queue.workloads[1].submissionCounter, 8u);
    std::lock_guard<std::mutex> lock(queue.cursorMutex);
    EXPECT_EQ(queue.barrierCursor, 1); // a paused repeat does not advance it
    EXPECT_EQ(queue.threadCursor, queue.writeCursor);
}

TEST_F(WorkloadRing, WaitForWorkloadIdReturnsOnceThatIdFinished) {
    std::atomic<bool> released{false};
    std::thread waiter([&] {
        queue.waitForWorkloadId(5);
        released = true;
    });
    queue.threadAdvanceWorkloadId(4);
    settle();
    EXPECT_FALSE(released.load());
    queue.threadAdvanceWorkloadId(5);
    waiter.join();
    EXPECT_TRUE(released.load());
    queue.waitForWorkloadId(3); // already finished: no wait
}

TEST_F(WorkloadRing, WaitForIdleReturnsBetweenWorkloads) {
    std::unique_lock<std::mutex> working(queue.workMutex);
    std::atomic<bool> idle{false};
    std::thread waiter([&] {
        queue.waitForIdle();
        idle = true;
    });
    settle();
    EXPECT_FALSE(idle.load());
    working.unlock();
    waiter.join();
    EXPECT_TRUE(idle.load());
}

// Every wait of the ring ends on a stop, and the stopped queue hands nothing over any more.
TEST_F(WorkloadRing, ShutdownReleasesEveryWaiter) {
    for (uint64_t id = 1; id <= 3; id++) {
        ASSERT_TRUE(produce(id));
    }
    std::atomic<int> returned{0};
    std::atomic<bool> slotGranted{true};
    std::atomic<int32_t> takenAfterDrain{0};
    std::thread producer([&] {
        slotGranted = queue.waitForWorkloadSlot(4); // the ring is full
        returned++;
    });
    std::thread idWaiter([&] {
        queue.waitForWorkloadId(1000); // never finishes
        returned++;
    });
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(queue.threadTakeWorkload(), i);
    }
    std::thread consumer([&] {
        takenAfterDrain = queue.threadTakeWorkload(); // nothing left to take
        returned++;
    });
    settle();
    EXPECT_EQ(returned.load(), 0);

    queue.requestShutdown();
    producer.join();
    idWaiter.join();
    consumer.join();
    EXPECT_EQ(returned.load(), 3);
    EXPECT_FALSE(slotGranted.load());
    EXPECT_EQ(takenAfterDrain.load(), -1);

    // Nothing is handed over once stopped, and no lock was left held.
    queue.advanceToNextWorkload();
    EXPECT_FALSE(queue.waitForWorkloadSlot(5));
    std::lock_guard<std::mutex> cursor(queue.cursorMutex);
    EXPECT_EQ(queue.writeCursor, 3);
    std::unique_lock<std::mutex> work(queue.workMutex, std::try_to_lock);
    EXPECT_TRUE(work.owns_lock());
}

// Before a slot is reused, its last GPU submission (which read that slot's draw data) is retired.
TEST_F(WorkloadRing, SlotWaitRetiresTheSlotsLastSubmission) {
    rhi::RecordingInterface recording{rhi::RecordingInterfaceReport{}};
    std::unique_ptr<rhi::RenderDevice> device = recording.createDevice("");
    RE64::RenderWorker worker(device.get(), "Workload Interpolation 0", rhi::RenderCommandListType::DIRECT);
    worker.commandList->begin();
    worker.commandList->end();
    const uint64_t sequence = worker.execute();
    ASSERT_NE(sequence, 0u);
    ASSERT_EQ(worker.pendingCount.load(), 1u);
    {
        std::lock_guard<std::mutex> lock(queue.cursorMutex);
        queue.slotSubmissions[static_cast<size_t>(queue.writeCursor)] = {&worker, sequence};
    }
    EXPECT_TRUE(queue.waitForWorkloadSlot(1));
    EXPECT_EQ(worker.pendingCount.load(), 0u);
}

// The render thread's output slot against a present side played by the test thread.
class OutputSlots : public WorkloadRing {
protected:
    using Slot = RE64::SharedQueueResources::OutputSlot;
    OutputSlots() { queue.external.sharedResources = &shared; }
    // The stop notifies the shared resources, so it must run while they still exist.
    ~OutputSlots() override {
        queue.requestShutdown();
        queue.waitForShutdown();
        queue.external.sharedResources = nullptr;
    }

    Slot slot(uint32_t index) {
        std::lock_guard<std::mutex> lock(shared.outputMutex);
        return shared.outputSlots[index];
    }
    template <class Change> void present(Change change) {
        {
            std::lock_guard<std::mutex> lock(shared.outputMutex);
            change();
        }
        shared.outputCondition.notify_all();
    }
    static WorkloadQueue::OutputSlotRequest request(uint64_t workload, uint64_t presentId, uint32_t frames) {
        WorkloadQueue::OutputSlotRequest r;
        r.workloadId = workload;
        r.presentId = presentId;
        r.viRate = 30;
        r.displayFrames = frames;
        r.generating = frames > 1;
        return r;
    }

    RE64::SharedQueueResources shared;
};

TEST_F(OutputSlots, NewPresentSwitchesSlotsOnceThePresentSideLetsGoOfIt) {
    present([&] { shared.outputSlots[1].active = true; }); // still shown
    WorkloadQueue::OutputSlotChoice choice;
    std::atomic<bool> done{false};
    std::thread render([&] {
        choice = queue.threadSelectOutputSlot(request(10, 5, 4));
        done = true;
    });
    settle();
    EXPECT_FALSE(done.load());
    present([&] { shared.outputSlots[1].active = false; });
    render.join();
    EXPECT_EQ(choice.slot, 1);
    EXPECT_TRUE(choice.switched);
    const Slot s = slot(1);
    EXPECT_TRUE(s.active);
    EXPECT_EQ(s.presentId, 6u); // the present after the one the workload follows shows it
    EXPECT_EQ(s.frameCount, 4u);
    EXPECT_TRUE(s.generated);
    EXPECT_TRUE(s.waitForSuccessor);
    EXPECT_EQ(shared.nextOutputSlot, 1u);
    std::lock_guard<std::mutex> lock(shared.configurationMutex);
    EXPECT_EQ(shared.viNominalRate, 30u);
}

TEST_F(OutputSlots, SamePresentKeepsItsSlotOnceStartedFramesWereTaken) {
    ASSERT_EQ(queue.threadSelectOutputSlot(request(10, 5, 4)).slot, 1);
    present([&] {
        shared.outputSlots[1].availableCount = 4;
        shared.outputSlots[1].consumedCount = 2; // half-way through the first workload's frames
    });
    WorkloadQueue::OutputSlotChoice choice;
    std::atomic<bool> done{false};
    std::thread render([&] {
        choice = queue.threadSelectOutputSlot(request(11, 5, 3));
        done = true;
    });
    settle();
    EXPECT_FALSE(done.load());
    present([&] { shared.outputSlots[1].consumedCount = 4; });
    render.join();
    EXPECT_EQ(choice.slot, 1);
    EXPECT_FALSE(choice.switched);
    const Slot s = slot(1);
    EXPECT_EQ(s.consumedCount, 0u);
    EXPECT_EQ(s.availableCount, 0u);
    EXPECT_EQ(s.frameCount, 3u); // the second workload's frames replace the first one's
    EXPECT_TRUE(s.active);
    EXPECT_EQ(s.presentId, 6u);
}

TEST_F(OutputSlots, ShutdownInTheSlotWaitGivesTheWorkloadUp) {
    present([&] { shared.outputSlots[1].active = true; });
    WorkloadQueue::OutputSlotChoice choice{7, true};
    std::thread render([&] { choice = queue.threadSelectOutputSlot(request(10, 5, 4)); });
    settle();
    queue.requestShutdown();
    render.join();
    EXPECT_EQ(choice.slot, -1);
    std::unique_lock<std::mutex> lock(shared.outputMutex, std::try_to_lock);
    EXPECT_TRUE(lock.owns_lock());
    EXPECT_EQ(shared.outputSlots[1].frameCount, 0u); // the shown slot was not touched
}

} // namespace
