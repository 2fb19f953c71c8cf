#include "presentation_analysis.hpp"

#include "summary_text.hpp"

#include <functional>

namespace RE64 {

namespace {

using ProfilerDetail::appendSummaryFloat;
using ProfilerDetail::appendTraceInteger;
using ProfilerDetail::CompactMembers;

// Members after the first preceded by ", "; a blank after the colon only where asked.
class SpacedMembers {
public:
    explicit SpacedMembers(std::string& out) : out_(out) { out_ += '{'; }
    void integer(std::string_view key, uint64_t value, bool blank = false) {
        name(key, blank);
        appendTraceInteger(out_, value);
    }
    void number(std::string_view key, double value, bool blank = false) {
        name(key, blank);
        appendSummaryFloat(out_, value);
    }
    void flag(std::string_view key, bool value) {
        name(key, false);
        out_ += value ? "true" : "false";
    }
    void text(std::string_view key, std::string_view value) {
        name(key, false);
        ProfilerDetail::appendSummaryText(out_, value);
    }
    void close() { out_ += '}'; }

private:
    void name(std::string_view key, bool blank) {
        out_ += first_ ? "\"" : ", \"";
        first_ = false;
        out_ += key;
        out_ += blank ? "\": " : "\":";
    }

    std::string& out_;
    bool first_ = true;
};

template <typename Members>
void appendFigures(Members& members, const SeriesFigures& figures, std::string_view prefix = "") {
    const std::string p(prefix);
    members.number(p + "p50_ms", figures.p50);
    members.number(p + "p95_ms", figures.p95);
    members.number(p + "p99_ms", figures.p99);
    members.number(p + "max_ms", figures.max);
}

void appendRegimes(std::string& out, const PresentationAnalysis& analysis) {
    out += '[';
    bool first = true;
    for (const PresentationRegimeStatistics& regime : analysis.regimes) {
        if (!first) {
            out += ',';
        }
        first = false;
        const SeriesFigures figures = figuresOf(regime.intervals);
        const double e = regime.targetHz != 0 ? 1000.0 / double(regime.targetHz) : figures.p50;
        const double t = std::max(0.12 * e, 0.75);
        uint64_t irregular = 0, pairs = 0;
        for (size_t i = 0; i < regime.intervals.size(); i++) {
            const double x = regime.intervals[i];
            irregular += x > e + t;
            if (i > 0) {
                const double y = regime.intervals[i - 1];
                pairs += (x > e + t && y < e - t) || (y > e + t && x < e - t);
            }
        }
        CompactMembers members(out);
        members.text("basis", "present_submission");
        members.flag("physical_scanout", false);
        members.integer("source_hz", regime.sourceHz);
        members.integer("target_hz", regime.targetHz);
        members.integer("frames", regime.frames);
        members.integer("intervals", regime.intervals.size());
        members.integer("target_sets", regime.targetSets.size());
        members.integer("first_timestamp_ns", regime.firstTimestampNs);
        members.integer("last_timestamp_ns", regime.lastTimestampNs);
        members.number("expected_interval_ms", e);
        appendFigures(members, figures);
        members.integer("irregular_submission_intervals", irregular);
        members.integer("long_short_pairs", pairs);
        members.close();
    }
    out += ']';
}

void appendContextTimeline(std::string& out, const PresentationAnalysis& analysis) {
    out += '[';
    bool first = true;
    for (const Event* event : analysis.context) {
        if (!first) {
            out += ',';
        }
        first = false;
        CompactMembers members(out);
        members.integer("timestamp_ns", event->timestampNs);
        members.text("name", eventName(*event));
        members.integer("sequence", event->correlationId);
        members.integer("argument0", event->argument0);
        members.integer("argument1", event->argument1);
        members.close();
    }
    out += ']';
}

void appendObservedOutput(std::string& out, const PresentationAnalysis& a) {
    SpacedMembers members(out);
    members.text("source", a.observedSource);
    members.integer("count", a.observedFigures.count, true);
    members.number("p50_ms", a.observedFigures.p50, true);
    members.number("p95_ms", a.observedFigures.p95, true);
    members.number("p99_ms", a.observedFigures.p99, true);
    members.number("max_ms", a.observedFigures.max, true);
    members.number("effective_hz", a.effectiveHz);
    members.number("configured_rate_error_percent", a.rateErrorPercent);
    members.close();
}

void appendCadence(std::string& out, const PresentationAnalysis& a) {
    const CadenceFigures& c = a.cadence;
    CompactMembers members(out);
    members.flag("available", !a.observed.empty());
    members.text("source", a.observedSource);
    members.number("expected_interval_ms", a.budgetMs);
    members.number("tolerance_ms", a.toleranceMs);
    members.number("micro_stutter_threshold_ms", a.microStutterThresholdMs);
    members.integer("early_interval_count", c.early);
    members.integer("late_interval_count", c.late);
    members.integer("deviation_count", c.deviations);
    members.integer("micro_stutter_count", c.microStutters);
    members.integer("severe_stutter_count", c.severeStutters);
    members.integer("alternating_long_short_pair_count", c.alternatingPairs);
    members.number("micro_stutter_ratio", c.microStutterRatio);
    members.number("alternating_long_short_ratio", c.alternatingRatio);
    members.number("rms_error_ms", c.rmsErrorMs);
    members.number("max_error_ms", c.maxErrorMs);
    members.flag("within_tolerance", c.withinTolerance);
    members.close();
}

void appendOwnership(std::string& out, const PresentationAnalysis& a) {
    CompactMembers members(out);
    for (size_t i = 0; i < kOwnershipMembers; i++) {
        members.integer(kOwnershipMemberNames[i], a.ownership[i]);
    }
    members.close();
}

void appendManualPacing(std::string& out, const PresentationAnalysis& a) {
    CompactMembers members(out);
    members.integer("count", a.pacingFigures.count);
    members.number("tolerance_ms", a.toleranceMs);
    members.integer("over_tolerance_count", a.pacingOverTolerance);
    appendFigures(members, a.pacingFigures);
    members.close();
}

void appendCalibration(std::string& out, const PresentationAnalysis& a) {
    const FifoCalibration& c = a.calibration;
    CompactMembers members(out);
    members.integer("observation_count", c.observationCount);
    members.flag("applied", c.applied);
    members.integer("completion_id", c.completionId);
    members.integer("advertised_hz", c.advertisedHz);
    members.number("observed_hz", c.observedHz);
    members.integer("effective_hz", c.effectiveHz != 0 ? c.effectiveHz : c.advertisedHz);
    members.close();
}

void appendQueueHealth(std::string& out, const PresentationAnalysis& a) {
    const QueueHealth& h = a.health;
    CompactMembers members(out);
    members.flag("available", h.observationCount != 0 && h.fifoMode);
    members.integer("minimum_required_depth", h.requiredDepth);
    members.integer("observation_count", h.observationCount);
    members.integer("minimum_observed_depth", h.minimumDepth);
    members.integer("maximum_observed_depth", h.maximumDepth);
    members.integer("underflow_count", h.underflowCount);
    members.flag("continuously_saturated", h.continuouslySaturated);
    members.flag("submission_timing_is_scanout_timing", false);
    members.close();
}

void appendScanout(std::string& out, const PresentationAnalysis& a) {
    const SeriesFigures figures = figuresOf(a.scanoutHeadline);
    SpacedMembers members(out);
    members.flag("available", a.scanoutAvailable());
    members.text("regime", "dominant_steady_interpolation");
    members.integer("target_hz", a.targetHz);
    members.integer("target_set_count", a.dominantTargetSets.size());
    members.integer("count", figures.count);
    appendFigures(members, figures);
    members.integer("stutter_count", a.slowScanout.size());
    members.close();
}

void appendScanoutAllRegimes(std::string& out, const PresentationAnalysis& a) {
    const SeriesFigures figures = figuresOf(a.scanoutAll);
    CompactMembers members(out);
    members.integer("count", figures.count);
    appendFigures(members, figures);
    members.integer("excluded_from_headline", a.scanoutAll.size() >= a.scanoutHeadline.size()
                                                  ? a.scanoutAll.size() - a.scanoutHeadline.size()
                                                  : 0);
    members.close();
}

void appendDesktop(std::string& out, const PresentationAnalysis& a) {
    const SeriesFigures figures = figuresOf(a.desktop);
    SpacedMembers members(out);
    members.flag("available", a.desktopAvailable());
    members.text("source", "dxgi_output_duplication");
    members.integer("count", figures.count);
    appendFigures(members, figures);
    members.integer("stutter_count", a.slowDesktop.size());
    members.close();
}

void appendDisplayQueue(std::string& out, const PresentationAnalysis& a) {
    const SeriesFigures vblank = figuresOf(a.vblank);
    const SeriesFigures displayed = figuresOf(a.displayed);
    SpacedMembers members(out);
    members.flag("available", a.displayQueueAvailable());
    members.text("source", "dwm_composition_timing_fifo_queue_model");
    members.integer("vblank_count", vblank.count);
    members.number("vblank_p50_ms", vblank.p50);
    members.number("vblank_p95_ms", vblank.p95);
    members.integer("displayed_frame_count", displayed.count);
    appendFigures(members, displayed, "displayed_");
    members.integer("displayed_stutter_count", a.slowDisplayed.size());
    members.integer("analysis_underrun_count", a.analysisUnderruns);
    members.integer("raw_underrun_count", a.rawUnderruns);
    members.close();
}

void appendCompletion(std::string& out, const PresentationAnalysis& a) {
    const SeriesFigures figures = figuresOf(a.completionSeries);
    SpacedMembers members(out);
    members.flag("available", a.presentWait.size() >= 30 || a.imageRelease.size() >= 30);
    members.flag("exact_timestamps", false);
    members.text("source", a.completionSource);
    members.integer("count", figures.count);
    appendFigures(members, figures);
    members.integer("stutter_count", a.slowCompletion.size());
    members.close();
}

void appendSubmission(std::string& out, const PresentationAnalysis& a) {
    const SeriesFigures figures = figuresOf(a.submission);
    SpacedMembers members(out);
    members.integer("count", figures.count);
    appendFigures(members, figures);
    members.number("stutter_threshold_ms", a.severeStutterThresholdMs);
    members.integer("stutter_count", a.submissionStutters);
    members.integer("late_submission_count", a.lateSubmissions);
    members.close();
}

void appendSnapshot(std::string& out, const Event* event) {
    if (event == nullptr) {
        out += "null";
        return;
    }
    const uint64_t packed = event->argument1;
    CompactMembers members(out);
    members.integer("workload_id", event->correlationId);
    members.integer("set_id", event->argument0);
    members.integer("presented", packed & 0xFF);
    members.integer("available", (packed >> 8) & 0xFF);
    members.integer("claimed", (packed >> 16) & 0xFF);
    members.integer("queued", (packed >> 24) & 0xFF);
    members.integer("count", (packed >> 32) & 0xFF);
    members.integer("target_index", (packed >> 40) & 0xFF);
    members.flag("skipped", ((packed >> 48) & 1) != 0);
    members.flag("generated", ((packed >> 49) & 1) != 0);
    members.flag("producer_complete", ((packed >> 50) & 1) != 0);
    members.flag("consumer_complete", ((packed >> 51) & 1) != 0);
    members.close();
}

void appendBlockedWaits(std::string& out, const PresentationAnalysis& a) {
    const BlockedWaits& b = a.blocked;
    CompactMembers members(out);
    members.integer("workload_reuse_count", a.reuseBlockedCount);
    members.integer("present_interpolation_count", a.presentBlockedCount);
    members.flag("simultaneous_cycle_detected", b.simultaneousCycle);
    members.flag("impossible_present_target_detected", b.impossiblePresent != nullptr);
    members.number("closest_separation_ms", b.workload != nullptr ? double(b.closestSeparationNs) / 1e6 : 0.0);
    appendSnapshot(members.member("workload"), b.workload);
    appendSnapshot(members.member("present"), b.present);
    appendSnapshot(members.member("impossible_present"), b.impossiblePresent);
    members.close();
}

struct PresentationKey {
    std::string_view key;
    void (*write)(std::string&, const PresentationAnalysis&);
};

const PresentationKey kPresentationKeys[] = {
    {"budget_ms", [](std::string& out, const PresentationAnalysis& a) { appendSummaryFloat(out, a.budgetMs); }},
    {"target_hz", [](std::string& out, const PresentationAnalysis& a) { appendTraceInteger(out, a.targetHz); }},
    {"presentation_regimes", appendRegimes},
    {"context_timeline", appendContextTimeline},
    {"analysis_warmup_frames",
     [](std::string& out, const PresentationAnalysis& a) { appendTraceInteger(out, a.warmup); }},
    {"analysis_cooldown_frames",
     [](std::string& out, const PresentationAnalysis& a) { appendTraceInteger(out, a.cooldown); }},
    {"observed_output_intervals", appendObservedOutput},
    {"cadence_detection", appendCadence},
    {"presentation_event_ownership", appendOwnership},
    {"manual_pacing_deadline_overshoot", appendManualPacing},
    {"fifo_rate_calibration", appendCalibration},
    {"fifo_queue_health", appendQueueHealth},
    {"scanout_intervals", appendScanout},
    {"scanout_intervals_all_regimes", appendScanoutAllRegimes},
    {"desktop_output_intervals", appendDesktop},
    {"display_queue_model", appendDisplayQueue},
    {"presentation_completion_observations", appendCompletion},
    {"presentation_submission_intervals", appendSubmission},
    {"blocked_wait_snapshots", appendBlockedWaits},
};

} // namespace

bool appendPresentationKey(std::string& out, std::string_view key, const PresentationAnalysis& analysis) {
    for (const PresentationKey& entry : kPresentationKeys) {
        if (entry.key == key) {
            ProfilerDetail::openSummaryKey(out, key);
            entry.write(out, analysis);
            out += ",\n";
            return true;
        }
    }
    return false;
}

} // namespace RE64
