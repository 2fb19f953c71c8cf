// The checkpoint thread on a record of the test's own: the journal and the live checkpoint after its
// passes, the disk budget, and a journal name that something was planted at; and the program's own
// journal, written in a child, read strictly by Python against the journal's schema.
#include "checkpoint_thread.hpp"
#include "profiler_world.hpp"

#include <nlohmann/json.hpp>
#include <sha256/sha256.hpp>

#include "test_support/child_process.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace checkpoint_test {

namespace fs = std::filesystem;
using profiler_test::Recording;
using RE64::PerformanceCategory;
using RE64::PerformanceProfiler;

using profiler_test::linesOf;
using profiler_test::withSuffix;

// Waits for the checkpoint thread's first pass to publish its live checkpoint (or for the thread to end).
void waitForFirstPass(RE64::ProfilerState& record) {
    while (!fs::exists(withSuffix(record.outputPath, ".live.json")) && record.journalRunning.load()) {
        std::this_thread::yield();
    }
}

std::vector<std::string> liveKeys(const std::string& text) {
    std::vector<std::string> keys;
    const nlohmann::ordered_json object = nlohmann::ordered_json::parse(text);
    for (const auto& item : object.items()) {
        keys.push_back(item.key());
    }
    return keys;
}

class Checkpoints : public testing::Test {
protected:
    dwg::test::TempFolder folder_{"profiler-checkpoint"};
};

TEST_F(Checkpoints, TheJournalHoldsTheHeaderEachMetadataChangeOnceAndEveryEventInProducerOrder) {
    Recording record(folder_, {{"RE64_PROFILE_MODE", "detailed"}, {"RE64_PROFILE_JOURNAL_INTERVAL_MS", "25"}});
    PerformanceProfiler::setMetadata("test.key", "one");
    for (int i = 0; i < 5; i++) {
        PerformanceProfiler::recordCriticalInstant(PerformanceCategory::Frame, "Test.Before", uint64_t(i), 0, 0);
    }
    RE64::startCheckpointObservation(*record);
    waitForFirstPass(*record);
    const fs::path live = withSuffix(record->outputPath, ".live.json");
    ASSERT_TRUE(fs::exists(live)) << "written by the first pass";
    const nlohmann::json first = nlohmann::json::parse(dwg::test::read_file_text(live));
    EXPECT_EQ(first["generation"], 1);
    EXPECT_EQ(first["journal_flush_count"], 1);
    EXPECT_EQ(first["journal_events_written"], 5);
    EXPECT_EQ(first["journal_healthy"], true);
    EXPECT_EQ(liveKeys(dwg::test::read_file_text(live)),
              (std::vector<std::string>{"schema", "generation", "journal", "journal_healthy", "journal_events_written",
                                        "journal_flush_count", "recorded_events", "retained_events",
                                        "streamed_only_events", "dropped_events", "submission_integrity",
                                        "latest_timestamp_ns"}));
    EXPECT_EQ(first["submission_integrity"]["status"], "UNOBSERVED_REQUIRED_PRODUCERS");

    PerformanceProfiler::setMetadata("test.key", "two");
    std::thread other([] {
        for (int i = 0; i < 5; i++) {
            PerformanceProfiler::recordCriticalInstant(PerformanceCategory::Frame, "Test.Other\t\"", uint64_t(i), 0, 0);
        }
    });
    other.join();
    RE64::stopCheckpointObservation(*record);

    const std::string journal = dwg::test::read_file_text(record->journalPath);
    const std::vector<std::string> lines = linesOf(journal);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "{\"record\":\"header\",\"schema\":\"re64-performance-journal-v1\",\"clock\":\"steady_clock_nanoseconds\"}");
    std::map<std::string, std::vector<std::string>> metadata;
    std::map<uint64_t, std::vector<uint64_t>> sequences;
    std::map<std::string, int> names;
    for (size_t i = 1; i < lines.size(); i++) {
        const nlohmann::json line = nlohmann::json::parse(lines[i]);
        if (line["record"] == "metadata") {
            metadata[line["key"]].push_back(line["value"]);
        } else {
            ASSERT_EQ(line["record"], "event");
            sequences[line["producer_thread_id"]].push_back(line["producer_sequence"]);
            names[line["name"]]++;
        }
    }
    EXPECT_EQ(metadata["test.key"], (std::vector<std::string>{"one", "two"}));
    {
        std::lock_guard lock(record->metadataMutex);
        for (const auto& [key, value] : record->metadata) {
            ASSERT_FALSE(metadata[key].empty()) << key;
            EXPECT_EQ(metadata[key].back(), value);
            EXPECT_LE(metadata[key].size(), key == "test.key" ? 2u : 1u) << "an unchanged key is never repeated";
        }
    }
    EXPECT_EQ(names, (std::map<std::string, int>{{"Test.Before", 5}, {"Test.Other\t\"", 5}}));
    EXPECT_EQ(sequences.size(), 2u);
    for (const auto& [thread, numbers] : sequences) {
        for (size_t i = 1; i < numbers.size(); i++) {
            EXPECT_LT(numbers[i - 1], numbers[i]) << "thread " << thread;
        }
    }
    EXPECT_TRUE(record->journalHealthy.load());
    EXPECT_FALSE(record->journalRunning.load());
    EXPECT_EQ(record->journalEventsWritten.load(), 10u);
    RE64::ProfilerDetail::NativeSha256 hash;
    hash.update(journal.data(), journal.size());
    EXPECT_EQ(record->journalDigest.sha256, hash.hex());
    EXPECT_EQ(record->journalDigest.bytes, journal.size());
    EXPECT_TRUE(record->journalDigest.written);
}

TEST_F(Checkpoints, AJournalPastItsDiskBudgetEndsWithAWholeLineAndStopsTheStream) {
    // 1024 retained events, then 64 streamed per slot.
    Recording record(folder_, {{"RE64_PROFILE_MODE", "detailed"}, {"RE64_PROFILE_DISK_BYTES", "4096"}});
    for (int i = 0; i < 1050; i++) {
        PerformanceProfiler::recordCriticalInstant(PerformanceCategory::Frame, "Test.Many", uint64_t(i), 0, 0);
    }
    record->observationStarted = true; // as the program's first call does before the thread starts
    RE64::startCheckpointObservation(*record);
    waitForFirstPass(*record);
    record->checkpointThread.join(); // the failed pass ends the thread
    EXPECT_FALSE(record->journalRunning.load());
    const std::string journal = dwg::test::read_file_text(record->journalPath);
    EXPECT_LE(journal.size(), 4096u);
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back(), '\n');
    const nlohmann::json live = nlohmann::json::parse(dwg::test::read_file_text(withSuffix(record->outputPath, ".live.json")));
    EXPECT_EQ(live["journal_healthy"], false);
    EXPECT_EQ(live["journal_flush_count"], 1);
    EXPECT_EQ(live["journal_events_written"], 0);
    EXPECT_FALSE(record->journalDigest.written);
    EXPECT_EQ(record->journalDigest.bytes, journal.size()) << "exactly the bytes on disk";

    uint64_t dropped = 0;
    for (const auto& buffer : record->threadBuffers) {
        dropped += buffer->droppedCount.load();
    }
    PerformanceProfiler::recordCriticalInstant(PerformanceCategory::Frame, "Test.Late", 0, 0, 0);
    uint64_t droppedAfter = 0;
    for (const auto& buffer : record->threadBuffers) {
        droppedAfter += buffer->droppedCount.load();
    }
    EXPECT_EQ(droppedAfter, dropped + 1) << "nothing drains the stream any more";
}

TEST_F(Checkpoints, ALinkAtTheJournalsNameFailsTheJournalAndLeavesItsTargetAlone) {
    const fs::path output = folder_.path() / "linked.trace.json";
    const fs::path target = folder_.path() / "precious.txt";
    std::ofstream(target) << "precious";
    fs::create_symlink(target, withSuffix(output, ".journal.jsonl"));
    fs::remove(target); // dangling: the start-up claim passes it
    Recording record(folder_, {{"RE64_PROFILE_MODE", "detailed"}, {"RE64_PROFILE_OUTPUT", output.string()}});
    ASSERT_TRUE(record->enabled.load());
    testing::internal::CaptureStderr();
    RE64::startCheckpointObservation(*record);
    record->checkpointThread.join();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "RE64_PROFILE journal_open_failed=1 path=" + withSuffix(output, ".journal.jsonl").string() + "\n");
    EXPECT_FALSE(fs::exists(target)) << "nothing was written through the link";
    EXPECT_TRUE(fs::is_symlink(withSuffix(output, ".journal.jsonl")));
    EXPECT_FALSE(fs::exists(withSuffix(output, ".live.json")));
    EXPECT_FALSE(record->journalHealthy.load());
}

// The program's record in a child, from its environment: counters from two threads with values that
// test the number format, a name that needs escapes, and a metadata change; the journal the
// checkpoint thread leaves is then read by Python.
TEST_F(Checkpoints, AChildRunsJournalIsStrictJsonInItsSchemaWithEachValueAsPrintfWritesIt) {
    // Values that are not finite never become events (the recorder counts them as invalid).
    std::vector<double> values = {0.1, 1.0, 1e-310, -0.0, 9007199254740993.0, 1.5e300, 5e-324};
    std::mt19937_64 bits(20261215);
    while (values.size() < 24) {
        const double value = std::bit_cast<double>(bits());
        if (std::isfinite(value)) {
            values.push_back(value);
        }
    }
    const fs::path output = folder_.path() / "child" / "trace.json";
    const dwg::test::ChildResult child = dwg::test::run_in_child([&] {
        RE64::ProfilerTesting::forgetStateInChild();
        profiler_test::useOnlyProfilerSettings({{"RE64_PROFILE_MODE", "detailed"},
                                                {"RE64_PROFILE_OUTPUT", output.string()},
                                                {"RE64_PROFILE_JOURNAL_INTERVAL_MS", "25"}});
        PerformanceProfiler::setMetadata("test.key", "one");
        const auto counters = [&](size_t from, size_t step) {
            for (size_t i = from; i < values.size(); i += step) {
                const std::string name = "Test.Value." + std::to_string(i);
                PerformanceProfiler::recordCounter(name.c_str(), values[i], 0, i, 0);
            }
        };
        counters(0, 2);
        std::thread other(counters, 1, 2);
        other.join();
        PerformanceProfiler::recordCriticalInstant(PerformanceCategory::Frame, "Test.Tab\t\"Quote\x01\xc3\xa9", 0, 0, 0);
        PerformanceProfiler::setMetadata("test.key", "two");
        RE64::stopCheckpointObservation(RE64::state());
        std::printf("healthy=%d\n", RE64::state().journalHealthy.load() ? 1 : 0);
    });
    ASSERT_TRUE(child.exited) << child.err;
    ASSERT_EQ(child.status, 0) << child.out << child.err;
    EXPECT_EQ(child.out, "healthy=1\n") << child.err;

    const fs::path journal = withSuffix(output, ".journal.jsonl");
    std::vector<std::string> check = {DWG_PYTHON3, DWG_JOURNAL_CHECKER, "journal", journal.string(), DWG_JOURNAL_SCHEMA};
    for (size_t i = 0; i < values.size(); i++) {
        char bitsText[32];
        std::snprintf(bitsText, sizeof bitsText, "%016llx",
                      static_cast<unsigned long long>(std::bit_cast<uint64_t>(values[i])));
        check.push_back("Test.Value." + std::to_string(i) + "=" + bitsText);
    }
    const dwg::test::ProgramResult result = dwg::test::run_program(check);
    EXPECT_EQ(result.out, "ok\n") << result.err;
    const std::string text = dwg::test::read_file_text(journal);
    EXPECT_NE(text.find("\"name\":\"Test.Tab\\t\\\"Quote\\u0001\xc3\xa9\""), std::string::npos) << text;
    EXPECT_NE(text.find("{\"record\":\"metadata\",\"key\":\"test.key\",\"value\":\"two\"}\n"), std::string::npos);
}

} // namespace checkpoint_test
