// The summary's interpolation deadline, GPU transaction and batch-size keys over synthetic event
// streams run through the real pass and the presentation analysis: one table of cases, golden lines
// and a whole summary against the keys' JSON Schema.
#include "interpolation_deadlines.hpp"
#include "presentation_analysis.hpp"
#include "profiler_settings.hpp"
#include "profiler_world.hpp"
#include "summary_writer.hpp"

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kBatchMs = 1'000'000;

// Events that outlive the pass that points at them.
struct InterpolationStream {
    std::deque<RE64::Event> events;
    uint64_t clock = 1;

    void span(const std::string& name, uint64_t durationNs, uint64_t argument0 = 0, uint64_t argument1 = 0,
              uint64_t correlation = 0, uint64_t timestampNs = 0) {
        RE64::Event event = RE64::makeEvent(RE64::PerformanceCategory::Frame, RE64::EventKind::Duration);
        EXPECT_TRUE(RE64::copyEventName(event, name));
        event.timestampNs = timestampNs != 0 ? timestampNs : clock++;
        event.durationNs = durationNs;
        event.argument0 = argument0;
        event.argument1 = argument1;
        event.correlationId = correlation;
        events.push_back(event);
    }
    // A batch of `frames` frames of workload `workload`, at `source` Hz interpolated to `target` Hz.
    void batch(uint64_t workload, double wallMs, uint64_t frames, uint32_t source, uint32_t target = 60) {
        span("Workload.InterpolationBatch", uint64_t(wallMs * kBatchMs), frames,
             (uint64_t(source) << 32) | target, workload);
    }
    // `frames` GPU frames of `eachMs` for the workload.
    void gpu(uint64_t workload, double eachMs, uint64_t frames) {
        for (uint64_t i = 0; i < frames; i++) {
            span("GPU.Frame", uint64_t(eachMs * kBatchMs), workload, i);
        }
    }
    void wait(const std::string& name, uint64_t workload, double ms) {
        span(name, uint64_t(ms * kBatchMs), 0, 0, workload);
    }
};

// The pass, the presentation analysis and this one, as the summary runs them.
struct DeadlineRun {
    RE64::SummaryAnalysis pass;
    RE64::PresentationAnalysis presentation;
    RE64::InterpolationDeadlines deadlines;

    DeadlineRun(const InterpolationStream& stream, uint64_t warmup, uint64_t cooldown) {
        for (const RE64::Event& event : stream.events) {
            pass.observe(event);
        }
        pass.finish();
        RE64::ProfilerSettings settings;
        settings.warmupFrames = warmup;
        settings.cooldownFrames = cooldown;
        settings.budgetMs = 16.667;
        presentation = RE64::analysePresentation(pass.presentationEvents, settings, {});
        deadlines = RE64::analyseInterpolationDeadlines(presentation, pass.interpolationWorkloads, 3);
    }
    std::string line(const std::string& key) const {
        std::string out;
        EXPECT_TRUE(RE64::appendInterpolationDeadlineKey(out, key, deadlines)) << key;
        return out;
    }
    nlohmann::json value(const std::string& key) const {
        const std::string text = line(key);
        const size_t colon = text.find("\": ");
        return nlohmann::json::parse(text.substr(colon + 3, text.size() - colon - 5));
    }
};

struct DeadlineCase {
    const char* label;
    uint64_t warmup = 0, cooldown = 0;
    std::function<void(InterpolationStream&)> events;
    std::function<void(const DeadlineRun&)> check;
};

const std::vector<DeadlineCase>& deadlineCases() {
    static const std::vector<DeadlineCase> cases = {
        {"nothing recorded: zeros, empty lists, the sample interval still shown", 0, 0,
         [](InterpolationStream&) {},
         [](const DeadlineRun& run) {
             const auto d = run.value("interpolation_deadlines");
             EXPECT_EQ(d["count"], 0);
             EXPECT_EQ(d["source_hz"], 0);
             EXPECT_EQ(d["deadline_ms"], 0.0);
             EXPECT_EQ(d["miss_ratio"], 0.0);
             const auto t = run.value("gpu_interpolation_transactions");
             EXPECT_EQ(t["available"], false);
             EXPECT_EQ(t["sample_interval"], 3);
             EXPECT_EQ(t["complete_ratio"], 0.0);
             EXPECT_EQ(t["deadline_miss_ratio"], 0.0);
             EXPECT_EQ(run.line("interpolation_batch_sizes"), "  \"interpolation_batch_sizes\": [],\n");
             EXPECT_EQ(run.line("slow_gpu_interpolation_transactions"),
                       "  \"slow_gpu_interpolation_transactions\": [],\n");
         }},
        {"active time equal to the deadline and a GPU utilisation of exactly 1 are no misses", 0, 0,
         [](InterpolationStream& s) {
             s.batch(1, 25, 2, 50); // deadline 20 ms
             s.wait("Workload.PresentationQueueHandoff", 1, 5);
             s.gpu(1, 10, 2);
             s.batch(2, 22, 2, 50);
             s.gpu(2, 11, 2);
         },
         [](const DeadlineRun& run) {
             const auto d = run.value("interpolation_deadlines");
             EXPECT_EQ(d["count"], 2);
             EXPECT_EQ(d["deadline_ms"], 20.0);
             EXPECT_EQ(d["miss_count"], 1);
             EXPECT_EQ(d["miss_ratio"], 0.5);
             EXPECT_EQ(d["utilization_p50"], 1.05); // (1 + 1.1) / 2
             EXPECT_EQ(d["wall_miss_count"], 2);
             const auto t = run.value("gpu_interpolation_transactions");
             EXPECT_EQ(t["complete_transactions"], 2);
             EXPECT_EQ(t["deadline_miss_count"], 1);
             EXPECT_EQ(run.deadlines.missedTransactions.size(), 1u);
             EXPECT_EQ(run.deadlines.missedTransactions[0].workloadId, 2u);
         }},
        {"synchronisation above the wall time leaves no active time; all seven waits count", 0, 0,
         [](InterpolationStream& s) {
             s.batch(4, 10, 3, 50);
             s.wait("Workload.PresentationEventQueueWait", 4, 6);
             s.wait("Renderer.PresentationQueueWait", 4, 6);
             s.batch(5, 30, 3, 50);
             for (const char* name : {"Workload.PresentationQueueHandoff", "Workload.PresentationEventQueueWait",
                                      "Workload.FirstPresentationQueueWait", "Workload.PresentationSetCommitWait",
                                      "Workload.PresentationTargetClaimWait", "Workload.InterpolationReuseWait",
                                      "Renderer.PresentationQueueWait"}) {
                 s.wait(name, 5, 2);
             }
             s.wait("Workload.SomethingElseWait", 5, 9); // not a presentation wait
         },
         [](const DeadlineRun& run) {
             ASSERT_EQ(run.deadlines.utilization.size(), 2u);
             EXPECT_EQ(run.deadlines.utilization[0], 0.0);
             EXPECT_EQ(run.deadlines.synchronizationMs[1], 14.0);
             EXPECT_DOUBLE_EQ(run.deadlines.utilization[1], 16.0 / 20.0);
             const auto d = run.value("interpolation_deadlines");
             EXPECT_EQ(d["miss_count"], 0);
             EXPECT_EQ(d["wall_miss_count"], 1);
             const auto sizes = run.value("interpolation_batch_sizes");
             ASSERT_EQ(sizes.size(), 1u);
             EXPECT_EQ(sizes[0]["active_p50_ms"], 8.0);
         }},
        {"equal tallies of 60 Hz and 30 Hz give 30 Hz; each batch keeps its own deadline", 0, 0,
         [](InterpolationStream& s) {
             s.batch(1, 20, 2, 60);
             s.batch(2, 20, 2, 30);
             s.batch(3, 20, 4, 30, 120);
             s.batch(4, 20, 4, 60, 120);
         },
         [](const DeadlineRun& run) {
             EXPECT_EQ(run.presentation.sourceHz, 30u);
             EXPECT_EQ(run.presentation.targetHz, 60u);
             const auto d = run.value("interpolation_deadlines");
             EXPECT_EQ(d["source_hz"], 30);
             EXPECT_EQ(d["deadline_ms"], 33.333);
             EXPECT_EQ(d["miss_count"], 2); // the 60 Hz batches: 20 ms over 16.667
             const auto sizes = run.value("interpolation_batch_sizes");
             ASSERT_EQ(sizes.size(), 2u);
             EXPECT_EQ(sizes[0]["frames"], 2);
             EXPECT_EQ(sizes[1]["frames"], 4);
             EXPECT_EQ(sizes[1]["active_deadline_miss_count"], 1);
         }},
        {"batches of one frame, without a source rate or trimmed away count nowhere", 1, 1,
         [](InterpolationStream& s) {
             s.batch(1, 50, 2, 30); // warm-up
             s.batch(2, 50, 1, 60);
             s.batch(3, 50, 2, 0);
             s.batch(4, 10, 2, 50);
             s.batch(5, 50, 2, 30); // cool-down
         },
         [](const DeadlineRun& run) {
             const auto d = run.value("interpolation_deadlines");
             EXPECT_EQ(d["count"], 1);
             EXPECT_EQ(d["source_hz"], 50);
             EXPECT_EQ(d["utilization_max"], 0.5);
         }},
        {"cool-down of every batch: nothing selected", 0, 3,
         [](InterpolationStream& s) {
             s.batch(1, 50, 2, 30);
             s.batch(2, 50, 2, 30);
             s.gpu(1, 40, 2);
         },
         [](const DeadlineRun& run) {
             EXPECT_EQ(run.value("interpolation_deadlines")["count"], 0);
             EXPECT_EQ(run.value("gpu_interpolation_transactions")["observed_transactions"], 0);
             EXPECT_EQ(run.presentation.targetHz, 0u);
         }},
        {"GPU frames of workload 0 are ignored; a partial transaction is observed, not complete", 0, 0,
         [](InterpolationStream& s) {
             s.batch(0, 10, 2, 50);
             s.gpu(0, 30, 2);
             s.batch(6, 10, 3, 50);
             s.gpu(6, 30, 2);
             s.span("GPU.Frame", 0, 6); // no duration: not a span
             s.batch(7, 10, 2, 50);
             s.gpu(7, 3, 2);
         },
         [](const DeadlineRun& run) {
             const auto t = run.value("gpu_interpolation_transactions");
             EXPECT_EQ(t["available"], true);
             EXPECT_EQ(t["observed_transactions"], 2);
             EXPECT_EQ(t["complete_transactions"], 1);
             EXPECT_EQ(t["complete_ratio"], 0.5);
             EXPECT_EQ(t["max_ms"], 6.0);
             EXPECT_EQ(t["deadline_miss_count"], 0);
             const auto sizes = run.value("interpolation_batch_sizes");
             ASSERT_EQ(sizes.size(), 2u);
             EXPECT_EQ(sizes[0]["gpu_observed_transactions"], 1);
             EXPECT_EQ(sizes[1]["gpu_observed_transactions"], 1);
             EXPECT_EQ(sizes[1]["gpu_complete_transactions"], 0);
             EXPECT_EQ(sizes[1]["gpu_max_ms"], 0.0);
         }},
        {"21 missed transactions: the 20 with the largest GPU time, largest first; every end in the list", 0, 0,
         [](InterpolationStream& s) {
             for (uint64_t i = 0; i < 21; i++) {
                 s.span("Workload.InterpolationBatch", 5 * kBatchMs, 2, (uint64_t(50) << 32) | 60, 100 + i,
                        (1000 + i) * kBatchMs);
                 s.gpu(100 + i, 11 + double(i), 2);
             }
         },
         [](const DeadlineRun& run) {
             const auto slow = run.value("slow_gpu_interpolation_transactions");
             ASSERT_EQ(slow.size(), 20u);
             EXPECT_EQ(slow[0]["workload_id"], 120);
             EXPECT_EQ(slow[0]["gpu_ms"], 62.0);
             EXPECT_EQ(slow[0]["deadline_ms"], 20.0);
             EXPECT_EQ(slow[19]["workload_id"], 101);
             EXPECT_EQ(run.value("gpu_interpolation_transactions")["deadline_miss_count"], 21);
             ASSERT_EQ(run.deadlines.gpuMissEndsNs.size(), 21u);
             EXPECT_EQ(run.deadlines.gpuMissEndsNs.front(), 1005 * kBatchMs);
             EXPECT_EQ(run.deadlines.gpuMissEndsNs.back(), 1025 * kBatchMs);
         }},
        {"extreme spans: no overflow, nothing that is not finite", 0, 0,
         [](InterpolationStream& s) {
             const uint64_t most = std::numeric_limits<uint64_t>::max();
             s.span("Workload.InterpolationBatch", most, most, (uint64_t(1) << 32) | 0xFFFFFFFFu, 9, most - 1);
             s.span("GPU.Frame", most, 9);
             s.span("Workload.InterpolationBatch", 1, 2, (uint64_t(0xFFFFFFFFu) << 32), 10);
             s.span("Workload.InterpolationBatch", 0, 2, (uint64_t(50) << 32), 11); // no duration
         },
         [](const DeadlineRun& run) {
             EXPECT_EQ(run.value("interpolation_deadlines")["count"], 2);
             const auto t = run.value("gpu_interpolation_transactions");
             EXPECT_EQ(t["observed_transactions"], 1);
             EXPECT_EQ(t["complete_transactions"], 0);
             for (const std::string key : {"interpolation_deadlines", "gpu_interpolation_transactions",
                                           "interpolation_batch_sizes", "slow_gpu_interpolation_transactions"}) {
                 EXPECT_EQ(run.line(key).find("null"), std::string::npos) << run.line(key);
             }
         }},
    };
    return cases;
}

TEST(ProfilerInterpolationDeadlines, SyntheticStreamsThroughThePass) {
    for (const DeadlineCase& c : deadlineCases()) {
        SCOPED_TRACE(c.label);
        InterpolationStream stream;
        c.events(stream);
        const DeadlineRun run(stream, c.warmup, c.cooldown);
        c.check(run);
    }
}

TEST(ProfilerInterpolationDeadlines, GoldenLines) {
    InterpolationStream stream;
    stream.batch(1, 30, 2, 30);
    stream.wait("Workload.InterpolationReuseWait", 1, 4);
    stream.gpu(1, 20, 2);
    stream.batch(2, 10, 4, 30);
    stream.gpu(2, 5, 4);
    const DeadlineRun run(stream, 0, 0);
    EXPECT_EQ(run.line("interpolation_deadlines"),
              "  \"interpolation_deadlines\": {\"count\":2, \"miss_count\":0, \"miss_ratio\":0.000, "
              "\"active_work_excludes_presentation_synchronization\":true, \"source_hz\":30, "
              "\"deadline_ms\":33.333, \"utilization_p50\":0.540, \"utilization_p95\":0.756, "
              "\"utilization_p99\":0.775, \"utilization_max\":0.780, \"wall_miss_count\":0, "
              "\"wall_miss_ratio\":0.000, \"wall_utilization_p95\":0.870, \"excluded_synchronization_p95_ms\":3.800},\n");
    EXPECT_EQ(run.line("gpu_interpolation_transactions"),
              "  \"gpu_interpolation_transactions\": {\"available\":true,\"sample_interval\":3,"
              "\"observed_transactions\":2,\"complete_transactions\":2,\"complete_ratio\":1.000,\"p50_ms\":30.000,"
              "\"p95_ms\":39.000,\"p99_ms\":39.800,\"max_ms\":40.000,\"utilization_p95\":1.170,"
              "\"deadline_miss_count\":1,\"deadline_miss_ratio\":0.500},\n");
    EXPECT_EQ(run.line("interpolation_batch_sizes"),
              "  \"interpolation_batch_sizes\": [{\"frames\":2,\"count\":1,\"wall_p50_ms\":30.000,"
              "\"wall_p95_ms\":30.000,\"active_p50_ms\":26.000,\"active_p95_ms\":26.000,"
              "\"active_deadline_miss_count\":0,\"gpu_observed_transactions\":1,\"gpu_complete_transactions\":1,"
              "\"gpu_p95_ms\":40.000,\"gpu_p99_ms\":40.000,\"gpu_max_ms\":40.000,\"gpu_deadline_miss_count\":1},"
              "{\"frames\":4,\"count\":1,\"wall_p50_ms\":10.000,\"wall_p95_ms\":10.000,\"active_p50_ms\":10.000,"
              "\"active_p95_ms\":10.000,\"active_deadline_miss_count\":0,\"gpu_observed_transactions\":1,"
              "\"gpu_complete_transactions\":1,\"gpu_p95_ms\":20.000,\"gpu_p99_ms\":20.000,\"gpu_max_ms\":20.000,"
              "\"gpu_deadline_miss_count\":0}],\n");
    EXPECT_EQ(run.line("slow_gpu_interpolation_transactions"),
              "  \"slow_gpu_interpolation_transactions\": [{\"workload_id\":1,\"frames\":2,\"gpu_ms\":40.000,"
              "\"deadline_ms\":33.333}],\n");
    std::string other;
    EXPECT_FALSE(RE64::appendInterpolationDeadlineKey(other, "interpolation_coverage", run.deadlines));
    EXPECT_TRUE(other.empty());
}

// A whole summary: the six interpolation keys in their places, against their JSON Schema.
TEST(ProfilerInterpolationDeadlines, AWholeSummarysKeysPassTheirSchema) {
    InterpolationStream stream;
    for (uint64_t i = 0; i < 25; i++) {
        stream.batch(10 + i, 12 + double(i), 2 + i % 3, i % 2 == 0 ? 30 : 60);
        stream.gpu(10 + i, 6 + double(i), 2 + i % 3);
        stream.wait("Workload.PresentationSetCommitWait", 10 + i, 1.5);
    }
    stream.batch(99, 0.001, 1, 0); // ignored everywhere

    std::vector<RE64::Event> events(RE64::kArenaBlockEvents);
    ASSERT_LE(stream.events.size(), events.size());
    std::copy(stream.events.begin(), stream.events.end(), events.begin());
    RE64::ThreadBuffer buffer;
    buffer.number = 1;
    buffer.blocks = {events.data()};
    buffer.blockCount = 1;
    buffer.retainedCount.store(stream.events.size());

    dwg::test::TempFolder folder("profiler-interpolation-schema");
    profiler_test::StartedRecord record(
        folder, profiler_test::smallStores({{"RE64_PROFILE_MODE", "detailed"}, {"RE64_PROFILE_WARMUP_FRAMES", "0"},
                                            {"RE64_PROFILE_COOLDOWN_FRAMES", "0"}}));
    ASSERT_TRUE(record->enabled);
    const std::filesystem::path path = folder.path() / "summary.json";
    RE64::ProfilerDetail::ContentDigest digest;
    {
        std::lock_guard lock(record->metadataMutex);
        ASSERT_TRUE(RE64::writeSummary(*record, std::vector<RE64::ThreadBuffer*>{&buffer}, path, digest));
    }
    const dwg::test::ProgramResult check = dwg::test::run_program(
        {DWG_PYTHON3, DWG_REPORTS_CHECKER, "summary", path.string(), "keys", path.string(), DWG_INTERPOLATION_SCHEMA});
    EXPECT_EQ(check.out, "ok\nALL_RECORDED_EVENTS\nok\n") << check.err << dwg::test::read_file_text(path);
    const nlohmann::json summary = nlohmann::json::parse(dwg::test::read_file_text(path));
    EXPECT_EQ(summary["interpolation_deadlines"]["count"], 25);
    EXPECT_EQ(summary["interpolation_deadlines"]["source_hz"], 30);
    EXPECT_EQ(summary["target_hz"], 60);
    EXPECT_EQ(summary["gpu_interpolation_transactions"]["sample_interval"], record->settings.gpuFrameSampleInterval);
    EXPECT_EQ(summary["gpu_interpolation_transactions"]["complete_transactions"], 25);
    EXPECT_EQ(summary["interpolation_batch_sizes"].size(), 3u);
    EXPECT_EQ(summary["slow_gpu_interpolation_transactions"].size(), 20u);
}

} // namespace
