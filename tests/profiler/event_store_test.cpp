// Where appended events go: the rolling rings, the producer slots' arena blocks and streams, and the
// statistics table; and what a disabled record does (nothing).
#include "profiler_world.hpp"

#include "test_support/allocation_counter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <latch>
#include <limits>
#include <semaphore>
#include <thread>

namespace {

using profiler_test::smallStores;
using profiler_test::StartedRecord;
using RE64::Event;
using RE64::EventKind;
using RE64::PerformanceCategory;
using RE64::RecorderStorage::Aggregates;
using RE64::RecorderStorage::Ring;

Event numbered(uint64_t number, const char* name = "Test.Event") {
    Event event = RE64::makeEvent(PerformanceCategory::Cpu, EventKind::Instant);
    RE64::copyEventName(event, name);
    event.argument0 = number;
    event.timestampNs = number * 10;
    return event;
}

std::vector<uint64_t> numbersOf(const std::vector<Event>& events) {
    std::vector<uint64_t> numbers;
    for (const Event& event : events) {
        numbers.push_back(event.argument0);
    }
    return numbers;
}

TEST(ProfilerRing, KeepsTheLatestEventsOldestFirstAndLosesWritesToBusySlots) {
    Ring<Event> ring(8);
    for (uint64_t n = 1; n <= 11; n++) {
        ring.write(numbered(n));
    }
    uint64_t busy = 0;
    EXPECT_EQ(numbersOf(ring.snapshot(busy)), (std::vector<uint64_t>{4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(busy, 0u);
    EXPECT_EQ(ring.lostWrites(), 0u);

    // Ticket 11 lands in slot 3: held, the write is lost and the slot keeps its older event, which
    // is now out of the ring's window; a snapshot skips the held slot and counts it.
    ASSERT_TRUE(ring.holdSlot(3));
    ring.write(numbered(12));
    EXPECT_EQ(ring.lostWrites(), 1u);
    busy = 0;
    EXPECT_EQ(numbersOf(ring.snapshot(busy)), (std::vector<uint64_t>{5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(busy, 1u);
    ring.releaseSlot(3);
    busy = 0;
    EXPECT_EQ(numbersOf(ring.snapshot(busy)), (std::vector<uint64_t>{5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(busy, 0u);
}

class ProfilerEventStore : public testing::Test {
protected:
    dwg::test::TempFolder folder_{"profiler-events"};
};

TEST_F(ProfilerEventStore, AShortLastArenaBlockThenTheStreamThenDrops) {
    StartedRecord record(folder_, smallStores({{"RE64_PROFILE_MODE", "detailed"}}));
    ASSERT_TRUE(record->enabled);
    ASSERT_EQ(record->retainedArenaCapacity, 1024u);
    for (uint64_t n = 1; n <= 1000 + 64 + 5; n++) {
        Event event = numbered(n);
        RE64::appendEvent(*record, event, false);
    }
    RE64::ThreadBuffer* slot = RE64::threadBuffer(*record);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->retainedCount.load(), 1000u) << "the only block is 1000 events long";
    EXPECT_EQ(slot->streaming, 1);
    EXPECT_EQ(slot->streamedCount.load(), 64u);
    EXPECT_EQ(slot->droppedCount.load(), 5u);
    EXPECT_EQ(slot->blocks[0][999].argument0, 1000u);
    EXPECT_EQ(slot->stream[0].argument0, 1001u);
    EXPECT_EQ(slot->stream[63].argument0, 1064u);
    EXPECT_EQ(slot->lastTimestampNs.load(), 10640u);
    EXPECT_EQ(record->streamHighWater.load(), 64u);
    EXPECT_EQ(slot->stream[63].producerSequence, 1064u);
    EXPECT_EQ(slot->stream[63].osThreadId, RE64::nativeThreadId());
    uint64_t busy = 0;
    const std::vector<Event> recent = record->recentRing->snapshot(busy);
    ASSERT_EQ(recent.size(), 1024u);
    EXPECT_EQ(recent.back().argument0, 1069u) << "the recent ring sees dropped events too";

    // Once observation started without a journal, streamed events have nowhere to go.
    StartedRecord observed(folder_, smallStores({{"RE64_PROFILE_MODE", "detailed"}, {"RE64_PROFILE_MAX_EVENTS", "1024"}}));
    observed->observationStarted = true;
    for (uint64_t n = 1; n <= 1026; n++) {
        Event event = numbered(n);
        RE64::appendEvent(*observed, event, false);
    }
    RE64::ThreadBuffer* observedSlot = RE64::threadBuffer(*observed);
    EXPECT_EQ(observedSlot->retainedCount.load(), 1024u);
    EXPECT_EQ(observedSlot->streamedCount.load(), 0u);
    EXPECT_EQ(observedSlot->droppedCount.load(), 2u);
}

TEST_F(ProfilerEventStore, InvalidEventsAreCountedAndEventsWhileStoppedKeptOnlyWhenAsked) {
    StartedRecord record(folder_, {{"RE64_PROFILE_MODE", "passive"}, {"RE64_PROFILE_EVENT_CAPACITY", "1024"}});
    Event unnamed = numbered(1, "");
    Event notANumber = numbered(2);
    notANumber.value = std::nan("");
    Event infinite = numbered(3);
    infinite.value = std::numeric_limits<double>::infinity();
    for (Event* event : {&unnamed, &notANumber, &infinite}) {
        RE64::appendEvent(*record, *event, false);
    }
    EXPECT_EQ(record->invalidEvents.load(), 3u);
    EXPECT_EQ(record->droppedEvents.load(), 3u);

    record->capturing = false;
    Event ignored = numbered(4);
    RE64::appendEvent(*record, ignored, false);
    Event kept = numbered(5);
    RE64::appendEvent(*record, kept, true);
    uint64_t busy = 0;
    const std::vector<Event> events = record->passiveRing->snapshot(busy);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].argument0, 5u);
    EXPECT_EQ(events[0].producerSequence, 1u) << "the discarded event took no sequence number";
    EXPECT_EQ(events[0].producerThreadId, 1u);
    EXPECT_EQ(record->invalidEvents.load(), 3u);
}

TEST_F(ProfilerEventStore, ADisabledRecordMovesNoCounter) {
    StartedRecord off(folder_, {{"RE64_PROFILE_OUTPUT", ""}});
    ASSERT_FALSE(off->enabled);
    EXPECT_EQ(RE64::nowNanoseconds(*off), 0u);
    EXPECT_EQ(RE64::threadBuffer(*off), nullptr);
    Event valid = numbered(1);
    Event invalid = numbered(2, "");
    RE64::appendEvent(*off, valid, true);
    RE64::appendEvent(*off, invalid, true);
    EXPECT_EQ(off->invalidEvents.load() + off->droppedEvents.load() + off->nextThreadId.load() +
                  off->inFlightProducers.load() + off->arenaCursor.load(),
              0u);
    EXPECT_EQ(off->passiveRing, nullptr);
}

TEST_F(ProfilerEventStore, MoreLiveProducersThanSlotsDropUntilASlotIsFreed) {
    StartedRecord record(folder_, smallStores({{"RE64_PROFILE_MODE", "detailed"}})); // two slots
    ASSERT_EQ(record->threadBuffers.size(), 2u);
    Event first = numbered(1);
    RE64::appendEvent(*record, first, false); // this thread holds slot 1
    std::latch holding(1);
    std::binary_semaphore leave(0);
    std::thread holder([&] {
        Event event = numbered(2);
        RE64::appendEvent(*record, event, false); // slot 2
        holding.count_down();
        leave.acquire();
    });
    holding.wait();
    std::binary_semaphore retry(0);
    std::latch triedOnce(1);
    std::thread late([&] {
        Event event = numbered(3);
        RE64::appendEvent(*record, event, false);
        triedOnce.count_down();
        retry.acquire();
        Event again = numbered(4);
        RE64::appendEvent(*record, again, false);
    });
    triedOnce.wait();
    EXPECT_EQ(record->droppedEvents.load(), 1u);
    leave.release();
    holder.join();
    retry.release();
    late.join();
    EXPECT_EQ(record->droppedEvents.load(), 1u);
    // The arena's one block went to the first slot, so the second slot streams.
    RE64::ThreadBuffer& second = *record->threadBuffers[1];
    ASSERT_EQ(second.streamWrite.load(), 2u) << "the late thread appended after the one that left";
    EXPECT_EQ(second.stream[0].argument0, 2u);
    EXPECT_EQ(second.stream[1].argument0, 4u);
    EXPECT_NE(second.stream[0].producerThreadId, second.stream[1].producerThreadId);
}

TEST_F(ProfilerEventStore, AggregatesKeepOneEntryPerNameAndCategoryAndRejectWhatTheyCannotHold) {
    auto table = std::make_unique<Aggregates>();
    table->observe("Stage.Work", 1, 10);
    table->observe("Stage.Work", 1, 30);
    table->observe("Stage.Work", 2, 5);
    table->observe(std::string(80, 'n'), 1, 1);
    table->observe("", 1, 1);
    table->observe("Stage.Work", 1, std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(table->rejectedUpdates(), 3u);
    int entries = 0;
    for (uint32_t i = 0; i < Aggregates::kStages; i++) {
        const Aggregates::Entry& entry = table->entry(i);
        if (entry.header.key.load() == 0) {
            continue;
        }
        entries++;
        uint64_t count = 0, sum = 0, low = ~uint64_t(0), high = 0, bucketTotal = 0;
        for (const Aggregates::Shard& shard : entry.shards) {
            count += shard.count;
            sum += shard.sum;
            low = std::min<uint64_t>(low, shard.min);
            high = std::max<uint64_t>(high, shard.max);
            for (const auto& bucket : shard.histogram) {
                bucketTotal += bucket;
            }
        }
        EXPECT_STREQ(entry.header.name, "Stage.Work");
        EXPECT_EQ(bucketTotal, count);
        if (entry.header.category == 1) {
            EXPECT_EQ(count, 2u);
            EXPECT_EQ(sum, 40u);
            EXPECT_EQ(low, 10u);
            EXPECT_EQ(high, 30u);
        } else {
            EXPECT_EQ(entry.header.category, 2u);
            EXPECT_EQ(count, 1u);
            EXPECT_EQ(sum, 5u);
        }
    }
    EXPECT_EQ(entries, 2);
}

TEST_F(ProfilerEventStore, NothingIsAllocatedOnTheRecordingPathAfterAThreadsFirstEvent) {
    StartedRecord detailed(folder_, smallStores({{"RE64_PROFILE_MODE", "detailed"}}));
    StartedRecord passive(folder_, {{"RE64_PROFILE_MODE", "passive"}, {"RE64_PROFILE_EVENT_CAPACITY", "1024"}});
    std::thread producer([&] {
        for (RE64::ProfilerState* record : {&*detailed, &*passive}) {
            Event first = numbered(0);
            RE64::appendEvent(*record, first, false);
            AllocationCounter counter;
            // Retained, streamed and dropped events, the ring, and the statistics.
            for (uint64_t n = 1; n <= 1200; n++) {
                Event event = numbered(n);
                RE64::appendEvent(*record, event, false);
                record->aggregates.observe("Test.Event", 1, n);
            }
            EXPECT_EQ(counter.count(), 0u);
        }
    });
    producer.join();
    EXPECT_EQ(RE64::threadBuffer(*detailed), &*detailed->threadBuffers[0]) << "the producer's slot was freed";
}

} // namespace
