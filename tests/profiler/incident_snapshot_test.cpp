// Incident snapshots of a record of the test's own: the two files a snapshot leaves and the one it
// does not, the events of the mode's ring oldest first, Python's strict reading of both files
// against their schemas, the run's count and byte budget, and names already taken.
#include "incident_snapshot.hpp"
#include "profiler_world.hpp"

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace incident_snapshot_test {

namespace fs = std::filesystem;
using profiler_test::Recording;
using RE64::PerformanceCategory;
using RE64::PerformanceProfiler;

using profiler_test::linesOf;

std::vector<std::string> sortedNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The next snapshot, numbered as every caller numbers it.
bool snapshot(RE64::ProfilerState& record) {
    return RE64::writeIncidentSnapshot(record, record.snapshotGeneration.fetch_add(1) + 1);
}

class IncidentSnapshots : public testing::Test {
protected:
    // A record in `mode` whose output is "out/p" in the test's folder.
    Recording start(const char* mode, const profiler_test::Settings& more = {}) {
        profiler_test::Settings settings = {{"RE64_PROFILE_MODE", mode},
                                            {"RE64_PROFILE_OUTPUT", (folder_.path() / "out" / "p").string()}};
        settings.insert(more.begin(), more.end());
        return Recording(folder_, settings);
    }
    static void recordEvents(int count) {
        for (int i = 0; i < count; i++) {
            PerformanceProfiler::recordCriticalInstant(PerformanceCategory::Frame, "Snap.Event", uint64_t(i), 0, 0);
        }
    }
    fs::path out() const { return folder_.path() / "out"; }
    dwg::test::TempFolder folder_{"profiler-snapshot"};
};

TEST_F(IncidentSnapshots, EachModeWritesItsRingsEventsOldestFirstAsAJournalAndASummaryOnly) {
    for (const char* mode : {"passive", "detailed"}) {
        SCOPED_TRACE(mode);
        fs::remove_all(out());
        // The ring holds 1024 events: the oldest 176 of these are gone.
        Recording record = start(mode);
        ASSERT_TRUE(record->enabled.load());
        ASSERT_NE(std::string(mode) == "passive" ? record->passiveRing.get() : record->recentRing.get(), nullptr);
        PerformanceProfiler::setMetadata("test.key", "one");
        recordEvents(1200);
        const std::vector<std::string> before = sortedNames(out());
        ASSERT_TRUE(snapshot(*record));
        std::vector<std::string> expected = before;
        expected.push_back("p.snapshot-1.json.journal.jsonl");
        expected.push_back("p.snapshot-1.json.summary.json");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sortedNames(out()), expected) << "the base name itself is not written";

        const fs::path journal = out() / "p.snapshot-1.json.journal.jsonl";
        const fs::path summary = out() / "p.snapshot-1.json.summary.json";
        const std::vector<std::string> lines = linesOf(dwg::test::read_file_text(journal));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "{\"record\":\"header\",\"schema\":\"re64-performance-journal-v1\"}");
        std::vector<uint64_t> arguments; // the events' numbers, in the order written
        size_t metadataLines = 0;
        for (size_t i = 1; i < lines.size(); i++) {
            const nlohmann::json line = nlohmann::json::parse(lines[i]);
            if (line["record"] == "metadata") {
                EXPECT_TRUE(arguments.empty()) << "metadata comes before the events";
                metadataLines++;
            } else if (line["name"] == "Snap.Event") {
                arguments.push_back(line["correlation_id"]);
            }
        }
        {
            std::lock_guard lock(record->metadataMutex);
            EXPECT_EQ(metadataLines, record->metadata.size()) << "every entry once";
        }
        ASSERT_EQ(arguments.size(), 1024u - (lines.size() - 1 - metadataLines - arguments.size()));
        for (size_t i = 0; i < arguments.size(); i++) {
            EXPECT_EQ(arguments[i], 1200 - arguments.size() + i) << "oldest first";
        }
        EXPECT_EQ(record->snapshotBytesWritten.load(), fs::file_size(journal));

        for (const auto& [what, file, schema] :
             {std::tuple{"journal", journal, DWG_JOURNAL_SCHEMA}, std::tuple{"summary", summary, DWG_SNAPSHOT_SCHEMA}}) {
            std::vector<std::string> check = {DWG_PYTHON3, DWG_JOURNAL_CHECKER, what, file.string(), schema};
            if (std::string(what) == "journal") {
                check.push_back("snapshot");
            }
            const dwg::test::ProgramResult result = dwg::test::run_program(check);
            EXPECT_EQ(result.out, "ok\n") << what << ": " << result.err;
        }
        const nlohmann::json line = nlohmann::json::parse(dwg::test::read_file_text(summary));
        EXPECT_EQ(line["durability"]["journal_events_written"], lines.size() - 1 - metadataLines);
        EXPECT_EQ(line["durability"]["events_dropped"], 0);
        EXPECT_EQ(line["snapshot_generation"], 1);
        EXPECT_NE(dwg::test::read_file_text(summary).find(",\"budget_ms\":16.667,"), std::string::npos);
    }
}

TEST_F(IncidentSnapshots, TheSeventeenthRequestFailsWhileTheNumbersGoOn) {
    Recording record = start("passive");
    recordEvents(3);
    for (uint64_t n = 1; n <= 18; n++) {
        EXPECT_EQ(snapshot(*record), n <= 16) << n;
    }
    EXPECT_EQ(record->snapshotGeneration.load(), 18u);
    EXPECT_FALSE(fs::exists(out() / "p.snapshot-17.json.journal.jsonl"));
}

TEST_F(IncidentSnapshots, TakenNamesFailTheSnapshotAndKeepTheirBytes) {
    Recording record = start("passive");
    recordEvents(3);
    // A file of an earlier run at the summary's name: nothing is written, that file keeps its bytes.
    const fs::path summary = out() / "p.snapshot-1.json.summary.json";
    std::ofstream(summary) << "an earlier run's summary";
    EXPECT_FALSE(snapshot(*record));
    EXPECT_EQ(dwg::test::read_file_text(summary), "an earlier run's summary");
    EXPECT_FALSE(fs::exists(out() / "p.snapshot-1.json.journal.jsonl"));
    // A dangling link at the journal's name: nothing is written through it.
    const fs::path target = folder_.path() / "elsewhere.txt";
    fs::create_symlink(target, out() / "p.snapshot-2.json.journal.jsonl");
    EXPECT_FALSE(snapshot(*record));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(out() / "p.snapshot-2.json.summary.json"));
    // The next number is free.
    EXPECT_TRUE(snapshot(*record));
    EXPECT_EQ(record->snapshotBytesWritten.load(), fs::file_size(out() / "p.snapshot-3.json.journal.jsonl"));
}

TEST_F(IncidentSnapshots, TheRunsByteBudgetCutsAJournalAtAWholeRecordAndLeavesNoSummary) {
    Recording record = start("passive", {{"RE64_PROFILE_SNAPSHOT_BYTES", "4096"}});
    recordEvents(100);
    EXPECT_FALSE(snapshot(*record));
    const fs::path journal = out() / "p.snapshot-1.json.journal.jsonl";
    const std::string text = dwg::test::read_file_text(journal);
    EXPECT_LE(text.size(), 4096u);
    EXPECT_GT(text.size(), 3000u);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_FALSE(fs::exists(out() / "p.snapshot-1.json.summary.json"));
    EXPECT_EQ(record->snapshotBytesWritten.load(), text.size()) << "the partial journal counts";
}

} // namespace incident_snapshot_test
