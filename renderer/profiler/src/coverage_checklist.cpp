#include "coverage_checklist.hpp"

#include "summary_text.hpp"

#include <algorithm>

namespace RE64 {

namespace {

// One member per line, four spaces in; the last line without a comma.
class ChecklistLines {
public:
    explicit ChecklistLines(std::string& out) : out_(out) { out_ += "  \"coverage\": {\n"; }
    void flag(std::string_view key, bool value) { name(key) += value ? "true" : "false"; }
    void integer(std::string_view key, uint64_t value) { ProfilerDetail::appendTraceInteger(name(key), value); }
    void text(std::string_view key, std::string_view value) { ProfilerDetail::appendSummaryText(name(key), value); }
    void close() { out_ += first_ ? "  },\n" : "\n  },\n"; }

private:
    std::string& name(std::string_view key) {
        out_ += first_ ? "    \"" : ",\n    \"";
        first_ = false;
        out_ += key;
        out_ += "\": ";
        return out_;
    }
    std::string& out_;
    bool first_ = true;
};

bool holdsCategory(const std::vector<Statistics>& stages, PerformanceCategory category) {
    return std::any_of(stages.begin(), stages.end(),
                       [category](const Statistics& stage) { return stage.category == uint8_t(category); });
}

// A display series long enough to describe.
bool sufficientSeries(const std::vector<double>& series) { return series.size() >= 30; }

} // namespace

void appendCoverageChecklist(std::string& out, const CoverageInputs& in) {
    const PresentationAnalysis& display = in.presentation;
    const ProfilerSettings& settings = in.settings;
    const bool scanout = display.scanoutAvailable();
    ChecklistLines lines(out);
    lines.flag("cpu_phases", holdsCategory(in.stages, PerformanceCategory::Cpu));
    lines.flag("thread_cpu_time_spans", in.host.threadExecution);
    lines.flag("frame_production_and_backpressure", in.census.matchesPrefix("FrameProduction."));
    lines.flag("buffered_queue_id_correlation", false);
    lines.flag("output_marker_every_present", false);
    lines.flag("critical_presentation_slow_stages_complete", false);
    lines.flag("cadence_observations_excluded_from_causes", true);
    lines.flag("rate_aware_interpolation_classification", true);
    lines.flag("completed_scanout_timing", scanout);
    lines.flag("desktop_output_change_timing", display.desktopAvailable());
    lines.flag("display_vblank_timing", sufficientSeries(display.vblank));
    lines.flag("fifo_display_queue_model", display.displayQueueAvailable());
    lines.flag("fifo_pending_depth_underrun_detection", display.health.fifoMode);
    lines.flag("present_wait_completion_timing", sufficientSeries(display.presentWait));
    lines.flag("swapchain_image_release_observation_timing", sufficientSeries(display.imageRelease));
    lines.flag("physical_scanout_observed", scanout);
    lines.flag("displayed_output_observed", scanout || display.desktopAvailable());
    lines.flag("graphics_action_queue_and_work_timing", in.census.matchesPrefix("FrameProduction.GraphicsTaskAction"));
    lines.flag("source_frame_deadline_accounting", in.census.matchesPrefix("FrameProduction.RuntimeVI"));
    lines.flag("micro_stutter_and_long_short_detection", in.census.matchesPrefix("Present.Submitted"));
    lines.flag("aggregate_gpu_transaction_accounting", in.interpolation.transactionsAvailable());
    lines.flag("gpu_pass_durations", findStatistics(in.stages, uint8_t(PerformanceCategory::Gpu), "GPU.Frame") != nullptr);
    lines.flag("queue_and_fence_waits", holdsCategory(in.stages, PerformanceCategory::Wait));
    lines.flag("shader_compilation_sampled", holdsCategory(in.stages, PerformanceCategory::Compile));
    lines.flag("resource_uploads_sampled", holdsCategory(in.stages, PerformanceCategory::Upload));
    lines.integer("fast_duration_filter_us", settings.minDurationNs / 1000);
    lines.integer("slow_duration_us", settings.slowDurationNs / 1000);
    lines.integer("duration_sample_interval", settings.durationInterval);
    lines.flag("routine_sampling_applied", !settings.lowOverhead && settings.durationInterval > 1);
    lines.integer("routine_duration_eligible", in.sampling.eligible);
    lines.integer("routine_duration_selected", in.sampling.selected);
    lines.integer("routine_sampling_capacity_fallback", in.sampling.capacityFallback);
    lines.integer("counter_sample_interval", settings.counterInterval);
    lines.text("gpu_window_counter_selection", "producer_selected_no_secondary_sampling");
    lines.flag("gpu_instrumentation_requested", settings.gpuInstrumentation);
    lines.integer("gpu_frame_sample_interval", settings.gpuFrameSampleInterval);
    lines.flag("gpu_cpu_clock_calibrated", false);
    lines.flag("host_process_cpu_sampling", in.host.hostCpu);
    lines.flag("host_process_gpu_sampling", in.host.hostGpu);
    lines.flag("os_driver_sampling", false);
    lines.flag("raw_draw_events_written", settings.keepDrawEvents);
    lines.close();
}

} // namespace RE64
