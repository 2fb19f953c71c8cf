// The render thread "RE64 Workload" on the recording driver, with frame rendering replaced by a
// recording stand-in: a producer thread plays the graphics thread, a consumer thread plays the
// present thread's side of the output slots, and every wait of the loop is stopped once.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "output_consumer.hpp"
#include "test_support/bounded_wait.hpp"
#include "re64/frame/framebuffer_manager.hpp"
#include "re64/frame/present.hpp"
#include "re64/state/present_queue.hpp"
#include "re64/gpu/render_target_manager.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/state/workload_frame_render.hpp"
#include "re64/state/workload_queue.hpp"
#include "recorder_double.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_interface.hpp"
#include "test_support/bounded_wait.hpp"

namespace workload_loop_test {

using RE64::SharedQueueResources;
using RE64::WorkloadQueue;

constexpr uint32_t Address = 0x100000;

// Long enough for a thread that is about to return to have done so; never a pass condition by
// itself, only the chance for a wrong early return to show.
void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

// What the loop asked of one display frame.
struct Call {
    uint64_t workloadId = 0;
    float current = 0.0f;
    float previous = 0.0f;
    float frameDelta = 0.0f;
    uint32_t targetModifier = 0;
    bool outputTarget = false;
    const rhi::RenderCommandSemaphore* wait = nullptr;
    const rhi::RenderCommandSemaphore* signal = nullptr;
    uint32_t worker = 0;
    int32_t pairIndex = -1;
    std::vector<uint32_t> frameWorkloads; // the current game frame's workload indices
};

// Frame rendering replaced: each call is recorded and answered with the next submission number.
// A call for the held workload blocks until it is released or the queue stops.
class LoopQueue final : public WorkloadQueue {
public:
    uint64_t threadRenderFrame(const RE64::FrameRenderRequest& r) override {
        std::unique_lock<std::mutex> lock(mutex);
        Call call;
        call.workloadId = workloads[r.currentFrame->workloadIndices.at(0)].workloadId;
        call.current = r.currentWeight;
        call.previous = r.previousWeight;
        call.frameDelta = r.frameDelta;
        call.targetModifier = r.targetModifier;
        call.outputTarget = r.outputTarget != nullptr;
        call.wait = r.waitSemaphore;
        call.signal = r.signalSemaphore;
        call.worker = r.workerIndex;
        call.pairIndex = r.outputPairIndex;
        call.frameWorkloads = r.currentFrame->workloadIndices;
        calls.push_back(call);
        changed.notify_all();
        dwg::test::wait_on(changed, lock, [&] { return held != call.workloadId || !running; }, "a held workload to be released");
        return nothingSubmitted ? 0 : ++submissions;
    }

    // Frames submit nothing, as frame rendering answers a frame without workloads.
    std::atomic<bool> nothingSubmitted{false};

    void hold(uint64_t workloadId) {
        std::lock_guard<std::mutex> lock(mutex);
        held = workloadId;
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            held = 0;
        }
        changed.notify_all();
    }
    void waitForCalls(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        dwg::test::wait_on(changed, lock, [&] { return calls.size() >= count; }, std::to_string(count) + " frame-rendering calls");
    }
    std::vector<Call> recorded() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }

private:
    std::mutex mutex;
    std::condition_variable changed; // mutex
    std::vector<Call> calls;         // mutex
    uint64_t held = 0;               // mutex
    uint64_t submissions = 0;        // mutex
};

// One workload as the producer closes it.
struct Plan {
    uint64_t id = 0;
    uint64_t presentId = 0;
    uint32_t viRate = 0;
    bool frame = true;
    bool cpuFramebufferFrame = false;
};

class WorkloadLoop : public testing::Test {
protected:
    ~WorkloadLoop() override {
        stop();
        RE64::PerformanceProfiler::installRecorder(nullptr);
    }

    // Stops and frees what start made, in reverse order.
    void stop() {
        if (consumer != nullptr) {
            consumer->stop();
        }
        consumer.reset();
        queue.reset();
        library.reset();
        presentWorker.reset();
        workloadWorker.reset();
        device.reset();
    }

    // Starts the queue at `targetRate` on a device with `nativeQueues` queues in its one family.
    void start(int32_t targetRate, uint32_t nativeQueues = 1, bool withConsumer = true) {
        rhi::RecordingDeviceReport report;
        report.queueFamilies[0].queueCount = nativeQueues;
        device = std::make_unique<rhi::RecordingDevice>(report);
        library = std::make_unique<RE64::ShaderLibrary>(false, false);
        library->setupCommonShaders(interface, *device);
        workloadWorker = std::make_unique<RE64::RenderWorker>(device.get(), "Workload Graphics",
                                                              rhi::RenderCommandListType::DIRECT);
        presentWorker = std::make_unique<RE64::RenderWorker>(device.get(), "Present Graphics",
                                                             rhi::RenderCommandListType::DIRECT);
        shared.framebufferManager = std::make_unique<RE64::FramebufferManager>();
        shared.renderTargetManager = &targetManager;
        // The framebuffer the VI showed last: the one generated frames replace.
        shared.framebufferManager->get(Address, 2, 16, 16).displayed = true;
        shared.userConfig.refreshRate = RE64::UserConfiguration::RefreshRate::Manual;
        shared.userConfig.refreshRateTarget = targetRate;
        RE64::PerformanceProfiler::installRecorder(&recorder);

        WorkloadQueue::External ext;
        ext.device = device.get();
        ext.workloadWorker = workloadWorker.get();
        ext.presentWorker = presentWorker.get();
        ext.presentQueue = &presentQueue;
        ext.sharedResources = &shared;
        ext.shaderLibrary = library.get();
        queue = std::make_unique<LoopQueue>();
        testing::internal::CaptureStderr();
        queue->setup(ext);
        testing::internal::GetCapturedStderr();
        if (withConsumer) {
            consumer = std::make_unique<frame_test::OutputConsumer>(shared);
        }
    }

    void produce(const Plan& plan) {
        ASSERT_TRUE(queue->waitForWorkloadSlot(plan.id));
        RE64::Workload& w = queue->writeWorkload();
        w.begin(plan.id);
        w.workloadId = plan.id;
        w.presentId = plan.presentId;
        w.isFrame = plan.frame;
        w.logicalRefreshRate = plan.viRate;
        w.cpuFramebufferFrame = plan.cpuFramebufferFrame;
        w.fbPairCount = 1;
        RE64::FramebufferPair& pair = w.fbPairs[0];
        pair.colorAddress = Address;
        pair.colorSiz = 2;
        pair.colorWidth = 16;
        pair.drawColorRect = RE64::FixedRect(0, 0, 64, 64);
        queue->advanceToNextWorkload();
    }
    // Returns once the workload with this id was finished as a whole.
    void finish(uint64_t id) {
        queue->waitForWorkloadId(id);
        queue->waitForIdle();
    }
    std::vector<Call> callsOf(uint64_t id) {
        std::vector<Call> out;
        for (const Call& call : queue->recorded()) {
            if (call.workloadId == id) {
                out.push_back(call);
            }
        }
        return out;
    }
    bool recordedEvent(const std::string& name) {
        const std::vector<std::string> lines = recorder.lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(name) != std::string::npos; });
    }
    std::string eventLine(const std::string& name) {
        for (const std::string& line : recorder.lines()) {
            if (line.find(" " + name + " ") != std::string::npos) {
                return line;
            }
        }
        return {};
    }
    // After a stop: the render thread is gone and left every lock of the render side free.
    void expectStoppedCleanly() {
        queue->waitForShutdown();
        EXPECT_FALSE(queue->renderThread.joinable());
        // The threads still running (the output consumer, the idle thread) take some of these locks for
        // a moment, so a single try may meet one of them; a lock the render thread left held is never
        // free and the bounded wait gives up naming it.
        dwg::test::wait_until(
            [&] {
                std::unique_lock<std::mutex> work(queue->workMutex, std::try_to_lock);
                std::unique_lock<std::mutex> cursor(queue->cursorMutex, std::try_to_lock);
                std::unique_lock<std::mutex> output(shared.outputMutex, std::try_to_lock);
                std::unique_lock<std::mutex> manager(shared.managerMutex, std::try_to_lock);
                std::unique_lock<std::mutex> framebuffers(shared.framebufferMutex, std::try_to_lock);
                std::unique_lock<std::mutex> configuration(shared.configurationMutex, std::try_to_lock);
                return work.owns_lock() && cursor.owns_lock() && output.owns_lock() && manager.owns_lock() &&
                       framebuffers.owns_lock() && configuration.owns_lock();
            },
            "every lock of the render side free after the stop");
    }
    // Stops the queue while it waits, with an id waiter that would never be released otherwise;
    // it returns, and the producer is refused its next slot.
    void stopWithWaiters() {
        std::atomic<int> returned{0};
        std::atomic<bool> granted{true};
        std::thread idWaiter([&] {
            queue->waitForWorkloadId(1000);
            returned++;
        });
        settle();
        queue->requestShutdown();
        idWaiter.join();
        granted = queue->waitForWorkloadSlot(1001);
        EXPECT_EQ(returned.load(), 1);
        EXPECT_FALSE(granted.load());
        expectStoppedCleanly();
    }

    rhi::RecordingInterface interface{rhi::RecordingInterfaceReport{}};
    std::unique_ptr<rhi::RecordingDevice> device;
    std::unique_ptr<RE64::ShaderLibrary> library;
    std::unique_ptr<RE64::RenderWorker> workloadWorker;
    std::unique_ptr<RE64::RenderWorker> presentWorker;
    RE64::RenderTargetManager targetManager;
    SharedQueueResources shared;
    RE64::PresentQueue presentQueue;
    RecorderDouble recorder{1, true};
    std::unique_ptr<LoopQueue> queue;
    std::unique_ptr<frame_test::OutputConsumer> consumer;
};

using WorkloadLoopDeathTest = WorkloadLoop;

// Every generated frame must come back submitted; one that does not ends the render thread, and with
// it the process.
TEST_F(WorkloadLoopDeathTest, AGeneratedFrameWithoutSubmissionEndsTheRenderThread) {
    EXPECT_DEATH(
        {
            start(120);
            queue->nothingSubmitted = true;
            produce({1, 1, 30});
            finish(1);
        },
        "Incomplete admitted interpolation output set");
}

TEST_F(WorkloadLoop, SetUpRefusesMissingObjectsAndASecondCall) {
    start(0);
    LoopQueue bare;
    EXPECT_THROW(bare.setup(WorkloadQueue::External{}), std::invalid_argument);
    EXPECT_FALSE(bare.renderThread.joinable());
    EXPECT_THROW(queue->setup(queue->external), std::logic_error);
    EXPECT_TRUE(queue->renderThread.joinable());
    EXPECT_TRUE(queue->idleThread.joinable());
}

TEST_F(WorkloadLoop, ThreeSlotsBeginAtOnceTheFourthWaitsForTheFirstToFinish) {
    start(0);
    queue->hold(1);
    for (uint64_t id = 1; id <= 3; id++) {
        SCOPED_TRACE(id);
        produce({id, 0, 30, false}); // never blocks: only the first is taken, and it is not finished
    }
    queue->waitForCalls(1);
    std::atomic<bool> fourthBegun{false};
    std::thread producer([&] { fourthBegun = queue->waitForWorkloadSlot(4); });
    settle();
    EXPECT_FALSE(fourthBegun.load()) << "slot 3 was granted while the first workload was still drawn";
    queue->release();
    producer.join();
    EXPECT_TRUE(fourthBegun.load());
    finish(3);
    const std::vector<Call> calls = queue->recorded();
    ASSERT_EQ(calls.size(), 3u);
    for (uint64_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].workloadId, i + 1);
        EXPECT_EQ(calls[i].frameWorkloads, (std::vector<uint32_t>{uint32_t(i)})); // the ring slot itself
        EXPECT_EQ(calls[i].worker, uint32_t(i));                                // round-robin workers
        EXPECT_EQ(calls[i].current, 1.0f);
        EXPECT_EQ(calls[i].previous, 0.0f);
        EXPECT_FLOAT_EQ(calls[i].frameDelta, 1.0f / 30.0f);
        EXPECT_FALSE(calls[i].outputTarget);
    }
}

TEST_F(WorkloadLoop, PausedRepeatRendersTheLastSlotAgainAndKeepsBarrierAndFrames) {
    start(60);
    produce({1, 1, 60});
    finish(1);
    int32_t barrier = 0;
    {
        std::lock_guard<std::mutex> lock(queue->cursorMutex);
        barrier = queue->barrierCursor;
    }
    const uint32_t current = queue->currentFrameIndex;
    const std::vector<uint32_t> frame = queue->gameFrames[current].workloadIndices;
    EXPECT_EQ(frame, (std::vector<uint32_t>{4 + current})) << "the frame refers to its retained copy";

    // The graphics thread re-closes the last workload as paused and asks for it again.
    RE64::Workload& last = queue->workloads[size_t(queue->previousWriteCursor())];
    last.paused = true;
    last.debuggerInterpolationWeight = 0.25f;
    queue->repeatLastWorkload();
    queue->waitForCalls(2);
    queue->waitForIdle();

    const std::vector<Call> calls = callsOf(1);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].current, 1.0f);
    EXPECT_EQ(calls[1].current, 0.25f);
    EXPECT_EQ(calls[1].previous, 0.75f);
    EXPECT_FALSE(calls[1].outputTarget) << "a paused frame is not generated";
    EXPECT_EQ(queue->currentFrameIndex, current);
    EXPECT_EQ(queue->gameFrames[current].workloadIndices, frame);
    std::lock_guard<std::mutex> lock(queue->cursorMutex);
    EXPECT_EQ(queue->barrierCursor, barrier);
}

// Frames are generated only in match mode with a VI rate below the target; everything else is
// one frame as the game drew it.
TEST_F(WorkloadLoop, StillFramesOutsideGeneration) {
    struct Case {
        const char* name;
        int32_t target;
        uint32_t vi;
        bool displayed;
        float delta;
    };
    const Case cases[] = {
        {"target at the VI rate", 60, 60, true, 1.0f / 60.0f},
        {"target 0", 0, 30, true, 1.0f / 30.0f},
        {"no present target", 120, 30, false, 1.0f / 30.0f},
        {"VI rate 0", 120, 0, true, 1.0f / 30.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.target);
        shared.framebufferManager->get(Address, 2, 16, 16).displayed = c.displayed;
        produce({1, 1, c.vi});
        finish(1);
        const std::vector<Call> calls = callsOf(1);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].current, 1.0f);
        EXPECT_EQ(calls[0].previous, 0.0f);
        EXPECT_FLOAT_EQ(calls[0].frameDelta, c.delta);
        EXPECT_FALSE(calls[0].outputTarget);
        EXPECT_EQ(calls[0].pairIndex, c.displayed ? 0 : -1);
        stop();
        shared.outputSlots[0] = {};
        shared.outputSlots[1] = {};
        shared.nextOutputSlot = 0;
    }
}

// 120 over a VI of 30 on one native queue: four generated frames per game frame, each submitted
// only once the present side took the one before (no semaphore chain).
TEST_F(WorkloadLoop, Target120OverVi30PacesFourFramesOnTheCpu) {
    start(120);
    ASSERT_EQ(shared.submissionOrder, SharedQueueResources::SharedNativeCpuSubmissionOrder);
    produce({1, 1, 30});
    produce({2, 2, 30});
    finish(2);
    const float expected[4][2] = {{0.25f, 0.0f}, {0.5f, 0.25f}, {0.75f, 0.5f}, {1.0f, 0.75f}};
    for (uint64_t id : {1u, 2u}) {
        const std::vector<Call> calls = callsOf(id);
        ASSERT_EQ(calls.size(), 4u);
        const uint32_t slot = id == 1 ? 1 : 0; // a new present takes the other slot
        for (uint32_t g = 0; g < 4; g++) {
            SCOPED_TRACE(testing::Message() << "workload " << id << " frame " << g);
            EXPECT_FLOAT_EQ(calls[g].current, expected[g][0]);
            EXPECT_FLOAT_EQ(calls[g].previous, expected[g][1]);
            EXPECT_FLOAT_EQ(calls[g].frameDelta, 1.0f / 120.0f);
            EXPECT_EQ(calls[g].targetModifier, 18 * slot + 1 + g);
            EXPECT_TRUE(calls[g].outputTarget);
            EXPECT_EQ(calls[g].signal, shared.outputReadySemaphores[slot][g]);
            EXPECT_EQ(calls[g].wait, nullptr);
        }
    }
    EXPECT_TRUE(recordedEvent("Workload.PresentSubmissionWait"));
    std::lock_guard<std::mutex> lock(shared.outputMutex);
    EXPECT_EQ(shared.outputSources[0][3].submissionSequence, 8u);
    EXPECT_EQ(shared.outputSlots[0].availableCount, 4u);
}

// With a second native queue the frames chain on the GPU: frame g waits for chain semaphore g - 1.
TEST_F(WorkloadLoop, SecondNativeQueueChainsGeneratedFramesBySemaphores) {
    start(120, 2);
    ASSERT_EQ(shared.submissionOrder, SharedQueueResources::IndependentNativeGpuSemaphore);
    produce({1, 1, 30});
    finish(1);
    const std::vector<Call> calls = callsOf(1);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].wait, nullptr);
    for (uint32_t g = 1; g < 4; g++) {
        SCOPED_TRACE(g);
        EXPECT_EQ(calls[g].wait, shared.outputSuccessorSemaphores[1][g - 1]);
        EXPECT_NE(calls[g].wait, nullptr);
    }
    EXPECT_EQ(shared.outputSuccessorSemaphores[1].size(), 3u);
    EXPECT_FALSE(recordedEvent("Workload.PresentSubmissionWait"));
}

// 500 over 20: 17 frames, then 18 whose first previous weight, -0.048 before clamping, is 0.
TEST_F(WorkloadLoop, Target500OverVi20ClampsTheSecondBatchsFirstWeight) {
    start(500);
    produce({1, 1, 20});
    produce({2, 2, 20});
    finish(2);
    const std::vector<Call> first = callsOf(1);
    const std::vector<Call> second = callsOf(2);
    ASSERT_EQ(first.size(), 17u);
    ASSERT_EQ(second.size(), 18u);
    EXPECT_FLOAT_EQ(first[0].current, 28.0f / 500.0f);
    EXPECT_EQ(second[0].previous, 0.0f);
    EXPECT_FLOAT_EQ(second[0].current, 4.0f / 500.0f);
    EXPECT_EQ(second[17].targetModifier, 18u); // slot 0, frame 17: the last of 18
    EXPECT_EQ(shared.outputTargets[0].size(), 18u);
}

// A second workload for the same present keeps the slot once the present side took what it began
// taking, and its frames replace the first one's; a new present moves to the other slot.
TEST_F(WorkloadLoop, SamePresentKeepsItsSlotNewPresentSwitches) {
    start(120);
    produce({1, 1, 30});
    produce({2, 1, 60});
    produce({3, 2, 60});
    finish(3);
    ASSERT_EQ(callsOf(1).size(), 4u);
    const std::vector<Call> second = callsOf(2);
    const std::vector<Call> third = callsOf(3);
    ASSERT_EQ(second.size(), 2u);
    ASSERT_EQ(third.size(), 2u);
    EXPECT_EQ(second[0].targetModifier, 19u) << "same present, same slot";
    EXPECT_EQ(third[0].targetModifier, 1u) << "new present, other slot";
    std::lock_guard<std::mutex> lock(shared.outputMutex);
    EXPECT_EQ(shared.outputSlots[1].frameCount, 2u);
    EXPECT_EQ(shared.outputSlots[1].presentId, 2u);
    EXPECT_EQ(shared.outputSlots[0].presentId, 3u);
    EXPECT_EQ(shared.outputTargets[1].size(), 4u) << "grown to the largest batch, never shrunk";
}

TEST_F(WorkloadLoop, ShutdownInThePresentIdWait) {
    start(120);
    presentQueue.setupRing({});
    produce({1, 1, 30}); // present 1 is never shown
    settle();
    stopWithWaiters();
    EXPECT_TRUE(queue->recorded().empty());
    EXPECT_TRUE(recordedEvent("Workload.PresentIdWait"));
    EXPECT_FALSE(recordedEvent("Workload.RenderTransactionAborted")) << "given up before its batch began";
    presentQueue.requestShutdown();
}

TEST_F(WorkloadLoop, ShutdownInTheSlotWait) {
    start(120);
    consumer->taking = false;
    {
        std::lock_guard<std::mutex> lock(shared.outputMutex);
        shared.outputSlots[1].active = true; // still shown, never let go
    }
    produce({1, 1, 30});
    settle();
    stopWithWaiters();
    EXPECT_TRUE(queue->recorded().empty());
    EXPECT_FALSE(recordedEvent("Workload.RenderTransactionAborted"));
}

TEST_F(WorkloadLoop, ShutdownInThePresentSubmissionWaitAbortsTheBatch) {
    start(120);
    consumer->taking = false; // the present side takes nothing
    produce({1, 1, 30});
    queue->waitForCalls(1);
    settle();
    stopWithWaiters();
    EXPECT_EQ(queue->recorded().size(), 1u) << "frame 1 waits for the present side to take frame 0";
    const std::string aborted = eventLine("Workload.RenderTransactionAborted");
    ASSERT_FALSE(aborted.empty());
    EXPECT_NE(aborted.find("Aborted 1 1 4"), std::string::npos) << aborted; // id, rendered, requested
    EXPECT_FALSE(queue->interpolationBatchActive.load());
}

TEST_F(WorkloadLoop, ShutdownInThePreviousImageWaitAbortsTheBatch) {
    start(120);
    consumer->taking = false;
    produce({1, 1, 120}); // not generated, but it takes slot 1, which nobody lets go
    finish(1);
    produce({2, 2, 30, true, true}); // CPU-completed frames after an image still unsubmitted
    settle();
    stopWithWaiters();
    EXPECT_TRUE(callsOf(2).empty());
    EXPECT_TRUE(recordedEvent("Workload.PreviousImageSubmissionWait"));
    const std::string aborted = eventLine("Workload.RenderTransactionAborted");
    ASSERT_FALSE(aborted.empty());
    EXPECT_NE(aborted.find("Aborted 2 0 4"), std::string::npos) << aborted;
}

} // namespace workload_loop_test
