// The summary's coverage checklist over synthetic event streams run through the real pass and
// analyses: one table of cases, the empty run's text, and whole summaries of recorders set up in the
// different modes.
#include "coverage_checklist.hpp"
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
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using RE64::PerformanceCategory;

constexpr uint64_t kChecklistMs = 1'000'000;

const std::vector<std::string> kChecklistMembers = {
    "cpu_phases", "thread_cpu_time_spans", "frame_production_and_backpressure", "buffered_queue_id_correlation",
    "output_marker_every_present", "critical_presentation_slow_stages_complete",
    "cadence_observations_excluded_from_causes", "rate_aware_interpolation_classification",
    "completed_scanout_timing", "desktop_output_change_timing", "display_vblank_timing", "fifo_display_queue_model",
    "fifo_pending_depth_underrun_detection", "present_wait_completion_timing",
    "swapchain_image_release_observation_timing", "physical_scanout_observed", "displayed_output_observed",
    "graphics_action_queue_and_work_timing", "source_frame_deadline_accounting",
    "micro_stutter_and_long_short_detection", "aggregate_gpu_transaction_accounting", "gpu_pass_durations",
    "queue_and_fence_waits", "shader_compilation_sampled", "resource_uploads_sampled", "fast_duration_filter_us",
    "slow_duration_us", "duration_sample_interval", "routine_sampling_applied", "routine_duration_eligible",
    "routine_duration_selected", "routine_sampling_capacity_fallback", "counter_sample_interval",
    "gpu_window_counter_selection", "gpu_instrumentation_requested", "gpu_frame_sample_interval",
    "gpu_cpu_clock_calibrated", "host_process_cpu_sampling", "host_process_gpu_sampling", "os_driver_sampling",
    "raw_draw_events_written",
};

// Events that outlive the pass that points at them.
struct ChecklistStream {
    std::deque<RE64::Event> events;
    uint64_t clock = 1;

    void add(const std::string& name, PerformanceCategory category, RE64::EventKind kind, uint64_t durationNs = 0,
             uint64_t argument0 = 0, uint64_t argument1 = 0, uint64_t correlation = 0) {
        RE64::Event event = RE64::makeEvent(category, kind);
        EXPECT_TRUE(RE64::copyEventName(event, name));
        event.timestampNs = clock++ * kChecklistMs;
        event.durationNs = durationNs;
        event.argument0 = argument0;
        event.argument1 = argument1;
        event.correlationId = correlation;
        events.push_back(event);
    }
    void spans(const std::string& name, size_t count, PerformanceCategory category = PerformanceCategory::Frame) {
        for (size_t i = 0; i < count; i++) {
            add(name, category, RE64::EventKind::Duration, 16 * kChecklistMs);
        }
    }
    void instant(const std::string& name) { add(name, PerformanceCategory::Frame, RE64::EventKind::Instant); }
};

// The pass and the analyses the checklist reads, as the summary runs them.
struct ChecklistRun {
    RE64::SummaryAnalysis pass;
    RE64::PresentationAnalysis presentation;
    RE64::InterpolationDeadlines interpolation;
    std::string text;

    ChecklistRun(const ChecklistStream& stream, const RE64::ProfilerSettings& settings,
                 const std::map<std::string, std::string>& metadata, RE64::RoutineSampling sampling) {
        for (const RE64::Event& event : stream.events) {
            pass.observe(event);
        }
        pass.finish();
        presentation = RE64::analysePresentation(pass.presentationEvents, settings, metadata);
        interpolation = RE64::analyseInterpolationDeadlines(presentation, pass.interpolationWorkloads, 1);
        RE64::appendCoverageChecklist(
            text, {pass.stages, pass.nameCensus, presentation, interpolation, RE64::HostCoverage{}, settings, sampling});
    }
    nlohmann::ordered_json value() const {
        const size_t colon = text.find("\": ");
        return nlohmann::ordered_json::parse(text.substr(colon + 3, text.size() - colon - 5));
    }
};

struct ChecklistCase {
    const char* label;
    std::function<void(ChecklistStream&)> events;
    std::function<void(RE64::ProfilerSettings&)> settings;
    std::map<std::string, nlohmann::json> expected;
    std::map<std::string, std::string> metadata = {};
    std::function<void(const ChecklistRun&)> check = {};
};

RE64::ProfilerSettings checklistSettings() {
    RE64::ProfilerSettings settings;
    settings.warmupFrames = 0;
    settings.cooldownFrames = 0;
    return settings;
}

const std::vector<ChecklistCase>& checklistCases() {
    const auto none = [](RE64::ProfilerSettings&) {};
    static const std::vector<ChecklistCase> cases = {
        {"low overhead: no routine sampling even at an interval of 4", [](ChecklistStream&) {},
         [](RE64::ProfilerSettings& s) {
             s.lowOverhead = true;
             s.durationInterval = 4;
         },
         {{"routine_sampling_applied", false}, {"duration_sample_interval", 4}}},
        {"detailed at an interval of 2 samples; 1500 ns filters 1 us", [](ChecklistStream&) {},
         [](RE64::ProfilerSettings& s) {
             s.durationInterval = 2;
             s.minDurationNs = 1500;
             s.slowDurationNs = 25'000'999;
             s.counterInterval = 3;
             s.gpuInstrumentation = true;
             s.gpuFrameSampleInterval = 8;
             s.keepDrawEvents = true;
         },
         {{"routine_sampling_applied", true}, {"fast_duration_filter_us", 1}, {"slow_duration_us", 25000},
          {"counter_sample_interval", 3}, {"gpu_instrumentation_requested", true}, {"gpu_frame_sample_interval", 8},
          {"raw_draw_events_written", true}}},
        {"an interval of 1 samples nothing; 999 ns filters 0 us", [](ChecklistStream&) {},
         [](RE64::ProfilerSettings& s) {
             s.durationInterval = 1;
             s.minDurationNs = 999;
         },
         {{"routine_sampling_applied", false}, {"fast_duration_filter_us", 0}}},
        {"a cpu stage ranked below the first 40 still counts",
         [](ChecklistStream& s) {
             for (int i = 0; i < 41; i++) s.spans("Stage.Long" + std::to_string(i), 1, PerformanceCategory::Frame);
             s.add("Stage.Short", PerformanceCategory::Cpu, RE64::EventKind::Duration, 1000);
         },
         none, {{"cpu_phases", true}, {"queue_and_fence_waits", false}, {"gpu_pass_durations", false}}, {},
         [](const ChecklistRun& run) {
             const auto cpu = std::find_if(run.pass.stages.begin(), run.pass.stages.end(), [](const auto& stage) {
                 return stage.category == uint8_t(PerformanceCategory::Cpu);
             });
             EXPECT_GE(cpu - run.pass.stages.begin(), 40);
         }},
        {"\"FrameProduction.\" matches its own prefix; \"FrameProduction\" does not",
         [](ChecklistStream& s) { s.instant("FrameProduction."); }, none,
         {{"frame_production_and_backpressure", true}, {"graphics_action_queue_and_work_timing", false}}},
        {"\"FrameProduction\" without the point; names one byte short of the prefixes",
         [](ChecklistStream& s) {
             s.instant("FrameProduction");
             s.instant("FrameProduction-RuntimeVI");
             s.instant("Present.Submitte");
         },
         none,
         {{"frame_production_and_backpressure", false}, {"source_frame_deadline_accounting", false},
          {"micro_stutter_and_long_short_detection", false}}},
        {"name families of the census",
         [](ChecklistStream& s) {
             s.instant("FrameProduction.GraphicsTaskActionQueued");
             s.spans("FrameProduction.RuntimeVIInterval", 1);
             s.instant("Present.Submitted");
         },
         none,
         {{"frame_production_and_backpressure", true}, {"graphics_action_queue_and_work_timing", true},
          {"source_frame_deadline_accounting", true}, {"micro_stutter_and_long_short_detection", true}}},
        {"desktop output without scanout is displayed output, not scanout",
         [](ChecklistStream& s) {
             s.spans("Present.DesktopOutputChangeInterval", 30);
             s.spans("Present.ActualScanoutInterval", 29);
         },
         none,
         {{"displayed_output_observed", true}, {"desktop_output_change_timing", true},
          {"completed_scanout_timing", false}, {"physical_scanout_observed", false}}},
        {"30 scanouts: scanout and displayed output",
         [](ChecklistStream& s) { s.spans("Present.ActualScanoutInterval", 30); }, none,
         {{"displayed_output_observed", true}, {"completed_scanout_timing", true},
          {"physical_scanout_observed", true}, {"desktop_output_change_timing", false}}},
        {"display series at 30 and 29 values; FIFO mode from the metadata",
         [](ChecklistStream& s) {
             s.spans("Present.DisplayVBlankInterval", 30);
             s.spans("Present.EstimatedDisplayedFrameInterval", 30);
             s.spans("Present.PresentWaitCompletionInterval", 30);
             s.spans("Present.SwapChainImageReleaseObservationInterval", 29);
         },
         none,
         {{"display_vblank_timing", true}, {"fifo_display_queue_model", true},
          {"fifo_pending_depth_underrun_detection", true}, {"present_wait_completion_timing", true},
          {"swapchain_image_release_observation_timing", false}},
         {{"swapchain_present_mode", "fifo"}}},
        {"vblank without displayed frames is no queue model; another present mode is not FIFO",
         [](ChecklistStream& s) { s.spans("Present.DisplayVBlankInterval", 30); }, none,
         {{"display_vblank_timing", true}, {"fifo_display_queue_model", false},
          {"fifo_pending_depth_underrun_detection", false}},
         {{"swapchain_present_mode", "mailbox"}}},
        {"stage categories and a whole GPU transaction",
         [](ChecklistStream& s) {
             s.spans("GPU.Frame", 2, PerformanceCategory::Gpu);
             for (RE64::Event& e : s.events) e.argument0 = 5;
             s.add("Workload.InterpolationBatch", PerformanceCategory::Frame, RE64::EventKind::Duration,
                   10 * kChecklistMs, 2, (uint64_t(30) << 32) | 60, 5);
             s.spans("Queue.Wait", 1, PerformanceCategory::Wait);
             s.spans("Shader.Compile", 1, PerformanceCategory::Compile);
             s.spans("Texture.Upload", 1, PerformanceCategory::Upload);
         },
         none,
         {{"aggregate_gpu_transaction_accounting", true}, {"gpu_pass_durations", true},
          {"queue_and_fence_waits", true}, {"shader_compilation_sampled", true}, {"resource_uploads_sampled", true},
          {"cpu_phases", false}}},
        {"\"GPU.Frame\" outside the gpu category is no GPU pass timing",
         [](ChecklistStream& s) { s.spans("GPU.Frame", 1, PerformanceCategory::Frame); }, none,
         {{"gpu_pass_durations", false}, {"aggregate_gpu_transaction_accounting", false}}},
    };
    return cases;
}

TEST(ProfilerCoverageChecklist, SyntheticStreamsThroughThePass) {
    for (const ChecklistCase& c : checklistCases()) {
        SCOPED_TRACE(c.label);
        ChecklistStream stream;
        c.events(stream);
        RE64::ProfilerSettings settings = checklistSettings();
        c.settings(settings);
        const ChecklistRun run(stream, settings, c.metadata, {7, 5, 2});
        const nlohmann::ordered_json value = run.value();
        std::vector<std::string> members;
        for (const auto& item : value.items()) members.push_back(item.key());
        EXPECT_EQ(members, kChecklistMembers);
        for (const auto& [member, expected] : c.expected) {
            EXPECT_EQ(value[member], expected) << member;
        }
        EXPECT_EQ(value["routine_duration_eligible"], 7);
        EXPECT_EQ(value["routine_duration_selected"], 5);
        EXPECT_EQ(value["routine_sampling_capacity_fallback"], 2);
        if (c.check) {
            c.check(run);
        }
    }
}

TEST(ProfilerCoverageChecklist, AnEmptyRunsText) {
    const ChecklistRun run(ChecklistStream{}, checklistSettings(), {}, {});
    EXPECT_EQ(run.text, "  \"coverage\": {\n"
                        "    \"cpu_phases\": false,\n"
                        "    \"thread_cpu_time_spans\": false,\n"
                        "    \"frame_production_and_backpressure\": false,\n"
                        "    \"buffered_queue_id_correlation\": false,\n"
                        "    \"output_marker_every_present\": false,\n"
                        "    \"critical_presentation_slow_stages_complete\": false,\n"
                        "    \"cadence_observations_excluded_from_causes\": true,\n"
                        "    \"rate_aware_interpolation_classification\": true,\n"
                        "    \"completed_scanout_timing\": false,\n"
                        "    \"desktop_output_change_timing\": false,\n"
                        "    \"display_vblank_timing\": false,\n"
                        "    \"fifo_display_queue_model\": false,\n"
                        "    \"fifo_pending_depth_underrun_detection\": false,\n"
                        "    \"present_wait_completion_timing\": false,\n"
                        "    \"swapchain_image_release_observation_timing\": false,\n"
                        "    \"physical_scanout_observed\": false,\n"
                        "    \"displayed_output_observed\": false,\n"
                        "    \"graphics_action_queue_and_work_timing\": false,\n"
                        "    \"source_frame_deadline_accounting\": false,\n"
                        "    \"micro_stutter_and_long_short_detection\": false,\n"
                        "    \"aggregate_gpu_transaction_accounting\": false,\n"
                        "    \"gpu_pass_durations\": false,\n"
                        "    \"queue_and_fence_waits\": false,\n"
                        "    \"shader_compilation_sampled\": false,\n"
                        "    \"resource_uploads_sampled\": false,\n"
                        "    \"fast_duration_filter_us\": 250,\n"
                        "    \"slow_duration_us\": 25000,\n"
                        "    \"duration_sample_interval\": 16,\n"
                        "    \"routine_sampling_applied\": true,\n"
                        "    \"routine_duration_eligible\": 0,\n"
                        "    \"routine_duration_selected\": 0,\n"
                        "    \"routine_sampling_capacity_fallback\": 0,\n"
                        "    \"counter_sample_interval\": 16,\n"
                        "    \"gpu_window_counter_selection\": \"producer_selected_no_secondary_sampling\",\n"
                        "    \"gpu_instrumentation_requested\": false,\n"
                        "    \"gpu_frame_sample_interval\": 1,\n"
                        "    \"gpu_cpu_clock_calibrated\": false,\n"
                        "    \"host_process_cpu_sampling\": false,\n"
                        "    \"host_process_gpu_sampling\": false,\n"
                        "    \"os_driver_sampling\": false,\n"
                        "    \"raw_draw_events_written\": false\n"
                        "  },\n");
}

// Whole summaries of recorders set up from their settings: the checklist between the session scopes
// and the ranked stages, the relaxed filters of the passive and gpu modes, low overhead's sampling.
TEST(ProfilerCoverageChecklist, WholeSummariesShowTheRecordersSetUp) {
    const struct {
        const char* label;
        profiler_test::Settings settings;
        uint64_t filterUs, durationInterval, counterInterval;
        bool sampling;
    } setups[] = {
        {"passive", {{"RE64_PROFILE_MODE", "passive"}, {"RE64_PROFILE_DURATION_INTERVAL", "4"}}, 0, 1, 1, false},
        {"gpu", {{"RE64_PROFILE_MODE", "gpu"}, {"RE64_PROFILE_COUNTER_INTERVAL", "5"}}, 0, 1, 1, false},
        {"low overhead",
         {{"RE64_PROFILE_LOW_OVERHEAD", "1"}, {"RE64_PROFILE_DURATION_INTERVAL", "4"}, {"RE64_PROFILE_MIN_DURATION_US", "2"}},
         2, 4, 16, false},
        {"detailed", {{"RE64_PROFILE_MODE", "detailed"}, {"RE64_PROFILE_DURATION_INTERVAL", "2"}}, 250, 2, 16, true},
    };
    for (const auto& setup : setups) {
        SCOPED_TRACE(setup.label);
        ChecklistStream stream;
        stream.spans("Present.DesktopOutputChangeInterval", 30);
        stream.instant("FrameProduction.");
        std::vector<RE64::Event> events(RE64::kArenaBlockEvents);
        std::copy(stream.events.begin(), stream.events.end(), events.begin());
        RE64::ThreadBuffer buffer;
        buffer.number = 1;
        buffer.blocks = {events.data()};
        buffer.blockCount = 1;
        buffer.retainedCount.store(stream.events.size());

        dwg::test::TempFolder folder("profiler-coverage");
        profiler_test::Settings settings = setup.settings;
        settings.emplace("RE64_PROFILE_WARMUP_FRAMES", "0");
        settings.emplace("RE64_PROFILE_COOLDOWN_FRAMES", "0");
        profiler_test::StartedRecord record(folder, profiler_test::smallStores(settings));
        ASSERT_TRUE(record->enabled);
        const std::filesystem::path path = folder.path() / "summary.json";
        RE64::ProfilerDetail::ContentDigest digest;
        {
            std::lock_guard lock(record->metadataMutex);
            ASSERT_TRUE(RE64::writeSummary(*record, std::vector<RE64::ThreadBuffer*>{&buffer}, path, digest));
        }
        const dwg::test::ProgramResult check =
            dwg::test::run_program({DWG_PYTHON3, DWG_REPORTS_CHECKER, "summary", path.string()});
        EXPECT_EQ(check.out.substr(0, 3), "ok\n") << check.out << check.err;
        const std::string text = dwg::test::read_file_text(path);
        const size_t start = text.find("\n  \"coverage\": {\n    \"cpu_phases\": ");
        ASSERT_NE(start, std::string::npos);
        EXPECT_NE(text.find("\n    \"raw_draw_events_written\": false\n  },\n  \"ranked_stages\": ", start),
                  std::string::npos);
        const nlohmann::json coverage = nlohmann::json::parse(text)["coverage"];
        EXPECT_EQ(coverage.size(), kChecklistMembers.size());
        EXPECT_EQ(coverage["fast_duration_filter_us"], setup.filterUs);
        EXPECT_EQ(coverage["duration_sample_interval"], setup.durationInterval);
        EXPECT_EQ(coverage["counter_sample_interval"], setup.counterInterval);
        EXPECT_EQ(coverage["routine_sampling_applied"], setup.sampling);
        EXPECT_EQ(coverage["frame_production_and_backpressure"], true);
        EXPECT_EQ(coverage["displayed_output_observed"], true);
        EXPECT_EQ(coverage["completed_scanout_timing"], false);
        EXPECT_EQ(coverage["gpu_instrumentation_requested"], record->settings.gpuInstrumentation);
        EXPECT_EQ(coverage["routine_duration_eligible"], record->routineDurationEligible.load());
    }
}

} // namespace
