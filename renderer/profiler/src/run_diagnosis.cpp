#include "run_diagnosis.hpp"

#include "summary_text.hpp"

#include <charconv>
#include <string_view>

namespace RE64 {

namespace {

constexpr size_t kDiagnosisMinimumIntervals = 30;
constexpr double kCauseShare = 0.6;
constexpr double kHighCauseShare = 0.75;

const Statistics* stageOf(const std::vector<Statistics>& stages, PerformanceCategory category, std::string_view name) {
    return findStatistics(stages, uint8_t(category), name);
}

double stageP95(const std::vector<Statistics>& stages, PerformanceCategory category, std::string_view name) {
    const Statistics* found = stageOf(stages, category, name);
    return found != nullptr ? found->durations.p95() : 0.0;
}

// The first ranked entry of this name in any category.
double anyStageP95(const std::vector<Statistics>& stages, std::string_view name) {
    for (const Statistics& stage : stages) {
        if (stage.name == name) {
            return stage.durations.p95();
        }
    }
    return 0.0;
}

void setVerdict(RunVerdict& verdict, std::string_view diagnosis, std::string_view confidence, std::string_view stage,
                double p95) {
    verdict.diagnosis = diagnosis;
    verdict.confidence = confidence;
    verdict.primaryStage = stage;
    verdict.primaryStageP95Ms = p95;
}

void applyStutterRule(RunVerdict& verdict, const DiagnosisInputs& in) {
    const PresentationAnalysis& presentation = in.presentation;
    if (presentation.dominantSubmissionIntervals.size() < kDiagnosisMinimumIntervals) {
        return;
    }
    const StutterCauses& causes = in.slowFrames.causes;
    if (!presentation.hasWindow || in.slowFrames.frames.empty() || causes.excessMs.empty()) {
        const bool within = 1.1 * presentation.budgetMs >= presentation.observedFigures.p95;
        setVerdict(verdict, within ? "WITHIN_FRAME_BUDGET" : "SUSTAINED_FRAME_TIME_VARIANCE", "high", "", 0.0);
        return;
    }
    // Ascending byte-wise order: a tie keeps the first cause.
    auto largest = causes.excessMs.begin();
    double total = 0.0;
    for (auto it = causes.excessMs.begin(); it != causes.excessMs.end(); ++it) {
        total += it->second;
        if (it->second > largest->second) {
            largest = it;
        }
    }
    const double share = total > 0.0 ? largest->second / total : 0.0;
    const bool single = share >= kCauseShare;
    verdict.diagnosis = single ? largest->first : std::string("MIXED_STUTTER_CAUSES");
    verdict.confidence = !single || share >= kHighCauseShare ? "high" : "medium";
    verdict.primaryStage.clear();
    double best = 0.0;
    for (const auto& [key, evidence] : causes.evidenceMs) {
        if (key.first == largest->first && !key.second.empty() && evidence > best) {
            best = evidence;
            verdict.primaryStage = key.second;
        }
    }
    verdict.primaryStageP95Ms = verdict.primaryStage.empty() ? 0.0 : anyStageP95(in.stages, verdict.primaryStage);
}

void applyInterpolationRules(RunVerdict& verdict, const DiagnosisInputs& in) {
    const BlockedWaits& blocked = in.presentation.blocked;
    const InterpolationDeadlines& d = in.interpolation;
    if (blocked.impossiblePresent != nullptr) {
        setVerdict(verdict, "INTERPOLATION_COUNTER_SLOT_REUSED_WHILE_CONSUMED", "high", "Present.InterpolationBlocked",
                   0.0);
    } else if (blocked.simultaneousCycle) {
        setVerdict(verdict, "INTERPOLATION_COUNTER_OWNERSHIP_CYCLE", "high", "Present.InterpolationBlocked", 0.0);
    } else if (d.gpuMisses > 0) {
        setVerdict(verdict, "INTERPOLATION_GPU_TRANSACTION_DEADLINE_MISS", "high", "GPU.InterpolationTransaction",
                   figuresOf(d.gpuMs).p95);
    } else if (d.activeMisses > 2 && d.missRatio() >= 0.01) {
        setVerdict(verdict, "INTERPOLATION_BATCH_DEADLINE_MISS", "high", "Workload.InterpolationBatch",
                   stageP95(in.stages, PerformanceCategory::Cpu, "Workload.InterpolationBatch"));
    } else if (const Statistics* wait =
                   stageOf(in.stages, PerformanceCategory::Wait, "Workload.InterpolationReuseWait");
               d.wallMisses > 2 && d.wallMissRatio() >= 0.01 && wait != nullptr) {
        setVerdict(verdict, "INTERPOLATION_PRESENTATION_BACKPRESSURE", "high", "Workload.InterpolationReuseWait",
                   wait->durations.p95());
    }
}

bool isWindowSafe(std::string_view diagnosis) {
    return diagnosis == "WITHIN_FRAME_BUDGET" || diagnosis == "INSUFFICIENT_DATA";
}

bool isDeadlineVerdict(std::string_view diagnosis) {
    return diagnosis == "INTERPOLATION_BATCH_DEADLINE_MISS" || diagnosis == "INTERPOLATION_GPU_TRANSACTION_DEADLINE_MISS";
}

bool isInterpolationVerdict(std::string_view diagnosis) {
    return diagnosis == "INTERPOLATION_COUNTER_SLOT_REUSED_WHILE_CONSUMED" ||
           diagnosis == "INTERPOLATION_COUNTER_OWNERSHIP_CYCLE" || isDeadlineVerdict(diagnosis);
}

// What the display rules leave for the later ones.
struct DisplayFlags {
    bool interpolationVerdict = false;
    bool observedOutput = false;
    bool outputStutter = false;
};

DisplayFlags applyDisplayRules(RunVerdict& verdict, const DiagnosisInputs& in) {
    const PresentationAnalysis& p = in.presentation;
    const bool inBudget = 1.1 * p.budgetMs >= p.observedFigures.p95;
    const bool modeledUnderrun = !p.slowDisplayed.empty() || p.analysisUnderruns > 0;
    DisplayFlags flags;
    uint64_t stutters = 0;
    if (p.scanoutAvailable() || p.desktopAvailable()) {
        flags.observedOutput = true;
        stutters = p.scanoutAvailable() ? p.slowScanout.size() : p.slowDesktop.size();
        if (stutters == 0) {
            if (inBudget && !isDeadlineVerdict(verdict.diagnosis)) {
                setVerdict(verdict, "WITHIN_OBSERVED_OUTPUT_BUDGET", "high", "", 0.0);
            }
        } else if (isWindowSafe(verdict.diagnosis)) {
            verdict.diagnosis = "DISPLAYED_OUTPUT_STUTTER";
            verdict.confidence = "high";
        }
    } else if (p.displayQueueAvailable()) {
        if (modeledUnderrun) {
            if (isWindowSafe(verdict.diagnosis)) {
                verdict.diagnosis = "DISPLAY_QUEUE_UNDERRUN";
                verdict.confidence = "high";
            }
        } else if (inBudget && !isDeadlineVerdict(verdict.diagnosis)) {
            setVerdict(verdict, "WITHIN_MODELED_DISPLAY_QUEUE_BUDGET", "high", "", 0.0);
        }
    }
    flags.interpolationVerdict = isInterpolationVerdict(verdict.diagnosis);
    flags.outputStutter = (flags.observedOutput && stutters > 0) || (p.displayQueueAvailable() && modeledUnderrun);
    return flags;
}

struct DerivedConditions {
    bool swapchainBackpressure = false;
    bool manualOvershoot = false;
    bool deschedule = false;
    bool idleGpuStarvation = false;
    double acquireP95 = 0.0;
};

DerivedConditions deriveConditions(const DiagnosisInputs& in, const DisplayFlags& flags) {
    const PresentationAnalysis& p = in.presentation;
    DerivedConditions c;
    c.acquireP95 = stageP95(in.stages, PerformanceCategory::Pacing, "Present.SwapChainAcquire");
    if (p.cadence.withinTolerance) {
        return c;
    }
    const double budget = p.budgetMs;
    const Statistics* gpuFrame = stageOf(in.stages, PerformanceCategory::Gpu, "GPU.Frame");
    const bool acquireBackedUp = c.acquireP95 > 1.5 * budget;
    c.swapchainBackpressure = !flags.interpolationVerdict && gpuFrame != nullptr &&
                              gpuFrame->durations.size() >= kDiagnosisMinimumIntervals &&
                              gpuFrame->durations.p95() <= budget + p.toleranceMs && acquireBackedUp;
    c.manualOvershoot = p.pacingOverTolerance > 2;
    c.deschedule = in.host.pacingSignal || in.host.viWakeSignal;
    bool valid = true;
    uint64_t idleSubmissions = metadataCounter(in.metadata, "idle_gpu_submissions", valid);
    uint64_t suppressedWork = metadataCounter(in.metadata, "idle_gpu_suppressed_real_work", valid);
    if (!valid) {
        idleSubmissions = 0;
        suppressedWork = 0;
    }
    c.idleGpuStarvation =
        !flags.interpolationVerdict && !in.gpuInstrumentation && idleSubmissions == 0 && suppressedWork > 999 &&
        acquireBackedUp &&
        stageP95(in.stages, PerformanceCategory::Wait, "Present.PresentationSlotGPUCompletion") > budget;
    return c;
}

void manualPacingCheck(RunVerdict& verdict, const DiagnosisInputs& in, const DerivedConditions& c) {
    if (c.manualOvershoot &&
        (verdict.diagnosis == "DISPLAY_PACING_OR_BACKPRESSURE" || verdict.primaryStage == "Present.ManualPacing")) {
        setVerdict(verdict, "MANUAL_PACING_DEADLINE_OVERSHOOT", "high", "Present.ManualPacingResult",
                   in.presentation.pacingFigures.p95);
    }
}

uint64_t ownershipCount(const PresentationAnalysis& p, std::string_view name) {
    for (size_t i = 0; i < kOwnershipMembers; i++) {
        if (kOwnershipMemberNames[i] == name) {
            return p.ownership[i];
        }
    }
    return 0;
}

struct OwnershipFigures {
    uint64_t blank = 0, queued = 0, completed = 0, ownerMissing = 0, mismatchPresented = 0, earlyMisses = 0;

    bool clean() const { return completed >= queued && blank == 0 && ownerMissing == 0 && mismatchPresented == 0; }
};

OwnershipFigures ownershipFigures(const PresentationAnalysis& p) {
    return {ownershipCount(p, "diagnostic_capture_blank_output_count"),
            ownershipCount(p, "diagnostic_capture_queued_count"),
            ownershipCount(p, "diagnostic_capture_completed_count"),
            ownershipCount(p, "workload_framebuffer_owner_missing_count"),
            ownershipCount(p, "framebuffer_mismatch_presented_count"),
            ownershipCount(p, "early_present_submission_miss_count")};
}

void applySchedulingRules(RunVerdict& verdict, const DiagnosisInputs& in, const DisplayFlags& flags,
                          const DerivedConditions& c, const OwnershipFigures& o) {
    if (o.blank > 0) {
        setVerdict(verdict, "DIAGNOSTIC_CAPTURE_BLANK_OUTPUT", "high", "Host.DiagnosticCaptureContent", 0.0);
    } else if (o.completed < o.queued) {
        setVerdict(verdict, "DIAGNOSTIC_CAPTURE_COMPLETION_MISSING", "high", "Present.DiagnosticCaptureCompleted", 0.0);
    } else if (o.ownerMissing > 0) {
        setVerdict(verdict, "PRESENT_FRAMEBUFFER_WORKLOAD_OWNERSHIP_MISSING", "high", "Present.InterpolationResolved",
                   0.0);
    } else if (o.mismatchPresented > 0) {
        setVerdict(verdict, "PRESENTED_INTERPOLATION_FRAMEBUFFER_IDENTITY_MISMATCH", "high",
                   "Present.InterpolationResolved", 0.0);
    } else if (c.idleGpuStarvation) {
        setVerdict(verdict, "GPU_IDLE_CLOCK_MAINTENANCE_STARVATION", "high", "Present.PresentationSlotGPUCompletion",
                   stageP95(in.stages, PerformanceCategory::Wait, "Present.PresentationSlotGPUCompletion"));
    } else if (c.swapchainBackpressure) {
        setVerdict(verdict,
                   c.deschedule ? "THREAD_SCHEDULING_AND_SWAPCHAIN_BACKPRESSURE"
                                : "SWAPCHAIN_ACQUISITION_BACKPRESSURE_GPU_IN_BUDGET",
                   "high", "Present.SwapChainAcquire", c.acquireP95);
    } else if (flags.interpolationVerdict) {
        manualPacingCheck(verdict, in, c);
    } else if (in.host.contention) {
        setVerdict(verdict, "HOST_RESOURCE_CONTENTION_CORRELATED_WITH_DEADLINE_MISS", "medium", "", 0.0);
    } else if (!c.deschedule) {
        manualPacingCheck(verdict, in, c);
    } else if (in.host.viWakeSignal) {
        setVerdict(verdict, "THREAD_SCHEDULING_DEADLINE_MISS", "high", "FrameProduction.RuntimeVIWakeDeadlineMiss",
                   figuresOf(in.viPacing.wakeMisses).p95);
    } else {
        setVerdict(verdict, "THREAD_SCHEDULING_DEADLINE_MISS", "high", "Present.ManualPacingResult",
                   in.presentation.pacingFigures.p95);
    }
}

void applyCadenceRule(RunVerdict& verdict, const DiagnosisInputs& in, const DisplayFlags& flags,
                      const OwnershipFigures& o) {
    if (flags.interpolationVerdict || !in.presentation.cadence.withinTolerance || !o.clean() || flags.outputStutter) {
        return;
    }
    if (in.coverage.dynamicVertexGap()) {
        setVerdict(verdict, "INTERPOLATION_DYNAMIC_VERTEX_COVERAGE_GAP", "high", "Workload.InterpolationDynamicVertices",
                   0.0);
    } else if (in.coverage.viewProjectionGap()) {
        setVerdict(verdict, "INTERPOLATION_VIEW_PROJECTION_COVERAGE_GAP", "high", "Workload.InterpolationCoverage", 0.0);
    } else {
        setVerdict(verdict, "WITHIN_OBSERVED_CADENCE_TOLERANCE", "high", "", 0.0);
    }
}

void applyFifoRules(RunVerdict& verdict, const DiagnosisInputs& in, const DisplayFlags& flags,
                    const DerivedConditions& c, const OwnershipFigures& o) {
    const PresentationAnalysis& p = in.presentation;
    if (p.displayQueueAvailable() || flags.observedOutput || !p.health.fifoMode) {
        return;
    }
    if (p.health.underflowCount > 0) {
        if (!c.deschedule) {
            setVerdict(verdict, "FIFO_PRESENTATION_QUEUE_UNDERRUN", "high", "Present.PendingDepthChanged", 0.0);
        }
    } else if (!flags.interpolationVerdict && p.health.continuouslySaturated && !c.idleGpuStarvation &&
               !c.deschedule && o.clean() && o.earlyMisses <= 2) {
        setVerdict(verdict, "FIFO_SATURATED_ENGINE_CADENCE_HEALTHY_OUTPUT_UNOBSERVED", "high", "", 0.0);
    }
}

} // namespace

uint64_t metadataCounter(const std::map<std::string, std::string>& metadata, const std::string& key, bool& valid) {
    const auto found = metadata.find(key);
    if (found == metadata.end()) {
        return 0;
    }
    const std::string& text = found->second;
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (error != std::errc{}) {
        valid = false;
        return 0;
    }
    return value;
}

RunVerdict diagnoseRun(const DiagnosisInputs& in) {
    RunVerdict verdict;
    applyStutterRule(verdict, in);
    applyInterpolationRules(verdict, in);
    const DisplayFlags flags = applyDisplayRules(verdict, in);
    const DerivedConditions conditions = deriveConditions(in, flags);
    const OwnershipFigures ownership = ownershipFigures(in.presentation);
    applySchedulingRules(verdict, in, flags, conditions, ownership);
    applyCadenceRule(verdict, in, flags, ownership);
    applyFifoRules(verdict, in, flags, conditions, ownership);
    // The collapse is last: it wins over every other verdict.
    if (in.collapseDetected) {
        setVerdict(verdict, "WORLD_SUBMISSION_COLLAPSE", "high", "Work.DrawCalls", 0.0);
    }
    return verdict;
}

void appendVerdictKeys(std::string& out, const RunVerdict& verdict, bool complete, bool rolling) {
    using ProfilerDetail::appendSummaryText;
    using ProfilerDetail::openSummaryKey;
    openSummaryKey(out, "retained_prefix_diagnosis");
    appendSummaryText(out, verdict.diagnosis);
    out += ",\n";
    openSummaryKey(out, "diagnosis");
    appendSummaryText(out, complete  ? std::string_view(verdict.diagnosis)
                           : rolling ? std::string_view("PARTIAL_ROLLING_WINDOW")
                                     : std::string_view("INCOMPLETE_SUMMARY_USE_DURABLE_JOURNAL"));
    out += ",\n";
    openSummaryKey(out, "confidence");
    appendSummaryText(out, complete ? std::string_view(verdict.confidence) : std::string_view("partial"));
    out += ",\n";
    openSummaryKey(out, "primary_stage");
    appendSummaryText(out, verdict.primaryStage);
    out += ",\n";
    openSummaryKey(out, "primary_stage_p95_ms");
    ProfilerDetail::appendSummaryFloat(out, verdict.primaryStageP95Ms);
    out += ",\n";
}

void appendSubmissionIntegrity(std::string& out, const SubmissionIntegrityReport& report, bool complete) {
    const SubmissionIntegrityStatus& s = report.status;
    ProfilerDetail::openSummaryKey(out, "submission_integrity");
    ProfilerDetail::CompactMembers members(out);
    members.text("status", s.detected                ? "WORLD_SUBMISSION_COLLAPSE"
                           : s.completeSamples == 0 ? "UNOBSERVED_REQUIRED_PRODUCERS"
                           : complete               ? "NO_SUSTAINED_GAMEPLAY_COLLAPSE"
                                                    : "RETAINED_PREFIX_ONLY");
    members.flag("detected", s.detected);
    members.integer("required_consecutive_samples", SubmissionIntegrityDetector::kRequiredConsecutiveSamples);
    members.integer("collapsed_sample_count", s.collapsedSamples);
    members.integer("onset_timestamp_ns", s.onsetNs);
    members.number("healthy_draw_calls", report.healthy.drawCalls);
    members.number("collapsed_draw_calls", report.collapsed.drawCalls);
    members.number("healthy_triangles", report.healthy.triangles);
    members.number("collapsed_triangles", report.collapsed.triangles);
    members.number("healthy_world_pipelines", report.healthy.worldPipelines);
    members.number("collapsed_world_pipelines", report.collapsed.worldPipelines);
    members.close();
    out += ",\n";
}

void appendProducerEvidence(std::string& out, const EventNameCensus& census) {
    ProfilerDetail::openSummaryKey(out, "producer_evidence");
    ProfilerDetail::CompactMembers members(out);
    members.text("scope", "retained_events");
    members.flag("validated", false);
    std::string& text = members.member("event_counts");
    text += '{';
    bool first = true;
    for (const auto& [name, count] : census.counts()) {
        if (!first) {
            text += ',';
        }
        first = false;
        // Names come from events: escaped, unlike the fixed member names.
        ProfilerDetail::appendSummaryText(text, name);
        text += ':';
        ProfilerDetail::appendTraceInteger(text, count);
    }
    text += '}';
    members.close();
    out += ",\n";
}

} // namespace RE64
