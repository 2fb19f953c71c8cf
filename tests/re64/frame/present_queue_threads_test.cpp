#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "re64/state/present_queue.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "recorder_double.hpp"
#include "test_support/bounded_wait.hpp"

namespace {

using RE64::PerformanceProfiler;
using RE64::Present;
using RE64::PresentQueue;
using RE64::SharedQueueResources;
using namespace std::chrono_literals;

// Only bounds a wait that a fault would make endless; never a measured time.
constexpr auto Hang = 60s;

class PresentRingThreads : public testing::Test {
protected:
    void SetUp() override {
        PresentQueue::External ext;
        ext.sharedResources = &shared;
        queue.setupRing(ext);
        // A ring fault shows as a wait that never ends; the watchdog turns it into a failure by
        // stopping the queue, which ends every wait.
        watchdog = std::thread([this] {
            std::unique_lock lock(watchMutex);
            if (!watchCondition.wait_for(lock, Hang, [this] { return finished; })) {
                fired = true;
                lock.unlock();
                queue.requestShutdown();
            }
        });
    }
    void TearDown() override {
        {
            std::lock_guard lock(watchMutex);
            finished = true;
        }
        watchCondition.notify_all();
        watchdog.join();
        EXPECT_FALSE(fired) << "a wait never ended; the watchdog stopped the queue";
        PerformanceProfiler::installRecorder(nullptr);
    }

    void fill(uint64_t presentId, uint64_t workloadId) {
        Present& present = queue.presents[queue.writeCursor];
        present.presentId = presentId;
        present.workloadId = workloadId;
    }

    int32_t lockedWriteCursor() {
        std::lock_guard lock(queue.cursorMutex);
        return queue.writeCursor;
    }

    // Publishes three presents: the ring is then full for the producer.
    void fillRing() {
        for (uint64_t id = 1; id <= 3; ++id) {
            fill(id, id);
            queue.advanceToNextPresent();
        }
        ASSERT_EQ(queue.writeCursor, 3);
        fill(4, 4);
    }

    SharedQueueResources shared;
    PresentQueue queue;
    std::thread watchdog;
    std::mutex watchMutex;
    std::condition_variable watchCondition;
    bool finished = false; // watchMutex
    bool fired = false;    // watchMutex until the watchdog is joined
};

TEST_F(PresentRingThreads, AFullRingBlocksTheProducerUntilASlotIsReleased) {
    RecorderDouble recorder(1, true);
    PerformanceProfiler::installRecorder(&recorder);
    fillRing();
    std::atomic<bool> returned{false};
    std::atomic<pid_t> producerId{0};
    std::thread producer([&] {
        producerId = dwg::test::current_thread_id();
        queue.advanceToNextPresent();
        returned = true;
    });
    // Either the producer sleeps on the full ring or it went through (the fault this catches).
    dwg::test::wait_until([&] { return producerId.load() != 0; }, "the producer thread to start");
    const auto blockedOrReturned = [&] {
        dwg::test::wait_until_blocked(producerId.load(), [&] { return returned.load(); },
                                      "the producer to block on the full ring or return");
    };
    blockedOrReturned();
    EXPECT_FALSE(returned.load());
    EXPECT_EQ(lockedWriteCursor(), 3);

    Present* shown = queue.threadTakePresent(); // taking alone frees nothing
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->presentId, 1u);
    blockedOrReturned();
    EXPECT_FALSE(returned.load());
    queue.notifyPresentId(*shown);
    queue.threadAdvanceBarrier();
    producer.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(queue.writeCursor, 0);
    std::vector<std::string> enqueued;
    for (const std::string& line : recorder.lines()) {
        if (line.find("Present.Enqueued") != std::string::npos) {
            enqueued.push_back(line);
        }
    }
    EXPECT_EQ(enqueued.size(), 4u);
    EXPECT_EQ(enqueued.back(), "instant 0 Present.Enqueued 4 4 0");
}

TEST_F(PresentRingThreads, ABlockedProducerReturnsUnpublishedAtShutdown) {
    fillRing();
    RecorderDouble recorder(1, true);
    PerformanceProfiler::installRecorder(&recorder);
    std::atomic<pid_t> producerId{0};
    std::atomic<bool> returned{false};
    std::thread producer([&] {
        producerId = dwg::test::current_thread_id();
        queue.advanceToNextPresent();
        returned = true;
    });
    dwg::test::wait_until([&] { return producerId.load() != 0; }, "the producer thread to start");
    dwg::test::wait_until_blocked(producerId.load(), [&] { return returned.load(); },
                                  "the producer to block on the full ring");
    EXPECT_FALSE(returned.load()) << "a full ring lets the producer through";
    queue.requestShutdown();
    producer.join();
    EXPECT_EQ(queue.writeCursor, 3);
    EXPECT_EQ(queue.barrierCursor, 0);
    EXPECT_TRUE(recorder.lines().empty()) << "nothing was published";
}

TEST_F(PresentRingThreads, WaitingForAPresentEndsWhenItIsShownOrTheQueueStops) {
    std::atomic<pid_t> shownId{0};
    std::atomic<pid_t> neverId{0};
    std::atomic<int> returned{0};
    std::thread shownWaiter([&] {
        shownId = dwg::test::current_thread_id();
        queue.waitForPresentId(2);
        ++returned;
    });
    std::thread neverWaiter([&] {
        neverId = dwg::test::current_thread_id();
        queue.waitForPresentId(1000);
        ++returned;
    });
    // Both asleep before the ids arrive, so the wake-ups are what ends their waits.
    dwg::test::wait_until([&] { return shownId.load() != 0 && neverId.load() != 0; }, "the waiter threads to start");
    for (pid_t waiter : {shownId.load(), neverId.load()}) {
        dwg::test::wait_until_blocked(waiter, [&] { return returned.load() != 0; }, "the present-id waiters to sleep");
    }
    EXPECT_EQ(returned.load(), 0) << "a wait for an id not yet shown returned";
    Present first;
    first.presentId = 1;
    queue.notifyPresentId(first);
    Present second;
    second.presentId = 3; // a later id also satisfies the wait for 2
    queue.notifyPresentId(second);
    shownWaiter.join();
    queue.requestShutdown();
    neverWaiter.join();
    EXPECT_EQ(queue.presentedId, 3u);
}

TEST_F(PresentRingThreads, WaitForIdleWaitsForThePresentBeingHandled) {
    std::unique_lock handling(queue.presentMutex);
    std::atomic<bool> idle{false};
    std::atomic<pid_t> callerId{0};
    std::thread caller([&] {
        callerId = dwg::test::current_thread_id();
        queue.waitForIdle();
        idle = true;
    });
    dwg::test::wait_until([&] { return callerId.load() != 0; }, "the caller thread to start");
    dwg::test::wait_until_blocked(callerId.load(), [&] { return idle.load(); },
                                  "the idle wait to block on the present being handled");
    EXPECT_FALSE(idle.load());
    handling.unlock();
    caller.join();
    EXPECT_TRUE(idle.load());
}

TEST_F(PresentRingThreads, TenThousandPresentsPassInOrder) {
    constexpr uint64_t Count = 10000;
    std::atomic<uint64_t> released{0};
    std::atomic<uint64_t> mostOutstanding{0};
    std::vector<uint64_t> seen;
    seen.reserve(Count);

    std::thread consumer([&] {
        while (Present* present = queue.threadTakePresent()) {
            seen.push_back(present->presentId);
            EXPECT_EQ(present->workloadId, present->presentId * 2);
            queue.notifyPresentId(*present);
            // Counted before the slot is freed, so the producer never sees more released than freed.
            released.fetch_add(1);
            queue.threadAdvanceBarrier();
        }
    });
    for (uint64_t id = 1; id <= Count; ++id) {
        fill(id, id * 2);
        queue.advanceToNextPresent();
        const uint64_t outstanding = id - released.load();
        if (outstanding > mostOutstanding.load()) {
            mostOutstanding = outstanding;
        }
        if (id % 1000 == 0) {
            queue.waitForPresentId(id);
        }
    }
    queue.waitForPresentId(Count);
    queue.requestShutdown();
    consumer.join();

    ASSERT_EQ(seen.size(), Count);
    for (uint64_t i = 0; i < Count; ++i) {
        if (seen[i] != i + 1) {
            ADD_FAILURE() << "position " << i << " holds present " << seen[i];
            break;
        }
    }
    EXPECT_LE(mostOutstanding.load(), 3u);
    EXPECT_GE(mostOutstanding.load(), 1u);
    EXPECT_EQ(shared.requestedWorkloadId.load(), Count * 2);
}

TEST_F(PresentRingThreads, TheRequestedWorkloadWakesAWaitingReader) {
    // The render thread's side: wait on the output condition until the wanted workload is requested.
    std::promise<void> waiting;
    std::future<bool> reader = std::async(std::launch::async, [&] {
        std::unique_lock lock(shared.outputMutex);
        waiting.set_value();
        return shared.outputCondition.wait_for(lock, Hang, [&] { return shared.requestedWorkloadId.load() >= 3; });
    });
    dwg::test::wait_for_future(waiting.get_future(), "the reader to take the output mutex");
    for (uint64_t id = 1; id <= 3; ++id) {
        fill(id, id);
        queue.advanceToNextPresent();
    }
    EXPECT_TRUE(reader.get()) << "the reader slept past the raise";
    EXPECT_EQ(shared.requestedWorkloadId.load(), 3u);
}

TEST(SharedQueueResourcesThreads, RaisingIsAMaximumUnderContention) {
    SharedQueueResources shared;
    std::vector<std::thread> raisers;
    for (uint64_t t = 0; t < 4; ++t) {
        raisers.emplace_back([&shared, t] {
            for (uint64_t i = 0; i < 2000; ++i) {
                shared.raiseRequestedWorkloadId(i * 4 + t);
                // Lower values never win, whatever the interleaving.
                EXPECT_GE(shared.requestedWorkloadId.load(), i * 4 + t);
            }
        });
    }
    for (std::thread& raiser : raisers) {
        raiser.join();
    }
    EXPECT_EQ(shared.requestedWorkloadId.load(), 1999u * 4 + 3);
}

TEST(SharedQueueResourcesThreads, TheDisplayRateIsReadUnderTheConfigurationMutexAlone) {
    SharedQueueResources shared;
    // The present thread stores new rates under the configuration mutex.
    std::atomic<bool> stop{false};
    std::thread presentSide([&] {
        for (uint32_t rate = 1; !stop.load(); ++rate) {
            std::lock_guard lock(shared.configurationMutex);
            shared.displayRate = 60 + rate % 2;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        const uint32_t rate = shared.readDisplayRate();
        ASSERT_TRUE(rate == 0 || rate == 60 || rate == 61) << rate;
    }
    stop = true;
    presentSide.join();
    {
        std::lock_guard lock(shared.configurationMutex);
        shared.displayRate = 75;
    }

    // With every other shared mutex held elsewhere, the read still returns.
    std::scoped_lock others(shared.managerMutex, shared.outputMutex, shared.recordingOrderMutex,
                            shared.framebufferMutex);
    std::future<uint32_t> read = std::async(std::launch::async, [&] { return shared.readDisplayRate(); });
    ASSERT_EQ(read.wait_for(Hang), std::future_status::ready);
    EXPECT_EQ(read.get(), 75u);
}

TEST_F(PresentRingThreads, SkipInterpolationAlwaysWakesTheOutputCondition) {
    for (bool matching : {true, false}) {
        SCOPED_TRACE(matching);
        {
            std::lock_guard lock(shared.outputMutex);
            shared.outputSlots[0] = {};
            shared.outputSlots[0].active = true;
            shared.outputSlots[0].presentId = 8;
        }
        std::promise<void> waiting;
        std::future<std::cv_status> waiter = std::async(std::launch::async, [&] {
            std::unique_lock lock(shared.outputMutex);
            waiting.set_value();
            return shared.outputCondition.wait_for(lock, Hang);
        });
        dwg::test::wait_for_future(waiting.get_future(), "the waiter to take the output mutex");
        // The waiter holds the mutex until it sleeps; passing through it means it is asleep.
        { std::lock_guard lock(shared.outputMutex); }
        Present present;
        present.presentId = matching ? 8 : 9;
        queue.skipInterpolation(present);
        EXPECT_EQ(waiter.get(), std::cv_status::no_timeout);
        std::lock_guard lock(shared.outputMutex);
        EXPECT_EQ(shared.outputSlots[0].active, !matching);
    }
}

} // namespace
