#include "startup_file.hpp"

#include "profiler_state.hpp"
#include "text_output.hpp"

namespace RE64 {

namespace {

using ProfilerDetail::appendFixed;
using ProfilerDetail::appendJsonEscape;
using ProfilerDetail::appendTraceInteger;

// Appends "key":value pieces separated by commas.
class JsonMembers {
public:
    explicit JsonMembers(std::string& out) : out_(out) {}
    void text(const char* key, const std::string& value) {
        start(key);
        out_ += '"';
        appendJsonEscape(out_, value);
        out_ += '"';
    }
    void number(const char* key, uint64_t value) {
        start(key);
        appendTraceInteger(out_, value);
    }
    void boolean(const char* key, bool value) {
        start(key);
        out_ += value ? "true" : "false";
    }

private:
    void start(const char* key) {
        if (!first_) {
            out_ += ',';
        }
        first_ = false;
        out_ += '"';
        appendJsonEscape(out_, key);
        out_ += "\":";
    }

    std::string& out_;
    bool first_ = true;
};

const char* captureModeName(ProfilerMode mode) {
    return mode == ProfilerMode::Detailed ? "detailed" : mode == ProfilerMode::Gpu ? "gpu" : "passive";
}

} // namespace

std::string observationPolicy(const ProfilerState& record, uint64_t geometryGroupWindow) {
    const ProfilerSettings& settings = record.settings;
    std::string out = "{";
    JsonMembers members(out);
    members.text("schema", "z64ezoveriz-observation-v1");
    members.text("duration_selection", "per_producer_event_random_stratum_v1");
    members.text("capture_mode", captureModeName(record.mode));
    members.number("duration_sample_interval", settings.durationInterval);
    members.number("counter_sample_interval", settings.counterInterval);
    members.text("gpu_window_counter_selection", "producer_selected_no_secondary_sampling");
    members.number("fast_duration_filter_us", settings.minDurationNs / 1000);
    members.number("slow_duration_us", settings.slowDurationNs / 1000);
    members.boolean("low_overhead", settings.lowOverhead);
    members.number("low_overhead_min_duration_us", settings.lowOverheadMinDurationNs / 1000);
    members.boolean("gpu_instrumentation_requested", settings.gpuInstrumentation);
    members.number("gpu_frame_sample_interval", settings.gpuFrameSampleInterval);
    members.boolean("keep_draw_events", settings.keepDrawEvents);
    members.boolean("geometry_requested", settings.geometryRequested);
    members.number("geometry_group_window_initial", geometryGroupWindow);
    members.text("geometry_group_admission", "bounded_transaction_v1");
    members.boolean("host_observation_requested", settings.hostObservationRequested);
    members.boolean("external_display_requested", settings.externalDisplayRequested);
    out += '}';
    return out;
}

std::string startupFileText(ProfilerState& record) {
    std::string out = "{\"schema\":\"z64ezoveriz-startup-v1\",\"metadata\":{";
    JsonMembers members(out);
    {
        std::lock_guard lock(record.metadataMutex);
        for (const auto& [key, value] : record.metadata) {
            members.text(key.c_str(), value);
        }
    }
    out += "}}\n";
    return out;
}

std::string enabledLine(const ProfilerState& record) {
    const ProfilerSettings& settings = record.settings;
    std::string line = "RE64_PROFILE enabled=1 mode=";
    line += modeName(record.mode);
    const auto field = [&line](const char* name) {
        line += ' ';
        line += name;
        line += '=';
    };
    const auto integer = [&](const char* name, uint64_t value) {
        field(name);
        appendTraceInteger(line, value);
    };
    field("output");
    line += record.outputPath.native();
    field("summary");
    line += record.summaryPath.native();
    field("journal");
    line += record.journalPath.native();
    field("budget_ms");
    appendFixed(line, settings.budgetMs, 3);
    integer("max_events", settings.maxEvents);
    integer("warmup_frames", settings.warmupFrames);
    integer("cooldown_frames", settings.cooldownFrames);
    integer("min_duration_us", settings.minDurationNs / 1000);
    integer("slow_duration_us", settings.slowDurationNs / 1000);
    integer("duration_interval", settings.durationInterval);
    integer("counter_interval", settings.counterInterval);
    integer("low_overhead_min_duration_us", settings.lowOverheadMinDurationNs / 1000);
    integer("gpu_instrumentation", settings.gpuInstrumentation ? 1 : 0);
    integer("journal_interval_ms", settings.journalIntervalMs);
    integer("checkpoint_interval_ms", settings.checkpointIntervalMs);
    line += '\n';
    return line;
}

} // namespace RE64
