#include "slow_frames.hpp"

#include "summary_text.hpp"
#include "vi_pacing.hpp"

#include <algorithm>

namespace RE64 {

namespace {

using ProfilerDetail::appendSummaryFloat;
using ProfilerDetail::appendSummaryText;
using ProfilerDetail::appendTraceInteger;
using ProfilerDetail::CompactMembers;

// Fewer dominant intervals than this give no p50 worth measuring a frame against.
constexpr size_t kSlowFrameMinimumIntervals = 30;

std::string_view attributedStageName(const Event* stage) {
    return stage != nullptr ? eventName(*stage) : std::string_view();
}

void appendSlowFrame(std::string& out, const SlowFrame& frame) {
    const SlowFrameAttribution& a = frame.attribution;
    CompactMembers members(out);
    members.integer("timestamp_ns", frame.timestampNs);
    members.integer("present_id", frame.presentId);
    members.integer("workload_id", frame.workloadId);
    members.integer("target_set_id", frame.targetSetId);
    members.number("interval_ms", frame.intervalMs);
    members.text("diagnosis", a.diagnosis);
    members.text("primary_stage", attributedStageName(a.stage));
    members.number("primary_stage_ms", a.stageMs);
    members.number("primary_overlap_ms", a.overlapMs);
    members.number("primary_evidence_ms", a.evidenceMs);
    members.text("primary_evidence_basis", a.basis);
    members.number("pacing_overlap_ms", a.pacingOverlapMs);
    members.text("concurrent_background_stage", attributedStageName(a.background));
    members.number("concurrent_background_overlap_ms", a.backgroundOverlapMs);
    members.text("confidence", a.confidence);
    members.close();
}

// One element a line, the first 20: "[", four blanks and a compact object each, then "  ]".
void appendSlowFrameList(std::string& out, const SlowFrames& slow) {
    const size_t written = std::min(slow.frames.size(), kSlowListLimit);
    out += "[\n";
    for (size_t i = 0; i < written; i++) {
        out += i == 0 ? "    " : ",\n    ";
        appendSlowFrame(out, slow.frames[i]);
    }
    out += "\n  ]";
}

// The outer members spaced, the causes compact.
void appendStutterAnalysis(std::string& out, const SlowFrames& slow) {
    out += "{\"threshold_ms\": ";
    appendSummaryFloat(out, slow.thresholdMs);
    out += ", \"count\": ";
    appendTraceInteger(out, slow.frames.size());
    out += ", \"causes\": {";
    bool first = true;
    for (const auto& [cause, excess] : slow.causes.excessMs) {
        if (!first) {
            out += ',';
        }
        first = false;
        appendSummaryText(out, cause);
        out += ":{\"excess_frame_time_ms\":";
        appendSummaryFloat(out, excess);
        out += '}';
    }
    out += "}}";
}

} // namespace

SlowFrames analyseSlowFrames(const PresentationEvents& events, const PresentationAnalysis& presentation,
                             const AttributionSpans& spans) {
    SlowFrames slow;
    slow.thresholdMs = presentation.microStutterThresholdMs;
    if (presentation.dominantSubmissionIntervals.size() < kSlowFrameMinimumIntervals) {
        return slow;
    }
    const AttributionRun run{presentation.budgetMs, presentation.sourceHz, kRuntimeViDeadlineMs,
                             presentation.observedFigures.p50};
    SlowFrameAttributor attributor(spans, run);
    const std::vector<const Event*>& submitted = events.submitted;
    const uint64_t end = std::min<uint64_t>(presentation.end, submitted.size());
    for (uint64_t i = std::max<uint64_t>(presentation.warmup, 1); i < end; i++) {
        const Event& p = *submitted[i - 1];
        const Event& c = *submitted[i];
        if (presentation.targetSetFilter && (!presentation.dominantTargetSets.contains(p.argument1) ||
                                             !presentation.dominantTargetSets.contains(c.argument1))) {
            continue;
        }
        if (p.timestampNs >= c.timestampNs) {
            continue;
        }
        const double interval = double(c.timestampNs - p.timestampNs) / 1e6;
        if (!(interval > slow.thresholdMs)) {
            continue;
        }
        slow.frames.push_back({c.timestampNs, c.correlationId, c.argument0, c.argument1, interval,
                               attributor.attribute(p, c, interval)});
    }
    std::sort(slow.frames.begin(), slow.frames.end(),
              [](const SlowFrame& a, const SlowFrame& b) { return a.intervalMs > b.intervalMs; });
    slow.causes = std::move(attributor.causes);
    return slow;
}

bool appendSlowFramesKey(std::string& out, std::string_view key, const SlowFrames& slow) {
    if (key == "stutter_analysis") {
        ProfilerDetail::openSummaryKey(out, key);
        appendStutterAnalysis(out, slow);
    } else if (key == "slow_frames") {
        ProfilerDetail::openSummaryKey(out, key);
        appendSlowFrameList(out, slow);
    } else {
        return false;
    }
    out += ",\n";
    return true;
}

} // namespace RE64
