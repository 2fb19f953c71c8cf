// Render workers on the recording driver: submissions complete at once unless the test holds a
// worker's fence, so pending work, busy locks and queue sharing are set up exactly.
#include "render_worker_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using RE64::RenderWorker;
using RE64::RenderWorkerQueueWorkState;
using rhi::RenderCommandListType;
using render_worker_test::HeldFence;
using render_worker_test::LockedElsewhere;
using render_worker_test::submitEmpty;
using Status = RE64::RenderWorkerSubmissionStatus;
using render_worker_test::Direct;

// Runs `call` on another thread. A call that has not returned by a generous deadline is blocked on
// the held fence: the fence is let go so the call can finish, and the test fails.
template <typename Call>
auto returnsAtOnce(HeldFence& held, Call call) {
    auto result = std::async(std::launch::async, call);
    if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the call waited for the held fence";
        held.release();
    }
    return result.get();
}

size_t occupied(const auto& slots) {
    size_t count = 0;
    for (const RenderWorker* worker : slots) {
        count += worker != nullptr ? 1 : 0;
    }
    return count;
}

TEST(RenderWorker, WaitForSubmissionReturnsFalseAtOnceUnlessAskedForThePendingOne) {
    rhi::RecordingDevice device;
    RenderWorker worker(&device, "Worker", Direct);
    RenderWorker other(&device, "Other", Direct);
    const uint64_t older = submitEmpty(worker);
    const uint64_t pending = submitEmpty(worker); // retires `older`, which completed at once
    HeldFence held(worker);
    const uint64_t another = submitEmpty(other);
    ASSERT_GT(pending, older);
    ASSERT_GT(another, pending) << "one native queue numbers both workers' submissions";

    const struct {
        const char* what;
        uint64_t sequence;
    } cases[] = {{"zero", 0}, {"older", older}, {"another worker's", another}, {"newer", pending + 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(returnsAtOnce(held, [&] { return worker.waitForSubmission(c.sequence); }));
        EXPECT_EQ(worker.pendingCount.load(), 1u);
        EXPECT_EQ(worker.pendingSequence, pending);
    }
    held.release();
    EXPECT_TRUE(worker.waitForSubmission(pending));
    EXPECT_EQ(worker.pendingCount.load(), 0u);
    EXPECT_FALSE(worker.waitForSubmission(pending)) << "already retired";
    EXPECT_TRUE(other.waitForSubmission(another));
    EXPECT_EQ(worker.queuePendingCount->load(), 0u);
}

TEST(RenderWorker, ObserveSubmissionInEachState) {
    rhi::RecordingDevice device;
    RenderWorker worker(&device, "Worker", Direct);
    const uint64_t older = submitEmpty(worker);
    const uint64_t pending = submitEmpty(worker);
    HeldFence held(worker);

    enum class Situation { Held, LockedElsewhere, Released, Retired };
    const struct {
        Situation situation;
        uint64_t asked;
        Status status;
        uint64_t reported;
    } cases[] = {
        {Situation::Held, pending, Status::Pending, pending},
        {Situation::Held, older, Status::Superseded, pending},
        {Situation::Held, pending + 1, Status::Unknown, pending},
        {Situation::Held, 0, Status::Unknown, 0},
        {Situation::LockedElsewhere, pending, Status::Busy, 0},
        {Situation::Released, pending, Status::Complete, pending},
        {Situation::Released, older, Status::Superseded, pending},
        {Situation::Retired, pending, Status::Retired, 0},
        {Situation::Retired, older, Status::Retired, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "situation " << int(c.situation) << " asked " << c.asked);
        std::unique_ptr<LockedElsewhere> locked;
        switch (c.situation) {
        case Situation::Held:
            break;
        case Situation::LockedElsewhere:
            locked = std::make_unique<LockedElsewhere>(worker.pendingMutex);
            break;
        case Situation::Released:
            held.release();
            break;
        case Situation::Retired:
            worker.wait();
            break;
        }
        const RE64::RenderWorkerSubmissionObservation seen = worker.observeSubmission(c.asked);
        EXPECT_EQ(seen.status, c.status);
        EXPECT_EQ(seen.pendingSequence, c.reported);
    }
    EXPECT_EQ(worker.pendingCount.load(), 0u) << "observing never retires; the wait did";
}

// A queue type that cannot report fence status (the interface's own answer).
class StatuslessQueue : public rhi::RecordingCommandQueue {
public:
    using RecordingCommandQueue::RecordingCommandQueue;
    uint32_t queryCommandFenceStatus(rhi::RenderCommandFence* fence) override {
        return RenderCommandQueue::queryCommandFenceStatus(fence);
    }
};

class StatuslessDevice : public rhi::RecordingDevice {
public:
    std::unique_ptr<rhi::RenderCommandQueue> createCommandQueue(RenderCommandListType type) override {
        countCreation(rhi::RecordingObjectKind::CommandQueue);
        return std::make_unique<StatuslessQueue>(this, type);
    }
};

TEST(RenderWorker, ObserveQueueWorkStateOfALogicalQueue) {
    rhi::RecordingDevice device;
    RenderWorker root(&device, "Root", Direct);
    RenderWorker child(&device, "Child", Direct, &root);
    RenderWorker stranger(&device, "Stranger", Direct); // same physical queue, another logical one

    {
        // Nothing pending: answered without the owners' lock. Were it taken, the call would block
        // until the other thread lets the lock go.
        auto owners = std::make_unique<LockedElsewhere>(root.queueOwners->mutex);
        auto state = std::async(std::launch::async, [&] { return root.observeQueueWorkState(); });
        if (state.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the observer waited for the owners' lock";
        }
        owners.reset();
        EXPECT_EQ(state.get(), RenderWorkerQueueWorkState::Idle);
    }
    HeldFence heldStranger(stranger);
    submitEmpty(stranger);
    EXPECT_EQ(root.observeQueueWorkState(), RenderWorkerQueueWorkState::Idle) << "another logical queue's work";

    submitEmpty(child);
    EXPECT_EQ(root.observeQueueWorkState(), RenderWorkerQueueWorkState::CompletedOnly);
    {
        HeldFence held(root);
        submitEmpty(root);
        EXPECT_EQ(child.observeQueueWorkState(), RenderWorkerQueueWorkState::Pending);
        LockedElsewhere locked(child.pendingMutex);
        EXPECT_EQ(root.observeQueueWorkState(), RenderWorkerQueueWorkState::Pending)
            << "the root's slot comes first, and its unsignalled fence ends the walk";
    }
    {
        LockedElsewhere locked(child.pendingMutex);
        EXPECT_EQ(root.observeQueueWorkState(), RenderWorkerQueueWorkState::Indeterminate);
    }
    EXPECT_EQ(root.queuePendingCount->load(), 2u);
    EXPECT_EQ(root.observeQueueWorkState(), RenderWorkerQueueWorkState::CompletedOnly);
    child.waitForSharedQueueSubmissions();
    EXPECT_EQ(root.pendingCount.load() + child.pendingCount.load(), 0u);
    EXPECT_EQ(root.queuePendingCount->load(), 0u);
    EXPECT_EQ(root.observeQueueWorkState(), RenderWorkerQueueWorkState::Idle);
    EXPECT_EQ(stranger.pendingCount.load(), 1u) << "another logical queue is left alone";
    heldStranger.release();

    StatuslessDevice statusless;
    RenderWorker blind(&statusless, "Blind", Direct);
    submitEmpty(blind);
    EXPECT_EQ(blind.observeQueueWorkState(), RenderWorkerQueueWorkState::Indeterminate);
    EXPECT_EQ(blind.observeSubmission(blind.pendingSequence).status, Status::Unknown);
    RenderWorker idle(&statusless, "Idle", Direct);
    std::atomic<bool> busy{false};
    idle.commandList->begin();
    idle.commandList->end();
    EXPECT_EQ(idle.executeIfIdle(busy), 0u) << "work it cannot see finished counts as unfinished";
    blind.wait();
    EXPECT_NE(idle.executeIfIdle(busy), 0u);
}

TEST(RenderWorker, ExecuteIfIdleRefusesWheneverSomethingCouldBeDelayed) {
    struct Scene {
        rhi::RecordingDevice device;
        std::atomic<bool> busy{false};
        RenderWorker idle{&device, "Idle", Direct};
        RenderWorker other{&device, "Other", Direct};
    };
    using Setup = std::function<std::shared_ptr<void>(Scene&)>;
    const auto nothing = std::shared_ptr<void>();
    const struct {
        const char* why;
        Setup setup;
    } refusals[] = {
        {"the busy flag is set",
         [&](Scene& s) {
             s.busy = true;
             return nothing;
         }},
        {"this worker has a pending submission",
         [&](Scene& s) {
             submitEmpty(s.idle);
             return nothing;
         }},
        {"another worker's fence is not signalled",
         [&](Scene& s) {
             auto held = std::make_shared<HeldFence>(s.other);
             submitEmpty(s.other);
             return std::static_pointer_cast<void>(held);
         }},
        {"another part keeps idle work out of the queue",
         [&](Scene& s) {
             s.idle.nativeQueue->activeSubmitters++;
             return std::shared_ptr<void>(nullptr, [&s](void*) { s.idle.nativeQueue->activeSubmitters--; });
         }},
        {"an execute is under way",
         [&](Scene& s) {
             // The other worker's second execute blocks retiring its first, held submission.
             submitEmpty(s.other);
             auto held = std::make_shared<HeldFence>(s.other);
             auto running = std::make_shared<std::thread>([&s] { s.other.execute(); });
             s.device.waitForFenceWaiters(1);
             return std::shared_ptr<void>(nullptr, [held, running](void*) {
                 held->release();
                 running->join();
             });
         }},
        {"the native registry is locked",
         [&](Scene& s) { return std::static_pointer_cast<void>(
                             std::make_shared<LockedElsewhere>(s.idle.nativeQueue->registryMutex)); }},
        {"the submit mutex is locked",
         [&](Scene& s) { return std::static_pointer_cast<void>(
                             std::make_shared<LockedElsewhere>(s.idle.nativeQueue->submitMutex)); }},
        {"this worker's lock is taken",
         [&](Scene& s) {
             return std::static_pointer_cast<void>(std::make_shared<LockedElsewhere>(s.idle.pendingMutex));
         }},
        {"another worker's lock is taken",
         [&](Scene& s) {
             return std::static_pointer_cast<void>(std::make_shared<LockedElsewhere>(s.other.pendingMutex));
         }},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.why);
        Scene scene;
        scene.idle.commandList->begin();
        scene.idle.commandList->end();
        std::shared_ptr<void> situation = refusal.setup(scene);
        const size_t submitted = scene.device.submissions().size();
        const uint32_t pending = scene.idle.pendingCount.load();
        EXPECT_EQ(scene.idle.executeIfIdle(scene.busy), 0u);
        EXPECT_EQ(scene.device.submissions().size(), submitted) << "nothing reached the queue";
        EXPECT_EQ(scene.idle.pendingCount.load(), pending);
        situation.reset();
    }

    // Nothing in the way: the other worker's submission has completed, though it is not retired.
    Scene scene;
    const uint64_t previous = submitEmpty(scene.other);
    const uint64_t executed = scene.idle.nativeQueue->submissionCount.load();
    scene.idle.commandList->begin();
    scene.idle.commandList->end();
    const uint64_t sequence = scene.idle.executeIfIdle(scene.busy);
    EXPECT_EQ(sequence, previous + 1);
    EXPECT_EQ(scene.idle.pendingCount.load(), 1u);
    EXPECT_EQ(scene.idle.pendingSequence, sequence);
    EXPECT_EQ(scene.idle.queuePendingCount->load(), 1u);
    EXPECT_EQ(scene.idle.nativeQueue->submissionCount.load(), executed) << "idle submissions are not counted";
    EXPECT_EQ(scene.other.pendingCount.load(), 1u) << "the other submission stays for its owner to retire";
    EXPECT_TRUE(scene.idle.waitForSubmission(sequence));
}

TEST(RenderWorker, ASecondExecuteWaitsForTheFirstAndOneSubmissionIsPendingAtMost) {
    rhi::RecordingDevice device;
    RenderWorker worker(&device, "Worker", Direct);
    const uint64_t counted = worker.nativeQueue->submissionCount.load();
    HeldFence held(worker);
    const uint64_t first = submitEmpty(worker);
    EXPECT_EQ(worker.pendingCount.load(), 1u);

    std::promise<uint64_t> second;
    std::thread executing([&] { second.set_value(worker.execute()); });
    device.waitForFenceWaiters(1);
    EXPECT_EQ(worker.nativeQueue->activeSubmitters.load(), 1);
    EXPECT_EQ(worker.pendingCount.load(), 1u);
    EXPECT_EQ(worker.queuePendingCount->load(), 1u);
    EXPECT_EQ(device.submissions().size(), 1u) << "the second list waits for the first fence";
    EXPECT_EQ(worker.observeSubmission(first).status, Status::Busy) << "the waiting execute holds the lock";
    held.release();
    const uint64_t next = second.get_future().get();
    executing.join();
    EXPECT_EQ(next, first + 1);
    EXPECT_EQ(worker.pendingCount.load(), 1u);
    EXPECT_EQ(worker.queuePendingCount->load(), 1u);
    EXPECT_EQ(worker.nativeQueue->activeSubmitters.load(), 0);
    EXPECT_EQ(worker.nativeQueue->submissionCount.load(), counted + 2);
    EXPECT_TRUE(worker.waitIfPending());
    EXPECT_FALSE(worker.waitIfPending());
}

TEST(RenderWorker, RootsOnOneNativeQueueShareItsRecordAndId) {
    rhi::RecordingDeviceReport report;
    report.queueFamilies[0].queueCount = 2;
    rhi::RecordingDevice device(report);
    std::vector<std::unique_ptr<RenderWorker>> workers;
    for (int i = 0; i < 4; i++) {
        workers.push_back(std::make_unique<RenderWorker>(&device, "Root", Direct));
    }
    workers.push_back(std::make_unique<RenderWorker>(&device, "Child", Direct, workers[1].get()));

    bool sawShared = false;
    bool sawSeparate = false;
    std::set<uint64_t> logicalIds;
    for (size_t a = 0; a < 4; a++) {
        logicalIds.insert(workers[a]->logicalQueueId);
        for (size_t b = 0; b < 4; b++) {
            SCOPED_TRACE(testing::Message() << "roots " << a << " and " << b);
            const bool shares = workers[a]->commandQueue->sharesNativeQueue(workers[b]->commandQueue);
            (a == b ? sawShared : (shares ? sawShared : sawSeparate)) = true;
            EXPECT_EQ(workers[a]->nativeQueueId == workers[b]->nativeQueueId, shares);
            EXPECT_EQ(workers[a]->nativeQueue == workers[b]->nativeQueue, shares);
        }
    }
    EXPECT_TRUE(sawShared && sawSeparate) << "two native queues, four roots";
    EXPECT_EQ(logicalIds.size(), 4u);
    const RenderWorker& child = *workers[4];
    EXPECT_EQ(child.logicalQueueId, workers[1]->logicalQueueId);
    EXPECT_EQ(child.nativeQueueId, workers[1]->nativeQueueId);
    EXPECT_EQ(child.nativeQueue, workers[1]->nativeQueue);
    EXPECT_EQ(child.queueMutex.get(), &workers[1]->nativeQueue->submitMutex);
    EXPECT_EQ(child.workerId, workers[3]->workerId + 1);
    EXPECT_EQ(occupied(workers[1]->queueOwners->workers), 2u);
}

// Runs `construct`, which must throw std::runtime_error; returns its text.
std::string refusal(const std::function<void()>& construct) {
    try {
        construct();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

TEST(RenderWorker, RegistriesHoldSixtyFourLiveWorkersAndThirtyTwoPerLogicalQueue) {
    rhi::RecordingDevice device;
    std::vector<std::unique_ptr<RenderWorker>> first;
    first.push_back(std::make_unique<RenderWorker>(&device, "Root", Direct));
    for (int i = 1; i < 32; i++) {
        first.push_back(std::make_unique<RenderWorker>(&device, "Child", Direct, first[0].get()));
    }
    EXPECT_EQ(refusal([&] { RenderWorker extra(&device, "Extra", Direct, first[0].get()); }),
              "Logical render worker registry exhausted");
    EXPECT_EQ(occupied(first[0]->queueOwners->workers), 32u);
    EXPECT_EQ(occupied(first[0]->nativeQueue->workers), 32u) << "the failed worker kept no slot";
    first.pop_back();
    first.push_back(std::make_unique<RenderWorker>(&device, "Child", Direct, first[0].get()));
    EXPECT_EQ(first.back()->workerId, first[30]->workerId + 2) << "the refused worker took no id";

    std::vector<std::unique_ptr<RenderWorker>> second;
    second.push_back(std::make_unique<RenderWorker>(&device, "Root", Direct));
    for (int i = 1; i < 32; i++) {
        second.push_back(std::make_unique<RenderWorker>(&device, "Child", Direct, second[0].get()));
    }
    for (bool root : {true, false}) {
        SCOPED_TRACE(root ? "a root" : "a child");
        EXPECT_EQ(refusal([&] {
                      RenderWorker extra(&device, "Extra", Direct, root ? nullptr : second[0].get());
                  }),
                  "Physical render queue registry exhausted");
    }
    EXPECT_EQ(occupied(second[0]->nativeQueue->workers), 64u);
    EXPECT_EQ(occupied(second[0]->queueOwners->workers), 32u);
    second.pop_back();
    RenderWorker fits(&device, "Fits", Direct);
    EXPECT_EQ(fits.nativeQueue, first[0]->nativeQueue);
    EXPECT_NE(fits.logicalQueueId, second[0]->logicalQueueId);
}

TEST(RenderWorker, CreationFailuresNameTheObjectAndTheDriversReason) {
    using Kind = rhi::RecordingObjectKind;
    const struct {
        Kind kind;
        bool child;
        const char* message;
    } cases[] = {
        {Kind::CommandQueue, false, "Unable to create render command queue"},
        {Kind::CommandList, false, "Unable to create render worker resources"},
        {Kind::CommandFence, false, "Unable to create render worker resources"},
        {Kind::CommandList, true, "Unable to create render worker resources"},
        {Kind::CommandFence, true, "Unable to create render worker resources"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << (c.child ? " for a child" : " for a root"));
        rhi::RecordingDevice device;
        RenderWorker root(&device, "Root", Direct);
        auto queue = device.createCommandQueue(Direct);
        // The driver's own reason, from a creation scripted to fail the same way.
        device.failCreation(c.kind, device.creationCount(c.kind) + 1);
        const std::string reason = refusal([&] {
            if (c.kind == Kind::CommandQueue) {
                device.createCommandQueue(Direct);
            } else if (c.kind == Kind::CommandList) {
                queue->createCommandList();
            } else {
                device.createCommandFence();
            }
        });
        ASSERT_NE(reason, "(nothing thrown)");
        device.failCreation(c.kind, device.creationCount(c.kind) + 1);
        EXPECT_EQ(refusal([&] { RenderWorker failed(&device, "Failed", Direct, c.child ? &root : nullptr); }),
                  std::string(c.message) + ": " + reason);
        EXPECT_EQ(occupied(root.nativeQueue->workers), 1u);
        EXPECT_EQ(occupied(root.queueOwners->workers), 1u);
        RenderWorker next(&device, "Next", Direct, c.child ? &root : nullptr);
        EXPECT_EQ(next.workerId, root.workerId + 1) << "the failed worker took no id";
    }
}

TEST(RenderWorker, AnExecutionScopeRecordsSubmitsAndWaits) {
    rhi::RecordingDevice device;
    RenderWorker worker(&device, "Scoped", Direct);
    { RE64::RenderWorkerExecution execution(&worker); }
    const std::vector<rhi::RecordedSubmission> submissions = device.submissions();
    ASSERT_EQ(submissions.size(), 1u);
    EXPECT_EQ(submissions[0].signalFence, worker.commandFence.get());
    EXPECT_EQ(submissions[0].queue, worker.commandQueue);
    EXPECT_EQ(submissions[0].sequence, 1u);
    EXPECT_EQ(worker.pendingCount.load(), 0u) << "the scope waited";
    EXPECT_EQ(worker.nativeQueue->submissionCount.load(), 1u);
}

} // namespace
