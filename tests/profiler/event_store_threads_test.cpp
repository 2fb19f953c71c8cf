// Many producers at once into one detailed record: every producer finds its own events in its slot's
// arena blocks and stream in the order it appended them, and every event is kept or counted.
#include "profiler_world.hpp"

#include <gtest/gtest.h>

#include <latch>
#include <map>
#include <thread>

namespace {

using RE64::Event;

TEST(ProfilerEventStoreThreads, SixteenProducersEachFindTheirOwnEventsInOrder) {
    constexpr uint64_t kProducers = 16;
    constexpr uint64_t kEvents = 700;
    dwg::test::TempFolder folder("profiler-threads");
    // 16 slots of 64 streamed events, an arena of 4 blocks: some producers retain, all stream, some drop.
    profiler_test::StartedRecord record(folder, profiler_test::smallStores({{"RE64_PROFILE_MODE", "detailed"},
                                                                            {"RE64_PROFILE_MAX_EVENTS", "4096"},
                                                                            {"RE64_PROFILE_STREAM_BYTES", "188416"}}));
    ASSERT_EQ(record->threadBuffers.size(), kProducers);
    // Every producer holds a slot of its own before any goes on: a producer that ended would free its
    // slot for the next.
    std::latch claimed(kProducers);
    std::vector<std::thread> producers;
    for (uint64_t p = 0; p < kProducers; p++) {
        producers.emplace_back([&record, &claimed, p] {
            for (uint64_t n = 1; n <= kEvents; n++) {
                if (n == 2) {
                    claimed.arrive_and_wait();
                }
                Event event = RE64::makeEvent(RE64::PerformanceCategory::Cpu, RE64::EventKind::Instant);
                RE64::copyEventName(event, "Threads.Event");
                event.argument0 = p;
                event.argument1 = n;
                RE64::appendEvent(*record, event, false);
                record->aggregates.observe("Threads.Event", 1, n);
            }
        });
    }
    for (std::thread& producer : producers) {
        producer.join();
    }
    std::map<uint64_t, std::vector<uint64_t>> seen; // producer -> numbers in slot order
    uint64_t kept = 0, dropped = 0;
    for (const auto& slot : record->threadBuffers) {
        const uint64_t retained = slot->retainedCount.load(std::memory_order_acquire);
        for (uint64_t i = 0; i < retained; i++) {
            const Event& event = slot->blocks[i / 1024][i % 1024];
            seen[event.argument0].push_back(event.argument1);
        }
        const uint64_t streamed = slot->streamWrite.load(std::memory_order_acquire);
        for (uint64_t i = 0; i < streamed; i++) {
            const Event& event = slot->stream[i];
            seen[event.argument0].push_back(event.argument1);
        }
        kept += retained + streamed;
        dropped += slot->droppedCount.load();
    }
    EXPECT_EQ(kept + dropped + record->droppedEvents.load(), kProducers * kEvents);
    EXPECT_EQ(record->droppedEvents.load(), 0u) << "every producer had a slot";
    ASSERT_EQ(seen.size(), kProducers);
    for (const auto& [producer, numbers] : seen) {
        SCOPED_TRACE(producer);
        ASSERT_FALSE(numbers.empty());
        for (size_t i = 0; i < numbers.size(); i++) {
            ASSERT_EQ(numbers[i], i + 1) << "a producer's events are kept from its first on, in order";
        }
    }
    uint64_t observed = 0;
    for (uint32_t i = 0; i < RE64::RecorderStorage::Aggregates::kStages; i++) {
        for (const auto& shard : record->aggregates.entry(i).shards) {
            observed += shard.count;
        }
    }
    EXPECT_EQ(observed, kProducers * kEvents);
    EXPECT_EQ(record->recentRing->written(), kProducers * kEvents);
}

} // namespace
