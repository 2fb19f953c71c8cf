// The summary's presentation and display keys over synthetic event streams run through the real pass:
// one table of cases, each a few lines of events and settings and the figures they must give, and
// golden lines of each writing style.
#include "presentation_analysis.hpp"
#include "profiler_settings.hpp"
#include "profiler_world.hpp"
#include "summary_text.hpp"
#include "summary_writer.hpp"

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using RE64::PerformanceCategory;

// Events that outlive the analysis that points at them.
struct PresentationStream {
    std::deque<RE64::Event> events;

    RE64::Event& add(const std::string& name, RE64::EventKind kind, uint64_t timestampNs, uint64_t durationNs = 0,
                     uint64_t argument0 = 0, uint64_t argument1 = 0, uint64_t correlation = 0,
                     PerformanceCategory category = PerformanceCategory::Frame) {
        RE64::Event event = RE64::makeEvent(category, kind);
        EXPECT_TRUE(RE64::copyEventName(event, name));
        event.timestampNs = timestampNs;
        event.durationNs = durationNs;
        event.argument0 = argument0;
        event.argument1 = argument1;
        event.correlationId = correlation;
        events.push_back(event);
        return events.back();
    }
    void submitted(uint64_t t, uint64_t workload = 0, uint64_t set = 0) {
        add("Present.Submitted", RE64::EventKind::Instant, t, 0, workload, set);
    }
    void batch(uint64_t t, uint64_t workload, uint64_t size, uint32_t source, uint32_t target) {
        add("Workload.InterpolationBatch", RE64::EventKind::Duration, t, 1, size, (uint64_t(source) << 32) | target,
            workload);
    }
    void intervals(const std::string& name, size_t count, uint64_t durationNs, uint64_t argument1 = 0) {
        for (size_t i = 0; i < count; i++) {
            add(name, RE64::EventKind::Duration, 1000 + i * 100, durationNs, 0, argument1);
        }
    }
    void instant(const std::string& name, uint64_t t, uint64_t argument0 = 0, uint64_t argument1 = 0,
                 uint64_t correlation = 0) {
        add(name, RE64::EventKind::Instant, t, 0, argument0, argument1, correlation);
    }
};

struct PresentationRun {
    RE64::PresentationEvents lists;
    RE64::PresentationAnalysis analysis;

    PresentationRun(const PresentationStream& stream, uint64_t warmup, uint64_t cooldown, double budget,
                    const std::map<std::string, std::string>& metadata) {
        RE64::ProfilerSettings settings;
        settings.warmupFrames = warmup;
        settings.cooldownFrames = cooldown;
        settings.budgetMs = budget;
        for (const RE64::Event& event : stream.events) {
            lists.observe(event);
        }
        analysis = RE64::analysePresentation(lists, settings, metadata);
    }
    std::string line(const std::string& key) const {
        std::string out;
        EXPECT_TRUE(RE64::appendPresentationKey(out, key, analysis)) << key;
        return out;
    }
    nlohmann::json value(const std::string& key) const {
        const std::string text = line(key);
        const size_t colon = text.find("\": ");
        return nlohmann::json::parse(text.substr(colon + 3, text.size() - colon - 5));
    }
};

std::string fixedText(double value) {
    std::string out;
    RE64::ProfilerDetail::appendSummaryFloat(out, value);
    return out;
}

constexpr uint64_t kMs = 1'000'000;

struct PresentationCase {
    const char* label;
    uint64_t warmup = 0, cooldown = 0;
    double budget = 16.667;
    std::map<std::string, std::string> metadata;
    std::function<void(PresentationStream&)> events;
    std::function<void(const PresentationRun&)> check;
};

const std::vector<PresentationCase>& presentationCases() {
    static const std::vector<PresentationCase> cases = {
        {"no submitted frame", 2, 1, 16.667, {}, [](PresentationStream&) {},
         [](const PresentationRun& run) {
             EXPECT_EQ(run.line("presentation_regimes"), "  \"presentation_regimes\": [],\n");
             EXPECT_EQ(run.value("analysis_warmup_frames"), 0);
             EXPECT_EQ(run.value("analysis_cooldown_frames"), 0);
             EXPECT_FALSE(run.analysis.hasWindow);
             const auto observed = run.value("observed_output_intervals");
             EXPECT_EQ(observed["source"], "presentation_submission");
             EXPECT_EQ(observed["count"], 0);
             EXPECT_EQ(observed["effective_hz"], 0.0);
             EXPECT_EQ(run.value("cadence_detection")["available"], false);
             EXPECT_EQ(run.value("cadence_detection")["within_tolerance"], false);
             EXPECT_EQ(run.value("budget_ms"), 16.667);
             EXPECT_EQ(run.value("target_hz"), 0);
         }},
        {"C at least n: no window", 0, 3, 16.667, {},
         [](PresentationStream& s) {
             for (uint64_t i = 0; i < 3; i++) s.submitted(i * 10 * kMs);
         },
         [](const PresentationRun& run) {
             EXPECT_EQ(run.value("analysis_warmup_frames"), 0);
             EXPECT_EQ(run.value("analysis_cooldown_frames"), 3);
             EXPECT_FALSE(run.analysis.hasWindow);
             EXPECT_EQ(run.value("presentation_submission_intervals")["count"], 0);
         }},
        {"W at least n - C: warm-up n - C, no window", 5, 1, 16.667, {},
         [](PresentationStream& s) {
             for (uint64_t i = 0; i < 4; i++) s.submitted(i * 10 * kMs);
         },
         [](const PresentationRun& run) {
             EXPECT_EQ(run.value("analysis_warmup_frames"), 3);
             EXPECT_EQ(run.value("analysis_cooldown_frames"), 1);
             EXPECT_FALSE(run.analysis.hasWindow);
         }},
        {"no batch of more than one frame", 0, 0, 20.0, {},
         [](PresentationStream& s) {
             s.batch(1, 7, 1, 30, 60);
             s.submitted(10 * kMs, 7);
             s.submitted(30 * kMs, 7);
             s.submitted(40 * kMs, 7);
         },
         [](const PresentationRun& run) {
             EXPECT_EQ(run.value("target_hz"), 0);
             EXPECT_EQ(run.line("budget_ms"), "  \"budget_ms\": 20.000,\n");
             const auto regimes = run.value("presentation_regimes");
             ASSERT_EQ(regimes.size(), 1u);
             EXPECT_EQ(regimes[0]["source_hz"], 0);
             EXPECT_EQ(regimes[0]["target_hz"], 0);
             EXPECT_EQ(regimes[0]["frames"], 3);
             EXPECT_EQ(regimes[0]["expected_interval_ms"], 15.0); // its own p50 of 20 and 10
         }},
        {"batches with source 0 form regimes but no target rate; a tie goes to the smaller rate", 0, 0, 16.667, {},
         [](PresentationStream& s) {
             s.batch(1, 1, 2, 0, 144);
             s.batch(2, 2, 2, 30, 120);
             s.batch(3, 3, 2, 30, 60);
             s.submitted(10 * kMs, 1, 5);
             s.submitted(20 * kMs, 2, 6);
         },
         [](const PresentationRun& run) {
             EXPECT_EQ(run.value("target_hz"), 60);
             EXPECT_EQ(run.analysis.sourceHz, 30u);
             EXPECT_EQ(run.line("budget_ms"), "  \"budget_ms\": " + fixedText(1000.0 / 60) + ",\n");
             const auto regimes = run.value("presentation_regimes");
             ASSERT_EQ(regimes.size(), 2u);
             EXPECT_EQ(regimes[0]["source_hz"], 0);
             EXPECT_EQ(regimes[0]["target_hz"], 144);
             // A regime change breaks the interval chain.
             EXPECT_EQ(regimes[0]["intervals"], 0);
             EXPECT_EQ(regimes[1]["intervals"], 0);
         }},
        {"equal timestamps give no interval", 0, 0, 16.667, {},
         [](PresentationStream& s) {
             s.submitted(10 * kMs);
             s.submitted(10 * kMs);
             s.submitted(30 * kMs);
         },
         [](const PresentationRun& run) {
             EXPECT_EQ(run.value("presentation_regimes")[0]["intervals"], 1);
             EXPECT_EQ(run.value("presentation_submission_intervals")["count"], 1);
         }},
        {"29 scanout and 30 desktop intervals: desktop output", 0, 0, 16.667, {},
         [](PresentationStream& s) {
             s.intervals("Present.ActualScanoutInterval", 29, 16 * kMs);
             s.intervals("Present.DesktopOutputChangeInterval", 30, 17 * kMs);
         },
         [](const PresentationRun& run) {
             EXPECT_EQ(run.value("observed_output_intervals")["source"], "desktop_output_change");
             const auto scanout = run.value("scanout_intervals");
             EXPECT_EQ(scanout["available"], false);
             EXPECT_EQ(scanout["count"], 29);
             EXPECT_EQ(scanout["p50_ms"], 16.0);
         }},
        {"30 intervals at the budget: within tolerance", 0, 0, 20.0, {},
         [](PresentationStream& s) { s.intervals("Present.DesktopOutputChangeInterval", 30, 20 * kMs); },
         [](const PresentationRun& run) {
             const auto cadence = run.value("cadence_detection");
             EXPECT_EQ(cadence["within_tolerance"], true);
             EXPECT_EQ(cadence["deviation_count"], 0);
             EXPECT_NE(run.line("cadence_detection").find("\"rms_error_ms\":0.000"), std::string::npos);
         }},
        {"one interval above the severe threshold", 0, 0, 20.0, {},
         [](PresentationStream& s) {
             s.intervals("Present.DesktopOutputChangeInterval", 29, 20 * kMs);
             s.add("Present.DesktopOutputChangeInterval", RE64::EventKind::Duration, 99'000, 30 * kMs + 1);
         },
         [](const PresentationRun& run) {
             EXPECT_EQ(run.analysis.severeStutterThresholdMs, std::max(1.5 * 20.0, 1.5 * 20.0));
             EXPECT_EQ(run.value("cadence_detection")["severe_stutter_count"], 1);
             EXPECT_EQ(run.value("cadence_detection")["within_tolerance"], false);
             EXPECT_EQ(run.value("desktop_output_intervals")["stutter_count"], 1);
         }},
        {"alternating b - 2 tol and b + 2 tol", 0, 0, 20.0, {},
         [](PresentationStream& s) {
             const double tol = std::max(0.05 * 20.0, 0.5);
             for (uint64_t i = 0; i < 30; i++) {
                 const double ms = i % 2 == 0 ? 20.0 - 2 * tol : 20.0 + 2 * tol;
                 s.add("Present.DesktopOutputChangeInterval", RE64::EventKind::Duration, 1000 + i, uint64_t(ms * 1e6));
             }
         },
         [](const PresentationRun& run) {
             const auto cadence = run.value("cadence_detection");
             EXPECT_EQ(cadence["deviation_count"], 30);
             EXPECT_EQ(cadence["alternating_long_short_pair_count"], 29);
         }},
        {"the target-set filter halves the headline scanout", 0, 0, 16.667, {},
         [](PresentationStream& s) {
             s.batch(1, 9, 2, 30, 60);
             s.submitted(10 * kMs, 9, 4);
             s.submitted(27 * kMs, 9, 4);
             s.intervals("Present.ActualScanoutInterval", 20, 16 * kMs, 4);
             s.intervals("Present.ActualScanoutInterval", 20, 17 * kMs, 5);
         },
         [](const PresentationRun& run) {
             EXPECT_EQ(run.value("scanout_intervals")["count"], 20);
             EXPECT_EQ(run.value("scanout_intervals")["target_set_count"], 1);
             EXPECT_EQ(run.value("scanout_intervals_all_regimes")["count"], 40);
             EXPECT_EQ(run.value("scanout_intervals_all_regimes")["excluded_from_headline"], 20);
         }},
        {"target 0: headline equals all regimes; the threshold itself is not slow", 0, 0, 10.0, {},
         [](PresentationStream& s) {
             s.intervals("Present.ActualScanoutInterval", 30, 10 * kMs, 3);
             s.add("Present.ActualScanoutInterval", RE64::EventKind::Duration, 5000, 15 * kMs, 0, 8);
             s.add("Present.ActualScanoutInterval", RE64::EventKind::Duration, 5001, 15 * kMs + 1, 0, 8);
         },
         [](const PresentationRun& run) {
             EXPECT_EQ(run.value("scanout_intervals")["count"], 32);
             EXPECT_EQ(run.value("scanout_intervals_all_regimes")["excluded_from_headline"], 0);
             EXPECT_EQ(run.analysis.severeStutterThresholdMs, std::max(1.5 * 10.0, 1.5 * 10.0));
             EXPECT_EQ(run.value("scanout_intervals")["stutter_count"], 1);
             // A sufficient scanout series lends its slow list to the completion observations.
             EXPECT_EQ(run.value("presentation_completion_observations")["stutter_count"], 1);
         }},
        {"completion source, 30 present waits and 100 releases", 0, 0, 16.667, {},
         [](PresentationStream& s) {
             s.intervals("Present.PresentWaitCompletionInterval", 30, 16 * kMs);
             s.intervals("Present.SwapChainImageReleaseObservationInterval", 100, 17 * kMs);
         },
         [](const PresentationRun& run) {
             EXPECT_EQ(run.value("presentation_completion_observations")["source"], "VK_KHR_present_wait");
             EXPECT_EQ(run.value("presentation_completion_observations")["count"], 30);
         }},
        {"completion source, 29 and 100", 0, 0, 16.667, {},
         [](PresentationStream& s) {
             s.intervals("Present.PresentWaitCompletionInterval", 29, 16 * kMs);
             s.intervals("Present.SwapChainImageReleaseObservationInterval", 100, 17 * kMs);
         },
         [](const PresentationRun& run) {
             EXPECT_EQ(run.value("presentation_completion_observations")["source"],
                       "swapchain_image_release_observation");
         }},
        {"completion source, 29 and 29", 0, 0, 16.667, {},
         [](PresentationStream& s) {
             s.intervals("Present.PresentWaitCompletionInterval", 29, 16 * kMs);
             s.intervals("Present.SwapChainImageReleaseObservationInterval", 29, 17 * kMs);
         },
         [](const PresentationRun& run) {
             const auto completion = run.value("presentation_completion_observations");
             EXPECT_EQ(completion["source"], "unavailable");
             EXPECT_EQ(completion["available"], false);
             EXPECT_EQ(completion["count"], 29);
             EXPECT_EQ(completion["p50_ms"], 17.0);
         }},
        {"FIFO saturated", 0, 0, 16.667, {{"swapchain_present_mode", "fifo"}, {"minimum_presentation_backlog", "2"}},
         [](PresentationStream& s) {
             s.submitted(0);
             s.submitted(100 * kMs);
             for (uint64_t i = 0; i < 30; i++) s.instant("Present.PendingDepthChanged", kMs + i, 0, 2 + i % 2);
         },
         [](const PresentationRun& run) {
             const auto health = run.value("fifo_queue_health");
             EXPECT_EQ(health["available"], true);
             EXPECT_EQ(health["observation_count"], 30);
             EXPECT_EQ(health["minimum_observed_depth"], 2);
             EXPECT_EQ(health["maximum_observed_depth"], 3);
             EXPECT_EQ(health["continuously_saturated"], true);
         }},
        {"FIFO with one depth below", 0, 0, 16.667,
         {{"swapchain_present_mode", "fifo"}, {"minimum_presentation_backlog", "2"}},
         [](PresentationStream& s) {
             s.submitted(0);
             s.submitted(100 * kMs);
             for (uint64_t i = 0; i < 30; i++) s.instant("Present.PendingDepthChanged", kMs + i, 0, i == 7 ? 1 : 2);
         },
         [](const PresentationRun& run) {
             EXPECT_EQ(run.value("fifo_queue_health")["underflow_count"], 1);
             EXPECT_EQ(run.value("fifo_queue_health")["continuously_saturated"], false);
         }},
        {"FIFO depths outside the window", 0, 0, 16.667, {{"swapchain_present_mode", "fifo"}},
         [](PresentationStream& s) {
             s.submitted(10 * kMs);
             s.submitted(20 * kMs);
             for (uint64_t i = 0; i < 30; i++) s.instant("Present.PendingDepthChanged", 30 * kMs + i, 0, 2);
         },
         [](const PresentationRun& run) {
             EXPECT_EQ(run.value("fifo_queue_health")["observation_count"], 0);
             EXPECT_EQ(run.value("fifo_queue_health")["available"], false);
         }},
        {"calibration: effective 0 after advertised 60", 0, 0, 16.667, {},
         [](PresentationStream& s) {
             s.instant("Present.FifoRateCalibrationObservation", 1, 60, 59'940, 4);
             s.instant("Present.FifoRateCalibrated", 2, 60, 0, 5);
         },
         [](const PresentationRun& run) {
             EXPECT_EQ(run.line("fifo_rate_calibration"),
                       "  \"fifo_rate_calibration\": {\"observation_count\":1,\"applied\":true,\"completion_id\":5,"
                       "\"advertised_hz\":60,\"observed_hz\":59.940,\"effective_hz\":60},\n");
         }},
        {"blocked waits 150 ms apart: a cycle; count 2 target 2: impossible", 0, 0, 16.667, {},
         [](PresentationStream& s) {
             s.instant("Workload.InterpolationReuseBlocked", 100 * kMs, 3, 0, 1);
             s.instant("Present.InterpolationBlocked", 250 * kMs, 4, (uint64_t(2) << 40) | (uint64_t(2) << 32), 2);
         },
         [](const PresentationRun& run) {
             const auto blocked = run.value("blocked_wait_snapshots");
             EXPECT_EQ(blocked["simultaneous_cycle_detected"], true);
             EXPECT_EQ(blocked["impossible_present_target_detected"], true);
             EXPECT_EQ(blocked["closest_separation_ms"], 150.0);
         }},
        {"blocked waits 150.000001 ms apart; target 1 and count 0 are possible", 0, 0, 16.667, {},
         [](PresentationStream& s) {
             s.instant("Workload.InterpolationReuseBlocked", 100 * kMs, 3, 0, 1);
             s.instant("Present.InterpolationBlocked", 250 * kMs + 1, 4, (uint64_t(1) << 40) | (uint64_t(2) << 32), 2);
             s.instant("Present.InterpolationBlocked", 260 * kMs, 4, uint64_t(2) << 40, 2);
         },
         [](const PresentationRun& run) {
             const auto blocked = run.value("blocked_wait_snapshots");
             EXPECT_EQ(blocked["simultaneous_cycle_detected"], false);
             EXPECT_EQ(blocked["impossible_present_target_detected"], false);
         }},
        {"one blocked-wait list empty: no pair, null snapshots", 0, 0, 16.667, {},
         [](PresentationStream& s) { s.instant("Workload.InterpolationReuseBlocked", 100 * kMs, 3, 0, 1); },
         [](const PresentationRun& run) {
             EXPECT_NE(run.line("blocked_wait_snapshots")
                           .find("\"closest_separation_ms\":0.000,\"workload\":null,\"present\":null,"),
                       std::string::npos);
             EXPECT_EQ(run.value("blocked_wait_snapshots")["workload_reuse_count"], 1);
         }},
        {"a regime's irregular intervals and long-short pairs", 0, 0, 16.667, {},
         [](PresentationStream& s) {
             s.batch(1, 5, 2, 25, 50); // e = 20, t = max(0.12 e, 0.75)
             uint64_t t = 0;
             for (const uint64_t gap : {0, 20, 30, 10, 20}) {
                 t += gap * kMs;
                 s.submitted(t + kMs, 5, 1);
             }
         },
         [](const PresentationRun& run) {
             const auto regime = run.value("presentation_regimes")[0];
             EXPECT_EQ(regime["expected_interval_ms"], 20.0);
             EXPECT_EQ(regime["intervals"], 4);
             EXPECT_EQ(regime["irregular_submission_intervals"], 1);
             EXPECT_EQ(regime["long_short_pairs"], 1);
             EXPECT_EQ(regime["target_sets"], 1);
         }},
        {"manual pacing overshoot in the window only; a zero budget gives no NaN", 1, 1, 0.0, {},
         [](PresentationStream& s) {
             for (uint64_t i = 0; i < 4; i++) s.submitted((i + 1) * 10 * kMs);
             s.add("Present.ManualPacingResult", RE64::EventKind::Instant, 5 * kMs, 0, 0, 9 * kMs);  // before
             s.add("Present.ManualPacingResult", RE64::EventKind::Instant, 25 * kMs, 0, 0, 2 * kMs); // in
             s.add("Present.ManualPacingResult", RE64::EventKind::Instant, 30 * kMs, 0, 0, kMs / 4); // in
             s.add("Present.ManualPacingResult", RE64::EventKind::Instant, 31 * kMs, 0, 0, 7 * kMs); // after
             s.intervals("Present.DesktopOutputChangeInterval", 3, 5 * kMs);
         },
         [](const PresentationRun& run) {
             const auto pacing = run.value("manual_pacing_deadline_overshoot");
             EXPECT_EQ(pacing["count"], 2);
             EXPECT_EQ(pacing["tolerance_ms"], 0.5);
             EXPECT_EQ(pacing["over_tolerance_count"], 1);
             EXPECT_EQ(pacing["max_ms"], 2.0);
             const char* const keys[] = {"cadence_detection", "observed_output_intervals",
                                         "presentation_submission_intervals", "budget_ms"};
             for (const char* key : keys) {
                 EXPECT_EQ(run.line(key).find("null"), std::string::npos) << run.line(key);
                 EXPECT_EQ(run.line(key).find("nan"), std::string::npos) << run.line(key);
             }
         }},
        {"ownership counted from crafted instants", 0, 0, 16.667, {},
         [](PresentationStream& s) {
             s.instant("Present.Dequeued", 1, 0, 0b01);
             s.instant("Present.Dequeued", 2, 0, 0b10);
             s.instant("Present.InterpolationResolved", 3, 0b011000); // mismatch rejected, inventory, no owner
             s.instant("Present.InterpolationResolved", 4, 0b101101); // matched, consumed, mismatch presented, owner
                                                                      // without inventory
             s.instant("Present.DiagnosticCaptureQueued", 5);
             s.instant("Present.DiagnosticCaptureQueued", 6);
             s.instant("Present.DiagnosticCaptureCompleted", 7);
             s.instant("Host.DiagnosticCaptureContent", 8, (uint64_t(1) << 32) | 101);
             s.instant("Host.DiagnosticCaptureContent", 9, (uint64_t(1) << 32) | 100);
             s.instant("State.FullSyncEarlyPresentDecision", 10, 0b0101);
             s.instant("State.FullSyncEarlyPresentDecision", 11, 0b1101);
         },
         [](const PresentationRun& run) {
             const auto o = run.value("presentation_event_ownership");
             EXPECT_EQ(o.size(), 27u);
             EXPECT_EQ(o["capture_dequeued_count"], 2);
             EXPECT_EQ(o["capture_dequeued_skipped_count"], 1);
             EXPECT_EQ(o["capture_dequeued_coalesced_count"], 1);
             EXPECT_EQ(o["interpolation_resolved_matched_count"], 1);
             EXPECT_EQ(o["interpolation_resolved_consumed_count"], 1);
             EXPECT_EQ(o["framebuffer_mismatch_count"], 2);
             EXPECT_EQ(o["framebuffer_mismatch_detected_count"], 2);
             EXPECT_EQ(o["framebuffer_mismatch_presented_count"], 1);
             EXPECT_EQ(o["framebuffer_mismatch_rejected_count"], 1);
             EXPECT_EQ(o["workload_framebuffer_inventory_count"], 1);
             EXPECT_EQ(o["workload_framebuffer_owner_matched_count"], 1);
             EXPECT_EQ(o["workload_framebuffer_owner_missing_count"], 1);
             EXPECT_EQ(o["diagnostic_capture_completion_missing_count"], 1);
             EXPECT_EQ(o["diagnostic_capture_content_count"], 2);
             EXPECT_EQ(o["diagnostic_capture_blank_output_count"], 1);
             EXPECT_EQ(o["early_present_enabled_count"], 2);
             EXPECT_EQ(o["early_present_submitted_count"], 1);
             EXPECT_EQ(o["early_present_submission_miss_count"], 1);
         }},
    };
    return cases;
}

TEST(ProfilerPresentation, SyntheticStreamsThroughThePass) {
    for (const PresentationCase& c : presentationCases()) {
        SCOPED_TRACE(c.label);
        PresentationStream stream;
        c.events(stream);
        const PresentationRun run(stream, c.warmup, c.cooldown, c.budget, c.metadata);
        c.check(run);
    }
}

TEST(ProfilerPresentation, TheRequiredDepthReadsAsStoulDoes) {
    const struct {
        const char* text; // null: absent
        uint32_t depth;
    } cases[] = {{nullptr, 1}, {"0", 0}, {" 2", 2}, {"abc", 1}, {"-1", 1}, {"4294967296", 1}, {"7 frames", 7}};
    for (const auto& c : cases) {
        std::map<std::string, std::string> metadata;
        if (c.text != nullptr) {
            metadata["minimum_presentation_backlog"] = c.text;
        }
        EXPECT_EQ(RE64::requiredPresentationDepth(metadata), c.depth) << (c.text ? c.text : "absent");
    }
}

TEST(ProfilerPresentation, GoldenLinesOfEachStyle) {
    PresentationStream stream;
    stream.intervals("Present.ActualScanoutInterval", 30, 16 * kMs);
    stream.add("Present.ActualScanoutInterval", RE64::EventKind::Duration, 9000, 40 * kMs);
    const PresentationRun run(stream, 0, 0, 16.0, {});
    EXPECT_EQ(run.line("observed_output_intervals"),
              "  \"observed_output_intervals\": {\"source\":\"completed_scanout\", \"count\": 31, \"p50_ms\": 16.000, "
              "\"p95_ms\": 16.000, \"p99_ms\": " + fixedText((1 - (30 * 0.99 - 29)) * 16.0 + (30 * 0.99 - 29) * 40.0) +
                  ", \"max_ms\": 40.000, \"effective_hz\":62.500, \"configured_rate_error_percent\":0.000},\n");
    EXPECT_EQ(run.line("cadence_detection"),
              "  \"cadence_detection\": {\"available\":true,\"source\":\"completed_scanout\","
              "\"expected_interval_ms\":16.000,"
              "\"tolerance_ms\":0.800,\"micro_stutter_threshold_ms\":" + fixedText(std::max(1.1 * 16.0, 1.1 * 16.0)) +
                  ",\"early_interval_count\":0,\"late_interval_count\":1,\"deviation_count\":1,"
                  "\"micro_stutter_count\":1,"
                  "\"severe_stutter_count\":1,\"alternating_long_short_pair_count\":0,\"micro_stutter_ratio\":" +
                  fixedText(1.0 / 31) + ",\"alternating_long_short_ratio\":0.000,\"rms_error_ms\":" +
                  fixedText(std::sqrt(24.0 * 24.0 / 31)) + ",\"max_error_ms\":24.000,\"within_tolerance\":false},\n");
    EXPECT_EQ(run.line("scanout_intervals"),
              "  \"scanout_intervals\": {\"available\":true, \"regime\":\"dominant_steady_interpolation\", "
              "\"target_hz\":0, \"target_set_count\":0, \"count\":31, \"p50_ms\":16.000, \"p95_ms\":16.000, "
              "\"p99_ms\":" +
                  fixedText((1 - (30 * 0.99 - 29)) * 16.0 + (30 * 0.99 - 29) * 40.0) +
                  ", \"max_ms\":40.000, \"stutter_count\":1},\n");
    EXPECT_EQ(run.line("fifo_queue_health"),
              "  \"fifo_queue_health\": {\"available\":false,\"minimum_required_depth\":1,\"observation_count\":0,"
              "\"minimum_observed_depth\":0,\"maximum_observed_depth\":0,\"underflow_count\":0,"
              "\"continuously_saturated\":false,\"submission_timing_is_scanout_timing\":false},\n");
    EXPECT_EQ(run.line("blocked_wait_snapshots"),
              "  \"blocked_wait_snapshots\": {\"workload_reuse_count\":0,\"present_interpolation_count\":0,"
              "\"simultaneous_cycle_detected\":false,\"impossible_present_target_detected\":false,"
              "\"closest_separation_ms\":0.000,\"workload\":null,\"present\":null,\"impossible_present\":null},\n");
}

// A whole summary over a stream that fills every presentation key: the keys in order, three decimals,
// and each presentation key against its JSON Schema.
TEST(ProfilerPresentation, AWholeSummarysPresentationKeysPassTheirSchema) {
    PresentationStream stream;
    for (uint64_t i = 0; i < 6; i++) {
        stream.batch(1 + i, 9, 2, 30, 60); // the trim leaves the middle two
    }
    for (uint64_t i = 0; i < 40; i++) {
        stream.submitted(10 * kMs + i * 16 * kMs, 9, 4);
        stream.instant("Present.PendingDepthChanged", 10 * kMs + i * 16 * kMs + 1, 0, 2);
    }
    stream.intervals("Present.ActualScanoutInterval", 35, 16 * kMs, 4);
    stream.intervals("Present.DisplayVBlankInterval", 35, 16 * kMs, 1);
    stream.intervals("Present.EstimatedDisplayedFrameInterval", 35, 17 * kMs);
    stream.add("Present.ManualPacingResult", RE64::EventKind::Instant, 200 * kMs, 0, 0, 2 * kMs);
    stream.add("Host.Context.Focus", RE64::EventKind::Instant, 5, 0, 1, 2, 3, PerformanceCategory::Cpu);
    stream.instant("Workload.InterpolationReuseBlocked", 100 * kMs, 3, (uint64_t(3) << 32) | 0x0102, 1);
    stream.instant("Present.InterpolationBlocked", 120 * kMs, 4, (uint64_t(2) << 40) | (uint64_t(2) << 32), 2);
    stream.instant("Present.DisplayQueueUnderrun", 121 * kMs, 2);

    std::vector<RE64::Event> events(RE64::kArenaBlockEvents);
    ASSERT_LE(stream.events.size(), events.size());
    std::copy(stream.events.begin(), stream.events.end(), events.begin());
    RE64::ThreadBuffer buffer;
    buffer.number = 1;
    buffer.blocks = {events.data()};
    buffer.blockCount = 1;
    buffer.retainedCount.store(stream.events.size());

    dwg::test::TempFolder folder("profiler-presentation-schema");
    profiler_test::StartedRecord record(
        folder, profiler_test::smallStores({{"RE64_PROFILE_MODE", "detailed"}, {"RE64_PROFILE_WARMUP_FRAMES", "2"},
                                            {"RE64_PROFILE_COOLDOWN_FRAMES", "2"}}));
    ASSERT_TRUE(record->enabled);
    const std::filesystem::path path = folder.path() / "summary.json";
    RE64::ProfilerDetail::ContentDigest digest;
    {
        std::lock_guard lock(record->metadataMutex);
        record->metadata = {{"swapchain_present_mode", "fifo"}, {"minimum_presentation_backlog", "2"}};
        ASSERT_TRUE(RE64::writeSummary(*record, std::vector<RE64::ThreadBuffer*>{&buffer}, path, digest));
    }
    const dwg::test::ProgramResult check = dwg::test::run_program(
        {DWG_PYTHON3, DWG_REPORTS_CHECKER, "summary", path.string(), "keys", path.string(), DWG_PRESENTATION_SCHEMA});
    EXPECT_EQ(check.out, "ok\nALL_RECORDED_EVENTS\nok\n") << check.err << dwg::test::read_file_text(path);
    const nlohmann::json summary = nlohmann::json::parse(dwg::test::read_file_text(path));
    EXPECT_EQ(summary["target_hz"], 60);
    EXPECT_EQ(summary["analysis_warmup_frames"], 2);
    EXPECT_EQ(summary["fifo_queue_health"]["continuously_saturated"], true);
    EXPECT_EQ(summary["observed_output_intervals"]["source"], "completed_scanout");
    EXPECT_EQ(summary["blocked_wait_snapshots"]["workload"]["count"], 3);
    EXPECT_EQ(summary["blocked_wait_snapshots"]["impossible_present"]["target_index"], 2);
    EXPECT_EQ(summary["context_timeline"].size(), 1u);
    EXPECT_EQ(summary["display_queue_model"]["available"], true);
    EXPECT_EQ(summary["display_queue_model"]["raw_underrun_count"], 2);
}

} // namespace
