// Many producers at once into one detailed record: every producer finds its own events in its slot's
// arena blocks and stream in the order it appended them, and every event is kept or counted; and the
// recording interface called from many threads at once.
#include "checkpoint_thread.hpp"
#include "control_directory.hpp"
#include "host_resources.hpp"
#include "profiler_world.hpp"
#include "state_recorder.hpp"

#include <re64/performance_profiler.hpp>
#include <test_support/bounded_wait.hpp>
#include <test_support/files.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <latch>
#include <map>
#include <string>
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

TEST(ProfilerRecordingThreads, EveryThreadsSamplerMetadataAndNamesAddUp) {
    constexpr int kThreads = 8;
    constexpr uint64_t kStrata = 4; // of 16 durations each, per thread
    dwg::test::TempFolder folder("profiler-recording-threads");
    profiler_test::StartedRecord record(folder, profiler_test::smallStores({{"RE64_PROFILE_MODE", "detailed"},
                                                                            {"RE64_PROFILE_MAX_EVENTS", "4096"},
                                                                            {"RE64_PROFILE_STREAM_BYTES", "94208"}}));
    RE64::StateRecorder recorder(*record);
    RE64::PerformanceProfiler::installRecorder(&recorder);
    std::latch claimed(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&claimed, t] {
            using RE64::PerformanceProfiler;
            PerformanceProfiler::setThreadName(("Recorder " + std::to_string(t)).c_str());
            claimed.arrive_and_wait();
            for (uint64_t i = 0; i < kStrata * 16; i++) {
                PerformanceProfiler::recordDuration(RE64::PerformanceCategory::Cpu, "Threads.Sampled", 1000, 301'000,
                                                    uint64_t(t), i, 0);
                PerformanceProfiler::recordInstant(RE64::PerformanceCategory::Frame, "Threads.Instant", i, 0, 0);
                { RE64::PerformanceScope scope(RE64::PerformanceCategory::Io, "Threads.Scope", 0, 0, i); }
            }
            PerformanceProfiler::setMetadata(("thread." + std::to_string(t)).c_str(), "done");
            PerformanceProfiler::registerRenderWorker(uint64_t(t), "Worker", 0, 0, 1);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    RE64::PerformanceProfiler::installRecorder(nullptr);
    EXPECT_EQ(record->routineDurationEligible.load(), kThreads * kStrata * 16);
    EXPECT_EQ(record->routineDurationSelected.load(), kThreads * kStrata) << "one per stratum of every thread";
    EXPECT_EQ(record->recentRing->written(), kThreads * kStrata * (1 + 16 + 16));
    EXPECT_EQ(record->renderWorkerCount.load(), uint32_t(kThreads));
    EXPECT_EQ(record->nextThreadId.load(), uint32_t(kThreads));
    for (uint32_t id = 1; id <= kThreads; id++) {
        EXPECT_EQ(std::string(record->threadNames[id - 1]).rfind("Recorder ", 0), 0u);
    }
    for (int t = 0; t < kThreads; t++) {
        EXPECT_EQ(record->metadata.at("thread." + std::to_string(t)), "done");
    }
    EXPECT_EQ(record->inFlightProducers.load(), 0u);
}

// Two threads notify the boundaries of tasks whose generations share their low bytes, so they meet in
// the same slots: every notification ends as its own event, a contention or an unpaired boundary.
TEST(ProfilerRecordingThreads, EveryTaskNotificationOfTwoThreadsEndsInOneEvent) {
    constexpr uint64_t kThreads = 2;
    constexpr uint64_t kTasks = 300; // per thread
    dwg::test::TempFolder folder("profiler-task-threads");
    profiler_test::Recording record(folder, {{"RE64_PROFILE_MODE", "passive"}, {"RE64_PROFILE_EVENT_CAPACITY", "8192"}});
    std::latch ready(kThreads);
    std::vector<std::thread> threads;
    for (uint64_t t = 0; t < kThreads; t++) {
        threads.emplace_back([&ready, t] {
            using RE64::PerformanceProfiler;
            ready.arrive_and_wait();
            for (uint64_t k = 0; k < kTasks; k++) {
                // Four slots in all: generation k of thread t has the low byte k % 4.
                const uint64_t generation = ((2 * k + t + 1) << 8) | (k % 4);
                PerformanceProfiler::recordRuntimeGraphicsTaskSubmitted(generation, uint32_t(t));
                PerformanceProfiler::recordRuntimeGraphicsTaskStarted(generation, uint32_t(t));
                PerformanceProfiler::recordRuntimeGraphicsTaskCompleted(generation, uint32_t(t));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Per notification (argument1 of the recorder's own events): its event, contentions, unpaired.
    std::map<std::string, uint64_t> names;
    uint64_t outcomes[3][3] = {};
    const std::map<std::string, int> own = {{"FrameProduction.GraphicsTaskSubmitted", 0},
                                            {"FrameProduction.GraphicsActionQueueDelay", 1},
                                            {"FrameProduction.GraphicsTaskCompleted", 2}};
    const std::vector<RE64::Event> events = profiler_test::recorded(*record);
    ASSERT_EQ(events.size(), profiler_test::written(*record)) << "the ring kept every event";
    for (const RE64::Event& event : events) {
        const std::string name(RE64::eventName(event));
        names[name]++;
        if (const auto found = own.find(name); found != own.end()) {
            outcomes[found->second][0]++;
        } else if (name == "Recorder.GraphicsTaskTrackingOverload" || name == "Recorder.GraphicsTaskBoundaryUnobserved") {
            ASSERT_LT(event.argument1, 3u);
            outcomes[event.argument1][name == "Recorder.GraphicsTaskTrackingOverload" ? 1 : 2]++;
        }
    }
    for (int notification = 0; notification < 3; notification++) {
        SCOPED_TRACE(notification);
        EXPECT_EQ(outcomes[notification][0] + outcomes[notification][1] + outcomes[notification][2],
                  kThreads * kTasks);
    }
    EXPECT_EQ(names["FrameProduction.GraphicsTaskActionWork"], names["FrameProduction.GraphicsTaskCompleted"]);
    EXPECT_LT(names["FrameProduction.GuestGraphicsTaskInterval"], names["FrameProduction.GraphicsTaskSubmitted"]);
    EXPECT_LE(names["FrameProduction.GuestGraphicsWaitAfterCompletion"], names["FrameProduction.GraphicsTaskCompleted"]);
    EXPECT_GT(names["FrameProduction.GraphicsTaskCompleted"], 0u);
    for (const RE64::GraphicsTaskSlot& slot : record->runtime.taskSlots) {
        EXPECT_EQ(slot.busy.load(), 0) << "every slot was given back";
    }
}

// A held checkpoint thread drains nothing: the producer fills its retained events and its stream ring,
// and every later event is counted as dropped; the producer never waits for the journal (a call that
// waited would never return here). One pass lets the journal catch up with what was kept.
TEST(ProfilerCheckpointThreads, AHeldJournalLetsTheStreamFillAndCountsTheRestWithoutDelayingTheProducer) {
    dwg::test::TempFolder folder("profiler-held");
    profiler_test::Recording record(folder, {{"RE64_PROFILE_MODE", "detailed"}, {"RE64_PROFILE_JOURNAL_INTERVAL_MS", "25"}});
    record->observationStarted = true;
    RE64::holdCheckpoints(*record);
    RE64::startCheckpointObservation(*record);
    constexpr uint64_t kEvents = 1300;
    std::thread producer([] {
        for (uint64_t i = 0; i < kEvents; i++) {
            RE64::PerformanceProfiler::recordCriticalInstant(RE64::PerformanceCategory::Frame, "Held.Event", i, 0, 0);
        }
    });
    producer.join();
    uint64_t retained = 0, streamed = 0, dropped = 0, capacity = 0;
    for (const auto& buffer : record->threadBuffers) {
        retained += buffer->retainedCount.load();
        streamed += buffer->streamWrite.load();
        dropped += buffer->droppedCount.load();
        if (buffer->streamWrite.load() > 0) {
            capacity = buffer->streamCapacity;
        }
        EXPECT_EQ(buffer->streamRead.load(), 0u) << "the held thread read nothing";
    }
    ASSERT_GT(capacity, 0u);
    EXPECT_EQ(streamed, capacity) << "the ring filled";
    EXPECT_EQ(retained + streamed + dropped, kEvents);
    EXPECT_GT(dropped, 0u);

    RE64::stepCheckpoints(*record, true);
    const std::filesystem::path live = std::filesystem::path(record->outputPath.string() + ".live.json");
    const std::string text = dwg::test::read_file_text(live);
    EXPECT_NE(text.find("\"journal_events_written\": " + std::to_string(retained + streamed) + ",\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\"dropped_events\": " + std::to_string(dropped) + ",\n"), std::string::npos) << text;
    RE64::releaseCheckpoints(*record);
    RE64::stopCheckpointObservation(*record);
    EXPECT_EQ(record->journalEventsWritten.load(), retained + streamed);
}

// Live checkpoints replace the file whole: a reader polling it while passes write it one after
// another reads only complete objects, of every generation in turn.
TEST(ProfilerCheckpointThreads, AReaderPollingTheLiveFileNeverSeesAPartialOneAndSeesTheGenerationRise) {
    dwg::test::TempFolder folder("profiler-live-reader");
    profiler_test::Recording record(folder, {{"RE64_PROFILE_MODE", "detailed"}, {"RE64_PROFILE_JOURNAL_INTERVAL_MS", "25"}});
    const std::filesystem::path live = std::filesystem::path(record->outputPath.string() + ".live.json");
    RE64::holdCheckpoints(*record);
    RE64::startCheckpointObservation(*record);
    std::atomic<bool> done{false};
    std::atomic<uint64_t> lastSeen{0};
    std::atomic<uint64_t> partial{0}, backwards{0};
    std::thread reader([&] {
        while (!done.load()) {
            std::error_code error;
            if (!std::filesystem::exists(live, error)) {
                continue;
            }
            const std::string text = dwg::test::read_file_text(live);
            const size_t at = text.find("\"generation\": ");
            const bool whole = text.starts_with("{\n  \"schema\": ") && text.ends_with("\n}\n") && at != std::string::npos &&
                               text.find("\"latest_timestamp_ns\": ") != std::string::npos;
            if (!whole) {
                partial++;
                continue;
            }
            const uint64_t generation = std::stoull(text.substr(at + 14));
            if (generation < lastSeen.load()) {
                backwards++;
            }
            lastSeen.store(generation);
        }
    });
    constexpr uint64_t kPasses = 6;
    for (uint64_t pass = 1; pass <= kPasses; pass++) {
        RE64::PerformanceProfiler::recordCriticalInstant(RE64::PerformanceCategory::Frame, "Live.Event", pass, 0, 0);
        RE64::stepCheckpoints(*record, true);
        dwg::test::wait_until([&] { return lastSeen.load() >= pass; }, "the reader to see generation " + std::to_string(pass));
    }
    done.store(true);
    reader.join();
    RE64::releaseCheckpoints(*record);
    RE64::stopCheckpointObservation(*record);
    EXPECT_EQ(partial.load(), 0u);
    EXPECT_EQ(backwards.load(), 0u);
    EXPECT_EQ(lastSeen.load(), kPasses);
}

// Admission never waits for the writer: with its mutex held by another thread, an attachment and a
// group admission are refused at once and counted (a call that waited would never return here).
TEST(ProfilerAttachmentThreads, AdmissionRefusesAtOnceWhileAnotherThreadHoldsTheWriter) {
    dwg::test::TempFolder folder("profiler-attachment-threads");
    profiler_test::Recording record(folder, {{"RE64_PROFILE_MODE", "passive"}});
    std::latch held(1), done(1);
    std::thread holder([&] {
        std::lock_guard lock(record->attachments.mutex);
        held.count_down();
        done.wait();
    });
    held.wait();
    const uint8_t byte = 1;
    EXPECT_FALSE(RE64::PerformanceProfiler::writeAttachment(".held", &byte, 1, "Test.Written", 1, 2, 3));
    EXPECT_EQ(RE64::PerformanceProfiler::beginAttachmentGroup(7, 9), 0u);
    done.count_down();
    holder.join();
    EXPECT_EQ(record->attachments.rejected.load(), 1u);
    EXPECT_EQ(record->attachments.admissionDeferred.load(), 1u);
    // Free again, both are admitted, and the writer's thread works beside the test's.
    EXPECT_TRUE(RE64::PerformanceProfiler::writeAttachment(".free", &byte, 1, "Test.Written", 1, 2, 3));
    RE64::PerformanceProfiler::drainAttachments();
    const uint64_t group = RE64::PerformanceProfiler::beginAttachmentGroup(7, 9);
    EXPECT_NE(group, 0u);
    EXPECT_TRUE(RE64::PerformanceProfiler::writeAttachment(".grouped", &byte, 1, "Test.Written", 1, 2, 3, group));
    RE64::PerformanceProfiler::sealAttachmentGroup(group, true);
    RE64::PerformanceProfiler::drainAttachments();
    EXPECT_EQ(record->attachments.completed.load(), 2u);
    EXPECT_EQ(record->attachments.groupsCompleted.load(), 1u);
}

// The host sampler and the control thread at work beside a producer and the attachment writer: the
// sampler's counters share one correlation id per sample, numbered from 1, and a command that moves
// the geometry window races with attachment groups under the writer's mutex.
TEST(ProfilerObservationThreads, TheHostSamplerAndTheControlThreadWorkBesideProducers) {
    dwg::test::TempFolder folder("profiler-observation-threads");
    const std::filesystem::path proc = folder.path() / "proc";
    std::filesystem::create_directories(proc / "42");
    std::ofstream(proc / "stat") << "cpu 1 2 3 4 5 6 7 8\n";
    std::ofstream(proc / "meminfo") << "MemAvailable: 2048 kB\n";
    std::ofstream(proc / "42" / "stat") << "42 (other) S 1 1 1 0 -1 0 0 0 0 0 10 10 0 0 20 0 1 0\n";
    const std::filesystem::path control = folder.path() / "control";
    // A ring that keeps every event of the short run: the producer stops after 2,000 rounds.
    profiler_test::Recording record(folder, {{"RE64_PROFILE_MODE", "passive"},
                                             {"RE64_PROFILE_CONTROL", control.string()},
                                             {"RE64_PROFILE_EVENT_CAPACITY", "65536"}});
    record->hostSampleInterval = std::chrono::milliseconds(2);
    record->hostProcRoot = proc;
    record->controlPollInterval = std::chrono::milliseconds(2);
    ASSERT_EQ(RE64::claimControlDirectory(control), RE64::ControlFolderClaim::Claimed);
    RE64::startHostObservation(*record);
    RE64::startControlObservation(*record);
    std::atomic<bool> done{false};
    std::thread producer([&] {
        const uint8_t byte = 1;
        for (uint64_t i = 0; !done.load() && i < 2000; i++) {
            RE64::PerformanceProfiler::recordCriticalInstant(RE64::PerformanceCategory::Frame, "Test.Producer", i, 0, 0);
            if (const uint64_t group = RE64::PerformanceProfiler::beginAttachmentGroup(1, i)) {
                RE64::PerformanceProfiler::writeAttachment(".g" + std::to_string(i), &byte, 1, "Test.Written", i, 0, 0, group);
                RE64::PerformanceProfiler::sealAttachmentGroup(group, true);
            }
            std::this_thread::yield();
        }
    });
    for (uint64_t id = 1; id <= 3; id++) {
        std::ofstream(control / "request.tmp") << id << " capture-geometry 2\n";
        std::filesystem::rename(control / "request.tmp", control / "command.txt");
        dwg::test::wait_until([&] { return !std::filesystem::exists(control / "command.txt"); }, "the request");
    }
    const auto samples = [&] {
        uint64_t last = 0;
        for (const RE64::Event& event : profiler_test::recorded(*record)) {
            if (RE64::eventName(event) == "Host.AvailableMemoryMiB") {
                last = event.correlationId;
            }
        }
        return last;
    };
    dwg::test::wait_until([&] { return samples() >= 3; }, "three host samples");
    done.store(true);
    producer.join();
    RE64::stopControlObservation(*record);
    RE64::stopHostObservation(*record);
    RE64::PerformanceProfiler::drainAttachments();
    std::map<uint64_t, int> perSample;
    for (const RE64::Event& event : profiler_test::recorded(*record)) {
        if (RE64::eventName(event).starts_with("Host.")) {
            perSample[event.correlationId]++;
        }
    }
    ASSERT_FALSE(perSample.empty());
    EXPECT_EQ(perSample.begin()->first, 1u);
    EXPECT_EQ(perSample[1], 4) << "the first sample: the system figures only";
    EXPECT_TRUE(record->hostSamplerConfigured.load());
    std::lock_guard lock(record->metadataMutex);
    EXPECT_EQ(record->metadata.at("host_cpu_sampling"), "linux_procfs");
    EXPECT_EQ(record->metadata.at("host_gpu_sampling"), "unavailable_platform");
}

} // namespace
