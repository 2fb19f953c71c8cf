// The summary's runtime VI keys, slow completion observations and slow scanouts over synthetic event
// streams run through the real pass: one table of cases, golden lines and the keys against their schema.
#include "presentation_analysis.hpp"
#include "profiler_settings.hpp"
#include "profiler_world.hpp"
#include "summary_text.hpp"
#include "summary_writer.hpp"
#include "vi_pacing.hpp"

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kViMs = 1'000'000;

// Events that outlive the pass that points at them.
struct ViStream {
    std::deque<RE64::Event> events;

    void add(const std::string& name, RE64::EventKind kind, uint64_t timestampNs, uint64_t durationNs = 0,
             uint64_t argument0 = 0, uint64_t argument1 = 0, uint64_t correlation = 0) {
        RE64::Event event = RE64::makeEvent(RE64::PerformanceCategory::Frame, kind);
        EXPECT_TRUE(RE64::copyEventName(event, name));
        event.timestampNs = timestampNs;
        event.durationNs = durationNs;
        event.argument0 = argument0;
        event.argument1 = argument1;
        event.correlationId = correlation;
        events.push_back(event);
    }
    void span(const std::string& name, uint64_t t, uint64_t duration, uint64_t argument0 = 0, uint64_t argument1 = 0,
              uint64_t correlation = 0) {
        add(name, RE64::EventKind::Duration, t, duration, argument0, argument1, correlation);
    }
    void submitted(uint64_t t) { add("Present.Submitted", RE64::EventKind::Instant, t); }
    void batch(uint64_t workload, uint64_t duration, uint32_t source) {
        span("Workload.InterpolationBatch", 1, duration, 2, (uint64_t(source) << 32) | 60, workload);
    }
    void scanout(uint64_t present, uint64_t workload, uint64_t set, uint64_t duration) {
        span("Present.ActualScanoutInterval", 1000 + present, duration, workload, set, present);
    }
};

// The pass, the presentation analysis and this one, as the summary runs them.
struct ViRun {
    RE64::SummaryAnalysis pass;
    RE64::PresentationAnalysis presentation;
    RE64::ViPacing pacing;

    ViRun(const ViStream& stream, uint64_t warmup, uint64_t cooldown) {
        for (const RE64::Event& event : stream.events) {
            pass.observe(event);
        }
        pass.finish();
        RE64::ProfilerSettings settings;
        settings.warmupFrames = warmup;
        settings.cooldownFrames = cooldown;
        settings.budgetMs = 16.667;
        presentation = RE64::analysePresentation(pass.presentationEvents, settings, {});
        pacing = RE64::analyseViPacing(pass.presentationEvents, presentation, pass.spans, pass.workloadSpans);
    }
    std::string line(const std::string& key) const {
        std::string out;
        EXPECT_TRUE(RE64::appendViPacingKey(out, key, pacing)) << key;
        return out;
    }
    nlohmann::json value(const std::string& key) const {
        const std::string text = line(key);
        const size_t colon = text.find("\": ");
        return nlohmann::json::parse(text.substr(colon + 3, text.size() - colon - 5));
    }
};

struct ViCase {
    const char* label;
    uint64_t warmup = 0, cooldown = 0;
    std::function<void(ViStream&)> events;
    std::function<void(const ViRun&)> check;
};

const std::vector<ViCase>& viCases() {
    static const std::vector<ViCase> cases = {
        {"nothing recorded: empty series and lists", 0, 0, [](ViStream&) {},
         [](const ViRun& run) {
             EXPECT_EQ(run.value("runtime_vi_intervals")["count"], 0);
             EXPECT_EQ(run.value("runtime_vi_wake_deadline_misses")["max_ms"], 0.0);
             EXPECT_EQ(run.line("slow_scanouts"), "  \"slow_scanouts\": [\n\n  ],\n");
         }},
        {"without a window every interval counts; 25 ms is no miss, 25.001 ms is", 0, 0,
         [](ViStream& s) {
             s.span("FrameProduction.RuntimeVIInterval", 5, 10 * kViMs);
             s.span("FrameProduction.RuntimeVIInterval", 9'000 * kViMs, 25 * kViMs);
             s.span("FrameProduction.RuntimeVIInterval", 1, 25'001'000);
             s.span("FrameProduction.RuntimeVIWakeDeadlineMiss", 7, 800'000, 2);
             s.span("FrameProduction.RuntimeVIWakeDeadlineMiss", 8, 3 * kViMs, 1);
         },
         [](const ViRun& run) {
             const auto vi = run.value("runtime_vi_intervals");
             EXPECT_EQ(vi["count"], 3);
             EXPECT_EQ(vi["deadline_miss_count"], 1);
             EXPECT_EQ(vi["max_ms"], 25.001);
             const auto wake = run.value("runtime_vi_wake_deadline_misses");
             EXPECT_EQ(wake["count"], 2);
             EXPECT_EQ(wake["skipped_retrace_count"], 3);
         }},
        {"a window: overlapping intervals count, wake misses outside add no retraces", 1, 1,
         [](ViStream& s) {
             for (uint64_t i = 0; i < 6; i++) s.submitted((100 + 10 * i) * kViMs); // window [110, 140] ms
             s.span("FrameProduction.RuntimeVIInterval", 100 * kViMs, 15 * kViMs); // ends inside
             s.span("FrameProduction.RuntimeVIInterval", 90 * kViMs, 15 * kViMs);  // ends before
             s.span("FrameProduction.RuntimeVIInterval", 140 * kViMs, 30 * kViMs); // starts at the end
             s.span("FrameProduction.RuntimeVIInterval", 141 * kViMs, 30 * kViMs); // after
             s.span("FrameProduction.RuntimeVIWakeDeadlineMiss", 150 * kViMs, kViMs, 4);
             s.span("FrameProduction.RuntimeVIWakeDeadlineMiss", 120 * kViMs, kViMs, 1);
         },
         [](const ViRun& run) {
             ASSERT_TRUE(run.presentation.hasWindow);
             const auto vi = run.value("runtime_vi_intervals");
             EXPECT_EQ(vi["count"], 2);
             EXPECT_EQ(vi["deadline_miss_count"], 1);
             EXPECT_EQ(run.value("runtime_vi_wake_deadline_misses")["skipped_retrace_count"], 1);
         }},
        {"slow scanouts: the longer batch, GPU work of their own target set, rate 0, unknown workload", 0, 0,
         [](ViStream& s) {
             s.batch(7, 5 * kViMs, 30);
             s.batch(7, 9 * kViMs, 30);
             s.span("GPU.Frame", 2, 4 * kViMs, 7, 2);
             s.span("GPU.Frame", 3, 6 * kViMs, 7, 3);
             s.span("GPU.Frame", 4, 0, 7, 2); // no duration: not a span
             s.span("GPU.Frame", 5, 2 * kViMs, 8, 2);
             s.span("GPU.Frame", 6, 3 * kViMs, 8, 3);
             s.batch(9, 50 * kViMs, 0);
             s.batch(11, 40 * kViMs, 30);
             s.scanout(1, 7, 2, 44 * kViMs);
             s.scanout(2, 8, 0, 43 * kViMs);
             s.scanout(3, 9, 2, 42 * kViMs);
             s.scanout(4, 10, 2, 41 * kViMs);
             s.scanout(5, 11, 2, 40 * kViMs);
         },
         [](const ViRun& run) {
             const auto slow = run.value("slow_scanouts");
             ASSERT_EQ(slow.size(), 5u);
             EXPECT_EQ(slow[0]["present_id"], 1);
             EXPECT_EQ(slow[0]["interval_ms"], 44.0);
             EXPECT_EQ(slow[0]["interpolation_batch_ms"], 9.0);
             EXPECT_EQ(slow[0]["source_deadline_ms"], 33.333);
             EXPECT_EQ(slow[0]["batch_deadline_miss"], false);
             EXPECT_EQ(slow[0]["gpu_workload_ms"], 4.0);
             EXPECT_EQ(slow[1]["gpu_workload_ms"], 5.0); // target set 0: all of them
             EXPECT_EQ(slow[1]["interpolation_batch_ms"], 0.0);
             EXPECT_EQ(slow[2]["interpolation_batch_ms"], 50.0);
             EXPECT_EQ(slow[2]["source_deadline_ms"], 0.0);
             EXPECT_EQ(slow[2]["batch_deadline_miss"], false);
             EXPECT_EQ(slow[3]["interpolation_batch_ms"], 0.0);
             EXPECT_EQ(slow[3]["gpu_workload_ms"], 0.0);
             EXPECT_EQ(slow[4]["batch_deadline_miss"], true);
         }},
        {"25 slow scanouts and completions: the 20 longest, longest first", 0, 0,
         [](ViStream& s) {
             for (uint64_t i = 0; i < 25; i++) {
                 s.scanout(i, 0, 0, (30 + i) * kViMs);
                 s.span("Present.SwapChainImageReleaseObservationInterval", 10 + i, (60 + i) * kViMs, 1, 2, i);
             }
         },
         [](const ViRun& run) {
             const auto slow = run.value("slow_scanouts");
             ASSERT_EQ(slow.size(), 20u);
             EXPECT_EQ(slow[0]["interval_ms"], 54.0);
             EXPECT_EQ(slow[19]["interval_ms"], 35.0);
             const auto completion = run.value("slow_completion_observations");
             ASSERT_EQ(completion.size(), 20u);
             EXPECT_EQ(completion[0]["present_id"], 24);
             EXPECT_EQ(completion[0]["interval_ms"], 84.0);
             EXPECT_EQ(completion[19]["present_id"], 5);
         }},
    };
    return cases;
}

TEST(ProfilerViPacing, SyntheticStreamsThroughThePass) {
    for (const ViCase& c : viCases()) {
        SCOPED_TRACE(c.label);
        ViStream stream;
        c.events(stream);
        const ViRun run(stream, c.warmup, c.cooldown);
        c.check(run);
    }
}

TEST(ProfilerViPacing, GoldenLines) {
    ViStream stream;
    stream.span("FrameProduction.RuntimeVIInterval", 1, 16 * kViMs);
    stream.span("FrameProduction.RuntimeVIInterval", 2, 30 * kViMs);
    stream.span("FrameProduction.RuntimeVIWakeDeadlineMiss", 3, 2 * kViMs, 5);
    stream.batch(7, 50 * kViMs, 30);
    stream.span("GPU.Frame", 2, 4'500'000, 7, 2);
    stream.scanout(1, 7, 2, 44 * kViMs);
    stream.scanout(2, 8, 3, 40 * kViMs);
    const ViRun run(stream, 0, 0);
    EXPECT_EQ(run.line("runtime_vi_intervals"),
              "  \"runtime_vi_intervals\": {\"count\":2, \"nominal_hz\":60, \"deadline_ms\":25.000, "
              "\"p50_ms\":23.000, \"p95_ms\":29.300, \"p99_ms\":29.860, \"max_ms\":30.000, "
              "\"deadline_miss_count\":1},\n");
    EXPECT_EQ(run.line("runtime_vi_wake_deadline_misses"),
              "  \"runtime_vi_wake_deadline_misses\": {\"count\":1, \"p50_ms\":2.000, \"p95_ms\":2.000, "
              "\"p99_ms\":2.000, \"max_ms\":2.000, \"skipped_retrace_count\":5},\n");
    EXPECT_EQ(run.line("slow_scanouts"),
              "  \"slow_scanouts\": [\n"
              "    {\"present_id\":1,\"workload_id\":7,\"target_set_id\":2,\"interval_ms\":44.000,"
              "\"interpolation_batch_ms\":50.000,\"source_deadline_ms\":33.333,\"batch_deadline_miss\":true,"
              "\"gpu_workload_ms\":4.500},\n"
              "    {\"present_id\":2,\"workload_id\":8,\"target_set_id\":3,\"interval_ms\":40.000,"
              "\"interpolation_batch_ms\":0.000,\"source_deadline_ms\":0.000,\"batch_deadline_miss\":false,"
              "\"gpu_workload_ms\":0.000}\n"
              "  ],\n");
    EXPECT_EQ(run.line("slow_completion_observations"), "  \"slow_completion_observations\": [\n\n  ],\n");
}

// A whole summary: these keys and the interpolation coverage keys in their places, against their JSON
// Schemas.
TEST(ProfilerViPacing, AWholeSummarysKeysPassTheirSchema) {
    ViStream stream;
    for (uint64_t i = 0; i < 30; i++) {
        stream.span("FrameProduction.RuntimeVIInterval", 1 + i, (16 + i) * kViMs);
        stream.scanout(i, 7, 2, (i < 27 ? 16 : 40 + i) * kViMs);
    }
    stream.span("FrameProduction.RuntimeVIWakeDeadlineMiss", 3, 2 * kViMs, 5);
    stream.batch(7, 50 * kViMs, 30);
    stream.span("GPU.Frame", 2, 4'500'000, 7, 2);
    stream.add("Workload.InterpolationCoverage", RE64::EventKind::Instant, 4, 0, (uint64_t(10) << 32) | 9);
    stream.add("Workload.InterpolationDecision", RE64::EventKind::Instant, 5, 0, 0x7F);

    std::vector<RE64::Event> events(RE64::kArenaBlockEvents);
    ASSERT_LE(stream.events.size(), events.size());
    std::copy(stream.events.begin(), stream.events.end(), events.begin());
    RE64::ThreadBuffer buffer;
    buffer.number = 1;
    buffer.blocks = {events.data()};
    buffer.blockCount = 1;
    buffer.retainedCount.store(stream.events.size());

    dwg::test::TempFolder folder("profiler-vi-schema");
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
        {DWG_PYTHON3, DWG_REPORTS_CHECKER, "summary", path.string(), "keys", path.string(), DWG_VI_PACING_SCHEMA});
    EXPECT_EQ(check.out, "ok\nALL_RECORDED_EVENTS\nok\n") << check.err << dwg::test::read_file_text(path);
    const dwg::test::ProgramResult interpolation =
        dwg::test::run_program({DWG_PYTHON3, DWG_REPORTS_CHECKER, "keys", path.string(), DWG_INTERPOLATION_SCHEMA});
    EXPECT_EQ(interpolation.out, "ok\n") << interpolation.err;
    const nlohmann::json summary = nlohmann::json::parse(dwg::test::read_file_text(path));
    EXPECT_EQ(summary["interpolation_coverage"]["view_projections"]["ratio"], 0.9);
    EXPECT_EQ(summary["interpolation_decisions"]["environment_disabled"], 1);
    EXPECT_EQ(summary["runtime_vi_intervals"]["count"], 30);
    EXPECT_EQ(summary["runtime_vi_intervals"]["deadline_miss_count"], 20);
    ASSERT_GT(summary["slow_scanouts"].size(), 0u);
    EXPECT_EQ(summary["slow_scanouts"][0]["gpu_workload_ms"], 4.5);
}

} // namespace
