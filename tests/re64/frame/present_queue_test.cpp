#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "re64/state/present_queue.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "recorder_double.hpp"

namespace {

using RE64::PerformanceProfiler;
using RE64::Present;
using RE64::PresentQueue;
using RE64::SharedQueueResources;
using Lines = std::vector<std::string>;

class PresentRing : public testing::Test {
protected:
    void SetUp() override {
        PresentQueue::External ext;
        ext.sharedResources = &shared;
        queue.setupRing(ext);
    }
    void TearDown() override { PerformanceProfiler::installRecorder(nullptr); }

    // Fills the producer's slot and publishes it.
    void publish(uint64_t presentId, uint64_t workloadId) {
        Present& present = queue.presents[queue.writeCursor];
        present.presentId = presentId;
        present.workloadId = workloadId;
        queue.advanceToNextPresent();
    }

    // What the present thread does with a present it showed: publish the id, release the slot.
    void show(Present& present) {
        queue.notifyPresentId(present);
        if (!present.paused) {
            queue.threadAdvanceBarrier();
        }
    }

    SharedQueueResources shared;
    PresentQueue queue;
};

TEST(PresentQueueFields, StartValues) {
    PresentQueue queue;
    EXPECT_EQ(int32_t(queue.ext.graphicsAPI), 4) << "no graphics API until setup";
    EXPECT_FALSE(queue.running.load());
    EXPECT_FALSE(queue.presentFromRAM.load());
    EXPECT_EQ(queue.presentIntervalTimer.size(), 120u);
    EXPECT_EQ(queue.lastPresentTime.time_since_epoch().count(), 0);
    for (const Present& present : queue.presents) {
        EXPECT_EQ(present.presentId, 0u);
        EXPECT_EQ(present.workloadId, 0u);
        EXPECT_TRUE(present.ramFramebufferBytes.empty());
        EXPECT_TRUE(present.cpuEffectWords.empty());
        EXPECT_FALSE(present.paused);
    }
    EXPECT_EQ(queue.transactionSlots[0].worker, nullptr);
}

TEST(SharedQueueResourcesFields, StartValues) {
    SharedQueueResources shared;
    EXPECT_EQ(shared.resolutionScale[0], 1.0f);
    EXPECT_EQ(shared.resolutionScale[1], 1.0f);
    EXPECT_EQ(shared.userConfig, RE64::UserConfiguration{});
    EXPECT_TRUE(shared.userConfigChanged);
    EXPECT_TRUE(shared.discardFramebuffers);
    EXPECT_FALSE(shared.configurationApplied);
    EXPECT_FALSE(shared.swapChainSizeChanged);
    EXPECT_EQ(shared.requestedWorkloadId.load(), 0u);
    EXPECT_EQ(shared.readDisplayRate(), 0u);
    for (const SharedQueueResources::OutputSlot& slot : shared.outputSlots) {
        EXPECT_FALSE(slot.active);
        EXPECT_EQ(slot.presentId, 0u);
    }
    shared.displayRate = 144;
    EXPECT_EQ(shared.readDisplayRate(), 144u);
}

TEST_F(PresentRing, RingSetupRunsAndZeroesTheRequestedWorkload) {
    PresentQueue other;
    shared.requestedWorkloadId = 99;
    PresentQueue::External ext;
    ext.sharedResources = &shared;
    ext.graphicsAPI = RE64::UserConfiguration::GraphicsAPI::Vulkan;
    other.setupRing(ext);
    EXPECT_TRUE(other.running.load());
    EXPECT_EQ(shared.requestedWorkloadId.load(), 0u);
    EXPECT_EQ(other.ext.graphicsAPI, RE64::UserConfiguration::GraphicsAPI::Vulkan);
    EXPECT_EQ(other.ext.sharedResources, &shared);
}

TEST_F(PresentRing, PreviousWriteCursor) {
    const std::pair<int32_t, uint32_t> rows[] = {{0, 3}, {1, 0}, {2, 1}, {3, 2}, {-1, 3}};
    for (auto [write, previous] : rows) {
        SCOPED_TRACE(write);
        queue.writeCursor = write;
        EXPECT_EQ(queue.previousWriteCursor(), previous);
    }
}

TEST_F(PresentRing, EachPublicationIsRecordedAndRaisesTheRequestedWorkload) {
    RecorderDouble recorder(1, true);
    PerformanceProfiler::installRecorder(&recorder);
    queue.presents[0].producerWaitMicroseconds = 77;
    const std::pair<uint64_t, uint64_t> published[] = {{1, 10}, {2, 7}, {3, 12}};
    const uint64_t requested[] = {10, 10, 12};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        publish(published[i].first, published[i].second);
        EXPECT_EQ(queue.writeCursor, i + 1);
        EXPECT_EQ(shared.requestedWorkloadId.load(), requested[i]) << "only ever raised";
    }
    EXPECT_EQ(queue.presents[0].producerWaitMicroseconds, 0u) << "no phase trace, no measured wait";
    EXPECT_EQ(recorder.lines(), (Lines{"instant 0 Present.Enqueued 1 A 0", "instant 0 Present.Enqueued 2 7 0",
                                       "instant 0 Present.Enqueued 3 C 0"}));
    EXPECT_EQ(queue.readCursor, 0);
    EXPECT_EQ(queue.barrierCursor, 0);
}

TEST_F(PresentRing, TheConsumerTakesPresentsInOrderAndRecordsItsWait) {
    publish(1, 1);
    publish(2, 1);
    RecorderDouble recorder(1, true);
    PerformanceProfiler::installRecorder(&recorder);
    Present* first = queue.threadTakePresent();
    ASSERT_EQ(first, &queue.presents[0]);
    Present* second = queue.threadTakePresent();
    ASSERT_EQ(second, &queue.presents[1]);
    EXPECT_EQ(queue.readCursor, 2);
    EXPECT_EQ(queue.barrierCursor, 0) << "taking a present does not release it";
    EXPECT_EQ(recorder.lines(),
              (Lines{"duration 3 Present.CursorWait 1000..2000 1 1 0", "duration 3 Present.CursorWait 3000..4000 2 1 0"}));
    show(*first);
    show(*second);
    EXPECT_EQ(queue.barrierCursor, 2);
    EXPECT_EQ(queue.presentedId, 2u);
}

TEST_F(PresentRing, NothingIsPublishedOrTakenOnceStopped) {
    publish(1, 1);
    queue.requestShutdown();
    EXPECT_EQ(queue.threadTakePresent(), nullptr) << "a stopped queue hands out nothing, even with a present pending";
    EXPECT_EQ(queue.readCursor, 0);

    RecorderDouble recorder(1, true);
    PerformanceProfiler::installRecorder(&recorder);
    publish(2, 5);
    EXPECT_EQ(queue.writeCursor, 1);
    EXPECT_TRUE(recorder.lines().empty());
    queue.waitForPresentId(2); // returns at once: the queue stopped
}

TEST_F(PresentRing, ARepeatedPresentIsShownAgainWithoutMovingTheBarrier) {
    publish(1, 1);
    Present* shown = queue.threadTakePresent();
    ASSERT_NE(shown, nullptr);
    show(*shown);
    ASSERT_EQ(queue.barrierCursor, 1);

    // The producer rewrites the previous slot as a paused repeat.
    Present& repeat = queue.presents[queue.previousWriteCursor()];
    repeat.presentId = 2;
    repeat.paused = true;
    queue.repeatLastPresent();
    EXPECT_EQ(queue.readCursor, 0);
    Present* again = queue.threadTakePresent();
    ASSERT_EQ(again, &queue.presents[0]);
    EXPECT_EQ(again->presentId, 2u);
    show(*again);
    EXPECT_EQ(queue.barrierCursor, 1);
    EXPECT_EQ(queue.readCursor, 1);
    EXPECT_EQ(queue.writeCursor, 1);
    EXPECT_EQ(queue.presentedId, 2u);
}

TEST_F(PresentRing, ResetEmptiesTheRing) {
    publish(1, 1);
    publish(2, 1);
    Present* shown = queue.threadTakePresent();
    show(*shown);
    queue.reset();
    EXPECT_EQ(queue.readCursor, 0);
    EXPECT_EQ(queue.writeCursor, 0);
    EXPECT_EQ(queue.barrierCursor, 0);
    EXPECT_EQ(queue.presentedId, 0u);
    // Three slots are free again: three publications never block.
    publish(3, 2);
    publish(4, 2);
    publish(5, 2);
    EXPECT_EQ(queue.writeCursor, 3);
    EXPECT_EQ(queue.threadTakePresent()->presentId, 3u);
}

TEST_F(PresentRing, SkipInterpolationReleasesTheSlotOfThePresent) {
    struct Slot {
        bool active;
        uint64_t presentId;
    };
    struct Row {
        std::string name;
        Slot slots[2];
        uint64_t presentId;
        int released; // -1: none
    };
    const std::vector<Row> rows = {
        {"slot 0 matches", {{true, 5}, {true, 6}}, 5, 0},
        {"slot 1 matches", {{true, 5}, {true, 6}}, 6, 1},
        {"both match: slot 0 first", {{true, 5}, {true, 5}}, 5, 0},
        {"slot 0 inactive with the id", {{false, 5}, {true, 5}}, 5, 1},
        {"no slot has the id", {{true, 5}, {true, 6}}, 7, -1},
        {"both inactive", {{false, 5}, {false, 5}}, 5, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (int s = 0; s < 2; ++s) {
            shared.outputSlots[s] = {};
            shared.outputSlots[s].active = row.slots[s].active;
            shared.outputSlots[s].presentId = row.slots[s].presentId;
            shared.outputSlots[s].frameCount = 3 + s;
            shared.outputSlots[s].consumedCount = 1;
        }
        Present present;
        present.presentId = row.presentId;
        queue.skipInterpolation(present);
        for (int s = 0; s < 2; ++s) {
            SCOPED_TRACE(s);
            const bool released = s == row.released;
            EXPECT_EQ(shared.outputSlots[s].active, row.slots[s].active && !released);
            EXPECT_EQ(shared.outputSlots[s].consumedCount, released ? 3u + s : 1u);
        }
    }
}

} // namespace
