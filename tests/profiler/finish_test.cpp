// The end of a run: the summary's frame over records of the tests' own, and the whole end of the
// run in children of the scripted workload, whose exit handler writes the summary, the trace and the
// completion report, reads them back and prints the status line; the reports read strictly by
// Python, their digests against sha256sum.
#include "profiler_state.hpp"
#include "profiler_workload.hpp"
#include "profiler_world.hpp"
#include "re64/performance_profiler.hpp"
#include "content_verification.hpp"
#include "run_finish.hpp"
#include "summary_writer.hpp"

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <locale>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using profiler_test::Settings;
using profiler_test::WorkloadExit;
using profiler_test::withSuffix;

std::string sha256Of(const fs::path& path) {
    return dwg::test::run_program({"sha256sum", path.string()}).out.substr(0, 64);
}

dwg::test::ProgramResult checkReport(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {DWG_PYTHON3, DWG_REPORTS_CHECKER};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return dwg::test::run_program(argv);
}

// The summary of a record of the tests' own, with its digest checked against the file.
std::string summaryOf(RE64::ProfilerState& record, const std::vector<RE64::ThreadBuffer*>& buffers, const fs::path& path) {
    RE64::ProfilerDetail::ContentDigest digest;
    std::lock_guard lock(record.metadataMutex);
    EXPECT_TRUE(RE64::writeSummary(record, buffers, path, digest));
    const std::string text = dwg::test::read_file_text(path);
    EXPECT_EQ(digest.bytes, text.size());
    EXPECT_EQ(digest.sha256, sha256Of(path));
    EXPECT_TRUE(digest.written);
    return text;
}

// A comma for the decimal point and a point between thousands: what a stray formatted write would show.
struct CommaPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

const char* const kInterpretation =
    "  \"interpretation\": \"Slow-frame diagnoses use only stages measured on the RE64 critical presentation path. "
    "Concurrent shader, streaming, and upload work is reported as correlation, not called causal unless the renderer "
    "blocks on it. GPU spans use exact timestamp durations with approximate CPU placement. Cadence detection reports "
    "both severe gaps and smaller long/short micro-stutter pairs. Thread execution reports wall time, on-CPU time, and "
    "their off-CPU remainder for core renderer scopes; that remainder can include explicit or uninstrumented blocking. "
    "Physical scanout is identified separately when the backend exposes it. A controlled before/after capture is "
    "still required to prove that a code change removes the cause.\"\n}\n";

TEST(ProfilerSummary, AnEmptyRunsFrameIsThisTextAndEveryNumberWithAPointHasThreeDecimals) {
    dwg::test::TempFolder folder("profiler-summary-empty");
    profiler_test::StartedRecord record(folder, profiler_test::smallStores({{"RE64_PROFILE_MODE", "detailed"}}));
    ASSERT_TRUE(record->enabled);
    record->metadata = {{"a \"quoted\" key", "tab\there"}, {"b", ""}};
    const fs::path path = folder.path() / "new folder" / "summary.json";
    const std::string text = summaryOf(*record, {}, path);
    const std::vector<std::string> lines = profiler_test::linesOf(text);
    // One line per key between the braces; the three slow lists, empty, take three each and the
    // coverage checklist one more per member and its closing line.
    ASSERT_EQ(lines.size(), 82u + 42u) << text;
    EXPECT_EQ(lines[0], "{");
    EXPECT_EQ(lines[1], "  \"schema\": \"z64ezoveriz-summary-v1\",");
    EXPECT_EQ(lines[2], "  \"re64_event_vocabulary_revision\":62,");
    EXPECT_EQ(lines[11], "  \"capture_mode\": \"detailed\",");
    EXPECT_EQ(lines[12], "  \"attachments\": {\"maximum_bytes\":268435456,\"maximum_pending_bytes\":67108864,"
                         "\"reserved_bytes\":0,\"written_bytes\":0,\"pending_high_water_bytes\":0,\"completed\":0,"
                         "\"rejected\":0,\"admission_deferred\":0,\"failed\":0,\"groups_completed\":0,\"groups_failed\":0},");
    EXPECT_EQ(lines[13], "  \"durability\": {\"journal_schema\":\"re64-performance-journal-v1\",\"journal_interval_ms\":250,"
                         "\"live_checkpoint_interval_ms\":5000,\"journal_healthy\":false,\"journal_events_written\":0,"
                         "\"journal_flush_count\":0,\"checkpoint_generation\":0,\"events_recorded\":0,"
                         "\"events_retained_for_summary\":0,\"events_streamed_only\":0,\"events_dropped\":0,"
                         "\"invalid_events\":0,\"trace_events_omitted\":0,\"maximum_stream_bytes\":23552,"
                         "\"allocated_stream_bytes\":23552,\"stream_capacity_per_thread\":32768,"
                         "\"stream_high_water_per_thread\":0,\"maximum_threads\":128},");
    EXPECT_EQ(lines[14], "  \"metadata\": {\"a \\\"quoted\\\" key\":\"tab\\there\",\"b\":\"\"},");
    EXPECT_EQ(lines[15], "  \"analysis_scope\": \"ALL_RECORDED_EVENTS\",");
    const std::string totals = "  \"events_recorded\": 0,\n  \"events_retained_for_summary\": 0,\n"
                               "  \"events_streamed_only\": 0,\n  \"events_dropped\": 0,\n  \"stutter_analysis\": ";
    EXPECT_NE(text.find("  \"pacing_wait_p95_ms\": 0.000,\n" + totals), std::string::npos) << text;
    ASSERT_GE(text.size(), std::strlen(kInterpretation));
    EXPECT_EQ(text.substr(text.size() - std::strlen(kInterpretation)), kInterpretation);
    EXPECT_EQ(std::strlen(kInterpretation), 707u + std::strlen("  \"interpretation\": \"\"\n}\n"));

    const dwg::test::ProgramResult check = checkReport({"summary", path.string()});
    EXPECT_EQ(check.out, "ok\nALL_RECORDED_EVENTS\n") << check.err << text;
}

TEST(ProfilerSummary, TheAnalysisScopeAndTheVerdictsPartialForms) {
    const struct {
        const char* label;
        Settings settings;
        std::function<void(RE64::ProfilerState&)> change;
        const char* scope;
        const char* diagnosis;
        const char* confidence;
    } cases[] = {
        {"nothing lost", {{"RE64_PROFILE_MODE", "detailed"}}, [](RE64::ProfilerState&) {}, "ALL_RECORDED_EVENTS",
         "INSUFFICIENT_DATA", "low"},
        {"one dropped event", {{"RE64_PROFILE_MODE", "detailed"}},
         [](RE64::ProfilerState& record) { record.droppedEvents.store(1); }, "RETAINED_EVENT_PREFIX_ONLY",
         "INCOMPLETE_SUMMARY_USE_DURABLE_JOURNAL", "partial"},
        {"one invalid event", {{"RE64_PROFILE_MODE", "detailed"}},
         [](RE64::ProfilerState& record) { record.invalidEvents.store(1); }, "RETAINED_EVENT_PREFIX_ONLY",
         "INCOMPLETE_SUMMARY_USE_DURABLE_JOURNAL", "partial"},
        {"a rejected attachment", {{"RE64_PROFILE_MODE", "detailed"}},
         [](RE64::ProfilerState& record) { record.attachments.rejected.store(1); }, "RETAINED_EVENT_PREFIX_ONLY",
         "INCOMPLETE_SUMMARY_USE_DURABLE_JOURNAL", "partial"},
        {"a passive ring that handed out more than was kept", {{"RE64_PROFILE_MODE", "passive"}},
         [](RE64::ProfilerState& record) { record.passiveRing->write(RE64::Event{}); }, "ROLLING_EVENT_WINDOW",
         "PARTIAL_ROLLING_WINDOW", "partial"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        dwg::test::TempFolder folder("profiler-summary-scope");
        profiler_test::StartedRecord record(folder, profiler_test::smallStores(c.settings));
        ASSERT_TRUE(record->enabled);
        c.change(*record);
        const fs::path path = folder.path() / "summary.json";
        const std::string text = summaryOf(*record, {}, path);
        EXPECT_NE(text.find(std::string("  \"analysis_scope\": \"") + c.scope + "\",\n"
                            "  \"retained_prefix_diagnosis\": \"INSUFFICIENT_DATA\",\n  \"diagnosis\": \"" +
                            c.diagnosis + "\",\n  \"confidence\": \"" + c.confidence + "\",\n"),
                  std::string::npos)
            << text;
        EXPECT_EQ(checkReport({"summary", path.string()}).out, std::string("ok\n") + c.scope + "\n");
    }
}

TEST(ProfilerSummary, FloatsHaveThreeDecimalsAPointWhateverTheLocaleAndNullWhenNotFinite) {
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {16.6667, "16.667"}, {0.0, "0.000"}, {-2.5, "-2.500"}, {1e6, "1000000.000"}, {0.0005, "0.001"},
        {std::numeric_limits<double>::infinity(), "null"}, {-std::numeric_limits<double>::infinity(), "null"},
        {std::nan(""), "null"},
    };
    for (const auto& c : cases) {
        std::string out;
        RE64::ProfilerDetail::appendSummaryFloat(out, c.value);
        EXPECT_EQ(out, c.text) << c.value;
    }
    std::locale::global(previous);
}

TEST(ProfilerSummary, ReadingBackAcceptsOnlyTheExactBytesItsDigestDescribes) {
    dwg::test::TempFolder folder("profiler-verify");
    const fs::path path = folder.path() / "report.json";
    std::ofstream(path, std::ios::binary) << "{\"a\":1}\n";
    const RE64::ProfilerDetail::ContentDigest exact{8, sha256Of(path), true};
    const struct {
        const char* label;
        RE64::ProfilerDetail::ContentDigest digest;
        std::function<void()> change;
        bool accepted;
    } cases[] = {
        {"the exact bytes", exact, [] {}, true},
        {"a digest not written", {8, exact.sha256, false}, [] {}, false},
        {"another size", {7, exact.sha256, true}, [] {}, false},
        {"another digest", {8, std::string(64, '0'), true}, [] {}, false},
        {"an empty digest", {8, "", true}, [] {}, false},
        {"a changed byte", exact, [&path] { std::fstream(path, std::ios::in | std::ios::out | std::ios::binary) << "["; }, false},
        {"no file", exact, [&path] { fs::remove(path); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::ofstream(path, std::ios::binary) << "{\"a\":1}\n";
        c.change();
        EXPECT_EQ(RE64::ProfilerDetail::verifyContent(path, c.digest), c.accepted);
        EXPECT_EQ(RE64::ProfilerDetail::verifyContent<RE64::ProfilerDetail::NativeSha256>(path, c.digest), c.accepted);
    }
}

// Every per-key schema of the summary, the verdict's included.
std::array<const char*, 7> summaryKeySchemas() {
    return {DWG_DIAGNOSIS_SCHEMA,     DWG_PRESENTATION_SCHEMA, DWG_VI_PACING_SCHEMA, DWG_INTERPOLATION_SCHEMA,
            DWG_HOST_CORRELATION_SCHEMA, DWG_SLOW_FRAMES_SCHEMA, DWG_STATISTICS_SCHEMA};
}

// One end of the run in a child of the workload.
struct FinishedRun {
    dwg::test::ChildResult child;
    fs::path output;
    std::string statusLine;
    nlohmann::ordered_json completion; // null when there is no report
};

FinishedRun finishInChild(const dwg::test::TempFolder& folder, const Settings& overrides, WorkloadExit exit,
                          const std::function<void(RE64::ProfilerState&)>& afterScript) {
    static int runs = 0;
    FinishedRun run;
    run.output = folder.path() / ("run" + std::to_string(++runs)) / "trace.json";
    run.child = profiler_test::runWorkloadInChild(
        profiler_test::workloadSettings(run.output, overrides), exit, [&afterScript] {
            if (afterScript) {
                afterScript(RE64::state());
            }
        });
    for (const std::string& line : profiler_test::linesOf(run.child.err)) {
        if (line.rfind("RE64_PROFILE finished=", 0) == 0) {
            EXPECT_TRUE(run.statusLine.empty()) << "a second status line: " << run.child.err;
            run.statusLine = line;
        }
    }
    const fs::path completion = withSuffix(run.output, ".completion.json");
    if (fs::exists(completion)) {
        run.completion = nlohmann::ordered_json::parse(dwg::test::read_file_text(completion));
    }
    return run;
}

struct FinishCase {
    const char* label;
    Settings overrides;
    WorkloadExit exit;
    std::function<void(RE64::ProfilerState&)> afterScript;
    const char* disposition;
    bool contentVerified;
    bool summaryWritten;
    bool journalKept; // and the live checkpoint with it
};

void appendByte(const fs::path& path) {
    std::ofstream(path, std::ios::app | std::ios::binary) << 'x';
}

TEST(ProfilerFinish, EachEndOfRunPublishesVerifiesReportsAndKeepsOrRemovesTheJournal) {
    const Settings keepDraws = {{"RE64_PROFILE_KEEP_DRAW_EVENTS", "1"}};
    const FinishCase cases[] = {
        {"a clean detailed run", keepDraws, WorkloadExit::Exit, {}, "REDUNDANT_MAY_REMOVE", true, true, false},
        {"a clean detailed run left by quick_exit", keepDraws, WorkloadExit::QuickExit, {}, "REDUNDANT_MAY_REMOVE", true,
         true, false},
        {"finish called before the exit handler", keepDraws, WorkloadExit::Exit,
         [](RE64::ProfilerState&) { RE64::PerformanceProfiler::finish(); }, "REDUNDANT_MAY_REMOVE", true, true, false},
        {"omitted draw events", {}, WorkloadExit::Exit, {}, "REQUIRED", true, true, true},
        {"one dropped event", keepDraws, WorkloadExit::Exit,
         [](RE64::ProfilerState& record) { record.droppedEvents.fetch_add(1); }, "REQUIRED", true, true, true},
        {"passive mode", {{"RE64_PROFILE_MODE", "passive"}}, WorkloadExit::Exit, {}, "NOT_WRITTEN", true, true, false},
        {"a folder at the summary's temporary name", keepDraws, WorkloadExit::Exit,
         [](RE64::ProfilerState& record) { fs::create_directory(withSuffix(record.summaryPath, ".final.tmp")); },
         "REQUIRED", false, false, true},
        {"the trace changed after publishing", keepDraws, WorkloadExit::Exit,
         [](RE64::ProfilerState& record) {
             record.finishPublishedHook = [&record] { appendByte(record.outputPath); };
         },
         "REQUIRED", false, true, true},
        {"a comma-decimal global locale", keepDraws, WorkloadExit::Exit,
         [](RE64::ProfilerState&) { std::locale::global(std::locale(std::locale::classic(), new CommaPoint)); },
         "REDUNDANT_MAY_REMOVE", true, true, false},
    };
    for (const FinishCase& c : cases) {
        SCOPED_TRACE(c.label);
        dwg::test::TempFolder folder("profiler-finish");
        const FinishedRun run = finishInChild(folder, c.overrides, c.exit, c.afterScript);
        ASSERT_TRUE(run.child.exited && run.child.status == 0) << run.child.err;
        const fs::path& output = run.output;
        const bool detailed = !c.overrides.contains("RE64_PROFILE_MODE");
        const bool dropped = std::string(c.label) == "one dropped event";
        ASSERT_FALSE(run.completion.is_null()) << run.child.err;
        const nlohmann::ordered_json& report = run.completion;
        EXPECT_EQ(report["journal_disposition"], c.disposition) << report.dump();
        EXPECT_EQ(report["content_verified"], c.contentVerified);
        EXPECT_EQ(report["summary_written"], c.summaryWritten);
        EXPECT_EQ(report["trace_written"], true);
        EXPECT_EQ(report["artifacts"].contains("journal"), detailed);
        EXPECT_EQ(report["pid"], report["pid"].get<uint64_t>());
        // Every file parses strictly (the changed trace excepted); the report and the summary pass their
        // checks too: one checker run for all.
        const fs::path completion = withSuffix(output, ".completion.json");
        std::vector<std::string> checks = {"completion", completion.string(), DWG_COMPLETION_SCHEMA,
                                           "parse", withSuffix(output, ".startup.json").string()};
        std::string expectedChecks = "ok\nok\n";
        if (c.contentVerified) {
            checks.insert(checks.end(), {"parse", output.string()});
            expectedChecks += "ok\n";
        }
        if (c.summaryWritten) {
            checks.insert(checks.end(), {"summary", withSuffix(output, ".summary.json").string()});
            expectedChecks += std::string("ok\n") + (dropped ? "RETAINED_EVENT_PREFIX_ONLY\n" : "ALL_RECORDED_EVENTS\n");
            // Every key's schema, the verdict's included: no key of the run is left empty.
            for (const char* schema : summaryKeySchemas()) {
                checks.insert(checks.end(), {"keys", withSuffix(output, ".summary.json").string(), schema});
                expectedChecks += "ok\n";
            }
        }
        const dwg::test::ProgramResult checked = checkReport(checks);
        EXPECT_EQ(checked.out, expectedChecks) << checked.err << dwg::test::read_file_text(completion);

        // The digests are those of the files as written (the changed trace excepted).
        const std::pair<const char*, fs::path> artifacts[] = {
            {"trace", output}, {"summary", withSuffix(output, ".summary.json")}, {"startup", withSuffix(output, ".startup.json")}};
        for (const auto& [name, path] : artifacts) {
            SCOPED_TRACE(name);
            if (!report["artifacts"][name]["written"].get<bool>() || !c.contentVerified) {
                continue;
            }
            EXPECT_EQ(report["artifacts"][name]["bytes"], fs::file_size(path));
            EXPECT_EQ(report["artifacts"][name]["sha256"], sha256Of(path));
        }
        EXPECT_EQ(report["trace_bytes"], fs::file_size(output));
        if (c.summaryWritten) {
            EXPECT_EQ(report["summary_bytes"], fs::file_size(withSuffix(output, ".summary.json")));
        } else {
            EXPECT_EQ(report["summary_bytes"], 0);
            EXPECT_FALSE(fs::exists(withSuffix(output, ".summary.json")));
            EXPECT_TRUE(fs::is_directory(withSuffix(output, ".summary.json.final.tmp")));
        }
        EXPECT_FALSE(fs::exists(withSuffix(output, ".final.tmp")));
        EXPECT_EQ(fs::exists(withSuffix(output, ".journal.jsonl")), detailed && c.journalKept);
        EXPECT_EQ(fs::exists(withSuffix(output, ".live.json")), detailed && c.journalKept);

        // The status line, exactly; the journal's events are what its file holds.
        uint64_t recorded = 0;
        for (const auto& [key, count] : profiler_test::workloadTally(false)) {
            recorded += count;
        }
        const std::string journalEvents = run.statusLine.substr(run.statusLine.find(" journal_events=") + 16,
                                                                run.statusLine.find(" events=") -
                                                                    run.statusLine.find(" journal_events=") - 16);
        EXPECT_EQ(run.statusLine, "RE64_PROFILE finished=1 trace_written=1 summary_written=" +
                                      std::string(c.summaryWritten ? "1" : "0") + " journal_healthy=" +
                                      (detailed ? "1" : "0") + " journal_events=" + journalEvents +
                                      " events=" + std::to_string(recorded) + " retained=" + std::to_string(recorded) +
                                      " streamed_only=0 dropped=" + (dropped ? "1" : "0") + " trace=" + output.string() +
                                      " summary=" + output.string() + ".summary.json");
        if (detailed && c.journalKept) {
            const std::string journal = dwg::test::read_file_text(withSuffix(output, ".journal.jsonl"));
            size_t events = 0;
            for (size_t at = journal.find("{\"record\":\"event\""); at != std::string::npos;
                 at = journal.find("{\"record\":\"event\"", at + 1)) {
                events++;
            }
            EXPECT_EQ(journalEvents, std::to_string(events));
        }
    }
}

// A detailed run as a player's investigation records it: the host observed, commands polled from a
// control folder and an attachment group written; every file it leaves passes its parser and schemas.
TEST(ProfilerFinish, AnObservedRunWithAControlFolderAndAnAttachmentGroupLeavesFilesThatPassEveryCheck) {
    dwg::test::TempFolder folder("profiler-finish-observed");
    const fs::path control = folder.path() / "control";
    const FinishedRun run = finishInChild(
        folder, {{"RE64_PROFILE_HOST_OBSERVATION", "1"}, {"RE64_PROFILE_CONTROL", control.string()}}, WorkloadExit::Exit,
        [](RE64::ProfilerState&) {
            const uint64_t group = RE64::PerformanceProfiler::beginAttachmentGroup(3, 4);
            ASSERT_NE(group, 0u);
            const char bytes[] = "grouped";
            for (const char* suffix : {".group-a", ".group-b"}) {
                ASSERT_TRUE(RE64::PerformanceProfiler::writeAttachment(suffix, bytes, sizeof bytes, "Test.Written", 1, 2,
                                                                       3, group));
            }
            RE64::PerformanceProfiler::sealAttachmentGroup(group, true);
        });
    ASSERT_TRUE(run.child.exited && run.child.status == 0) << run.child.err;
    ASSERT_FALSE(run.completion.is_null()) << run.child.err;
    EXPECT_EQ(run.completion["artifacts"].contains("journal"), true) << run.completion.dump();
    const fs::path& output = run.output;
    const std::string summary = withSuffix(output, ".summary.json").string();
    std::vector<std::string> checks = {"completion", withSuffix(output, ".completion.json").string(),
                                       DWG_COMPLETION_SCHEMA,
                                       "parse", withSuffix(output, ".startup.json").string(),
                                       "parse", output.string(),
                                       "summary", summary};
    std::string expected = "ok\nok\nok\nok\nALL_RECORDED_EVENTS\n";
    for (const char* schema : summaryKeySchemas()) {
        checks.insert(checks.end(), {"keys", summary, schema});
        expected += "ok\n";
    }
    EXPECT_EQ(checkReport(checks).out, expected);
    // The journal, kept as the draw events were left out of the trace, and the control folder's last status.
    EXPECT_EQ(dwg::test::run_program({DWG_PYTHON3, DWG_JOURNAL_CHECKER, "journal",
                                      withSuffix(output, ".journal.jsonl").string(), DWG_JOURNAL_SCHEMA})
                  .out,
              "ok\n");
    EXPECT_EQ(dwg::test::run_program({DWG_PYTHON3, DWG_JOURNAL_CHECKER, "status", (control / "status.json").string(),
                                      DWG_CONTROL_SCHEMA})
                  .out,
              "ok\n");
    // The host was observed.
    EXPECT_NE(dwg::test::read_file_text(summary).find("\"host_resources\": {\"available\":true,"), std::string::npos)
        << dwg::test::read_file_text(summary);
    // The group's two files were written beside the trace.
    for (const char* suffix : {".group-a", ".group-b"}) {
        EXPECT_TRUE(fs::exists(withSuffix(output, suffix))) << suffix;
    }
}

TEST(ProfilerFinish, APhaseWhoseCpuReadingStartsAtZeroHasNoCallerCpuTime) {
    dwg::test::TempFolder folder("profiler-finish-cpu");
    const FinishedRun run = finishInChild(folder, {{"RE64_PROFILE_KEEP_DRAW_EVENTS", "1"}}, WorkloadExit::Exit,
                                          [](RE64::ProfilerState& record) {
                                              record.finishCpuClock = [readings = uint64_t(0)]() mutable {
                                                  return 1000 * readings++;
                                              };
                                          });
    ASSERT_TRUE(run.child.exited && run.child.status == 0) << run.child.err;
    const auto& phases = run.completion["finalization"]["phases"];
    ASSERT_EQ(phases.size(), 4u) << run.completion.dump();
    EXPECT_TRUE(phases[0]["caller_cpu_ns"].is_null());
    for (int phase = 1; phase < 4; phase++) {
        EXPECT_EQ(phases[phase]["caller_cpu_ns"], 1000) << phase;
    }
    EXPECT_LE(run.completion["finalization"]["window_ns"][0].get<uint64_t>(),
              run.completion["finalization"]["window_ns"][1].get<uint64_t>());
}

TEST(ProfilerFinish, AnAudioStreamsCallbacksLiveOnlyInTheJournalWhichStaysRequired) {
    dwg::test::TempFolder folder("profiler-finish-audio");
    const FinishedRun run = finishInChild(folder, {{"RE64_PROFILE_KEEP_DRAW_EVENTS", "1"}}, WorkloadExit::Exit,
                                          [](RE64::ProfilerState&) {
                                              RE64::AudioProfile::start(5, 48000, 2);
                                              RE64::AudioProfile::callbackBegin(5, 1, 512, 2048);
                                              RE64::AudioProfile::callbackEnd(5, 1, 0);
                                              RE64::AudioProfile::stop(5);
                                          });
    ASSERT_TRUE(run.child.exited && run.child.status == 0) << run.child.err;
    EXPECT_EQ(run.completion["journal_disposition"], "REQUIRED") << run.completion.dump();
    EXPECT_EQ(run.completion["content_verified"], true);
    const fs::path summary = withSuffix(run.output, ".summary.json");
    EXPECT_EQ(checkReport({"summary", summary.string()}).out, "ok\nRETAINED_EVENT_PREFIX_ONLY\n");
    EXPECT_NE(dwg::test::read_file_text(summary).find("  \"retained_prefix_diagnosis\": \"INSUFFICIENT_DATA\",\n"),
              std::string::npos);
    const std::string journal = dwg::test::read_file_text(withSuffix(run.output, ".journal.jsonl"));
    EXPECT_NE(journal.find("\"name\":\"Audio.CallbackBeginV2\""), std::string::npos) << journal;
    EXPECT_EQ(dwg::test::read_file_text(run.output).find("Audio.CallbackBeginV2"), std::string::npos);
}

TEST(ProfilerFinish, FilesPlantedAfterStartUpAreNeitherWrittenThroughNorRemoved) {
    dwg::test::TempFolder folder("profiler-finish-planted");
    const fs::path precious = folder.path() / "precious.txt";
    std::ofstream(precious) << "precious";
    // A link at the completion report's temporary name: the report fails, nothing is removed.
    const FinishedRun linked = finishInChild(folder, {{"RE64_PROFILE_KEEP_DRAW_EVENTS", "1"}}, WorkloadExit::Exit,
                                             [&precious](RE64::ProfilerState& record) {
                                                 fs::create_symlink(precious, withSuffix(record.outputPath, ".completion.json.tmp"));
                                             });
    ASSERT_TRUE(linked.child.exited && linked.child.status == 0) << linked.child.err;
    EXPECT_TRUE(linked.completion.is_null());
    EXPECT_EQ(dwg::test::read_file_text(precious), "precious");
    EXPECT_TRUE(fs::exists(withSuffix(linked.output, ".journal.jsonl")));
    EXPECT_NE(linked.statusLine.find(" trace_written=1 summary_written=1 "), std::string::npos) << linked.statusLine;

    // A passive run writes no live checkpoint, so one that appeared during the run is not its to remove.
    const FinishedRun passive = finishInChild(folder, {{"RE64_PROFILE_MODE", "passive"}}, WorkloadExit::Exit,
                                              [](RE64::ProfilerState& record) {
                                                  std::ofstream(record.livePath) << "someone else's";
                                              });
    ASSERT_TRUE(passive.child.exited && passive.child.status == 0) << passive.child.err;
    EXPECT_EQ(passive.completion["journal_disposition"], "NOT_WRITTEN");
    EXPECT_EQ(dwg::test::read_file_text(withSuffix(passive.output, ".live.json")), "someone else's");
}

} // namespace
