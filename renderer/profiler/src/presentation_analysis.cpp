#include "presentation_analysis.hpp"

#include "profiler_settings.hpp"
#include "sample_distribution.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_map>
#include <utility>

namespace RE64 {

const std::array<std::string_view, kOwnershipMembers> kOwnershipMemberNames = {
    "capture_enqueued_count",
    "capture_dequeued_count",
    "capture_dequeued_skipped_count",
    "capture_dequeued_coalesced_count",
    "interpolation_set_published_count",
    "interpolation_resolved_count",
    "interpolation_resolved_matched_count",
    "interpolation_resolved_generated_count",
    "interpolation_resolved_consumed_count",
    "framebuffer_mismatch_count",
    "framebuffer_mismatch_detected_count",
    "framebuffer_mismatch_presented_count",
    "framebuffer_mismatch_rejected_count",
    "workload_framebuffer_inventory_count",
    "workload_framebuffer_owner_matched_count",
    "workload_framebuffer_owner_missing_count",
    "diagnostic_capture_queued_count",
    "diagnostic_capture_completed_count",
    "diagnostic_capture_content_count",
    "diagnostic_capture_blank_output_count",
    "diagnostic_capture_completion_missing_count",
    "early_present_decision_count",
    "early_present_enabled_count",
    "early_present_candidate_count",
    "early_present_submitted_count",
    "early_present_submission_miss_count",
    "coalesced_duplicate_workload_count",
};

namespace {

constexpr size_t kSufficientSeries = 30;
constexpr std::string_view kContextPrefix = "Host.Context.";

// Which list an event name feeds.
enum class PresentationList : uint8_t {
    Submitted, Scanout, Desktop, VBlank, Displayed, PresentWait, ImageRelease, Batches, Decisions, ReuseBlocked,
    PresentBlocked, Depth, Vi, ViWake, Pacing,
};

const std::unordered_map<std::string_view, PresentationList>& durationLists() {
    static const std::unordered_map<std::string_view, PresentationList> lists = {
        {"Present.ActualScanoutInterval", PresentationList::Scanout},
        {"Present.DesktopOutputChangeInterval", PresentationList::Desktop},
        {"Present.DisplayVBlankInterval", PresentationList::VBlank},
        {"Present.EstimatedDisplayedFrameInterval", PresentationList::Displayed},
        {"Present.PresentWaitCompletionInterval", PresentationList::PresentWait},
        {"Present.SwapChainImageReleaseObservationInterval", PresentationList::ImageRelease},
        {"Workload.InterpolationBatch", PresentationList::Batches},
        {"FrameProduction.RuntimeVIInterval", PresentationList::Vi},
        {"FrameProduction.RuntimeVIWakeDeadlineMiss", PresentationList::ViWake},
    };
    return lists;
}

const std::unordered_map<std::string_view, PresentationList>& instantLists() {
    static const std::unordered_map<std::string_view, PresentationList> lists = {
        {"Present.Submitted", PresentationList::Submitted},
        {"Workload.InterpolationDecision", PresentationList::Decisions},
        {"Workload.InterpolationReuseBlocked", PresentationList::ReuseBlocked},
        {"Present.InterpolationBlocked", PresentationList::PresentBlocked},
        {"Present.PendingDepthChanged", PresentationList::Depth},
        {"Present.ManualPacingResult", PresentationList::Pacing},
    };
    return lists;
}

std::vector<const Event*>& listOf(PresentationEvents& events, PresentationList list) {
    switch (list) {
    case PresentationList::Submitted: return events.submitted;
    case PresentationList::Scanout: return events.scanout;
    case PresentationList::Desktop: return events.desktop;
    case PresentationList::VBlank: return events.vblank;
    case PresentationList::Displayed: return events.displayed;
    case PresentationList::PresentWait: return events.presentWait;
    case PresentationList::ImageRelease: return events.imageRelease;
    case PresentationList::Batches: return events.batches;
    case PresentationList::Decisions: return events.decisions;
    case PresentationList::ReuseBlocked: return events.reuseBlocked;
    case PresentationList::PresentBlocked: return events.presentBlocked;
    case PresentationList::Depth: return events.depth;
    case PresentationList::Vi: return events.vi;
    case PresentationList::ViWake: return events.viWake;
    case PresentationList::Pacing: return events.pacing;
    }
    return events.submitted;
}

bool bit(uint64_t value, unsigned index) {
    return ((value >> index) & 1u) != 0;
}

uint64_t saturatingAdd(uint64_t a, uint64_t b) {
    return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

// Ownership member indices, in kOwnershipMemberNames order.
enum Ownership : size_t {
    CaptureEnqueued, CaptureDequeued, CaptureDequeuedSkipped, CaptureDequeuedCoalesced, SetPublished, Resolved,
    ResolvedMatched, ResolvedGenerated, ResolvedConsumed, Mismatch, MismatchDetected, MismatchPresented,
    MismatchRejected, Inventory, OwnerMatched, OwnerMissing, DiagnosticQueued, DiagnosticCompleted,
    DiagnosticContent, DiagnosticBlank, DiagnosticMissing, EarlyDecision, EarlyEnabled, EarlyCandidate,
    EarlySubmitted, EarlyMiss, CoalescedDuplicate,
};

void countOwnership(PresentationEvents& events, const Event& event, std::string_view name) {
    auto& counts = events.ownership;
    const uint64_t a0 = event.argument0;
    const uint64_t a1 = event.argument1;
    if (name == "Present.Enqueued") {
        counts[CaptureEnqueued]++;
    } else if (name == "Present.Dequeued") {
        counts[CaptureDequeued]++;
        counts[CaptureDequeuedSkipped] += bit(a1, 0);
        counts[CaptureDequeuedCoalesced] += bit(a1, 1);
    } else if (name == "Workload.InterpolationSetPublished") {
        counts[SetPublished]++;
    } else if (name == "Present.InterpolationResolved") {
        counts[Resolved]++;
        counts[ResolvedMatched] += bit(a0, 0);
        counts[ResolvedGenerated] += bit(a0, 1);
        counts[ResolvedConsumed] += bit(a0, 2);
        counts[Mismatch] += bit(a0, 3);
        counts[MismatchDetected] += bit(a0, 3);
        counts[MismatchPresented] += bit(a0, 3) && bit(a0, 2);
        counts[MismatchRejected] += bit(a0, 3) && !bit(a0, 2);
        counts[Inventory] += bit(a0, 4);
        counts[OwnerMatched] += bit(a0, 5);
        counts[OwnerMissing] += bit(a0, 4) && !bit(a0, 5);
    } else if (name == "Present.DiagnosticCaptureQueued") {
        counts[DiagnosticQueued]++;
    } else if (name == "Present.DiagnosticCaptureCompleted") {
        counts[DiagnosticCompleted]++;
    } else if (name == "Host.DiagnosticCaptureContent") {
        counts[DiagnosticContent]++;
        counts[DiagnosticBlank] += (a0 >> 32) * 100 < (a0 & 0xFFFFFFFFu);
    } else if (name == "State.FullSyncEarlyPresentDecision") {
        counts[EarlyDecision]++;
        counts[EarlyEnabled] += bit(a0, 0);
        counts[EarlyCandidate] += bit(a0, 2);
        counts[EarlySubmitted] += bit(a0, 3);
        counts[EarlyMiss] += bit(a0, 2) && bit(a0, 0) && !bit(a0, 3);
    } else if (name == "Present.CoalescedDuplicateWorkload") {
        counts[CoalescedDuplicate]++;
    } else if (name == "Present.FifoRateCalibrationObservation") {
        events.calibration.observationCount++;
        events.calibration.completionId = event.correlationId;
        events.calibration.advertisedHz = uint32_t(a0);
        events.calibration.observedHz = double(a1) / 1000.0;
    } else if (name == "Present.FifoRateCalibrated") {
        events.calibration.applied = true;
        events.calibration.completionId = event.correlationId;
        events.calibration.advertisedHz = uint32_t(a0);
        events.calibration.effectiveHz = uint32_t(a1);
    } else if (name == "Present.DisplayQueueUnderrun") {
        events.rawUnderruns = saturatingAdd(events.rawUnderruns, a0);
    }
}

void sortByTimestamp(std::vector<const Event*>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const Event* a, const Event* b) { return a->timestampNs < b->timestampNs; });
}

// Indices [min(W, m - C), m - C) of a list of m events; empty when C >= m.
std::pair<size_t, size_t> trimmedRange(size_t m, uint64_t warmup, uint64_t cooldown) {
    if (cooldown >= m) {
        return {0, 0};
    }
    const size_t end = m - size_t(cooldown);
    return {size_t(std::min<uint64_t>(warmup, end)), end};
}

std::vector<double> trimmedSeries(const std::vector<const Event*>& list, const PresentationAnalysis& analysis) {
    const auto [begin, end] = trimmedRange(list.size(), analysis.warmupSetting, analysis.cooldownSetting);
    std::vector<double> series;
    series.reserve(end - begin);
    for (size_t i = begin; i < end; i++) {
        series.push_back(double(list[i]->durationNs) / 1e6);
    }
    return series;
}

// The trimmed events (with `keep` true) longer than the threshold, longest first.
template <typename Keep>
std::vector<const Event*> slowEvents(const std::vector<const Event*>& list, const PresentationAnalysis& analysis,
                                     double thresholdMs, Keep&& keep) {
    const auto [begin, end] = trimmedRange(list.size(), analysis.warmupSetting, analysis.cooldownSetting);
    std::vector<const Event*> slow;
    for (size_t i = begin; i < end; i++) {
        if (keep(*list[i]) && double(list[i]->durationNs) / 1e6 > thresholdMs) {
            slow.push_back(list[i]);
        }
    }
    std::sort(slow.begin(), slow.end(), [](const Event* a, const Event* b) { return a->durationNs > b->durationNs; });
    return slow;
}

// The value counted most often; the smaller of a tie; 0 with none.
uint32_t mostCounted(const std::map<uint32_t, uint64_t>& counts) {
    uint32_t best = 0;
    uint64_t bestCount = 0;
    for (const auto& [value, count] : counts) {
        if (count > bestCount) { // ascending keys: a tie keeps the smaller
            best = value;
            bestCount = count;
        }
    }
    return best;
}

using RatePair = std::pair<uint32_t, uint32_t>;

RatePair ratesOf(const Event& batch) {
    return {uint32_t(batch.argument1 >> 32), uint32_t(batch.argument1)};
}

void analyseWindow(PresentationAnalysis& analysis, const std::vector<const Event*>& submitted) {
    const uint64_t n = submitted.size();
    const uint64_t w = analysis.warmupSetting;
    const uint64_t c = analysis.cooldownSetting;
    if (c >= n) {
        analysis.warmup = 0;
        analysis.end = 0;
    } else {
        analysis.end = n - c;
        analysis.warmup = std::min(w, analysis.end);
        if (w < analysis.end) {
            analysis.hasWindow = true;
            analysis.startNs = submitted[w]->timestampNs;
            analysis.endNs = submitted[analysis.end - 1]->timestampNs;
        }
    }
    analysis.cooldown = n - analysis.end;
}

void analyseRates(PresentationAnalysis& analysis, const PresentationEvents& events, double configuredBudgetMs) {
    std::map<uint32_t, uint64_t> sources, targets;
    const auto [begin, end] = trimmedRange(events.batches.size(), analysis.warmupSetting, analysis.cooldownSetting);
    for (size_t i = begin; i < end; i++) {
        const Event& batch = *events.batches[i];
        const auto [source, target] = ratesOf(batch);
        if (batch.argument0 > 1 && source != 0) {
            analysis.acceptedBatches.push_back(&batch);
            sources[source]++;
            targets[target]++;
        }
    }
    analysis.sourceHz = mostCounted(sources);
    analysis.targetHz = mostCounted(targets);
    analysis.budgetMs = analysis.targetHz != 0 ? 1000.0 / double(analysis.targetHz) : configuredBudgetMs;
    for (size_t i = begin; i < end; i++) {
        const Event& batch = *events.batches[i];
        if (batch.argument0 > 1 && ratesOf(batch) == RatePair{analysis.sourceHz, analysis.targetHz}) {
            analysis.dominantWorkloads.insert(batch.correlationId);
        }
    }
}

void analyseRegimes(PresentationAnalysis& analysis, const PresentationEvents& events) {
    std::unordered_map<uint64_t, RatePair> workloadRates;
    for (const Event* batch : events.batches) {
        if (batch->argument0 > 1) {
            workloadRates[batch->correlationId] = ratesOf(*batch);
        }
    }
    const auto regimeOf = [&workloadRates](const Event& frame) {
        const auto found = workloadRates.find(frame.argument0);
        return found != workloadRates.end() ? found->second : RatePair{0, 0};
    };
    std::map<RatePair, PresentationRegimeStatistics> regimes;
    const Event* previous = nullptr;
    for (const Event* frame : events.submitted) {
        const RatePair key = regimeOf(*frame);
        PresentationRegimeStatistics& regime = regimes[key];
        regime.sourceHz = key.first;
        regime.targetHz = key.second;
        regime.frames++;
        regime.targetSets.insert(frame->argument1);
        if (regime.firstTimestampNs == 0) {
            regime.firstTimestampNs = frame->timestampNs;
        }
        regime.lastTimestampNs = frame->timestampNs;
        if (previous != nullptr && regimeOf(*previous) == key && previous->timestampNs < frame->timestampNs) {
            regime.intervals.push_back(double(frame->timestampNs - previous->timestampNs) / 1e6);
        }
        previous = frame;
        if (analysis.dominantWorkloads.contains(frame->argument0) && frame->argument1 != 0) {
            analysis.dominantTargetSets.insert(frame->argument1);
        }
    }
    for (auto& [key, regime] : regimes) {
        analysis.regimes.push_back(std::move(regime));
    }
    std::stable_sort(analysis.regimes.begin(), analysis.regimes.end(),
                     [](const auto& a, const auto& b) { return a.firstTimestampNs < b.firstTimestampNs; });
    analysis.targetSetFilter = analysis.targetHz != 0 && !analysis.dominantTargetSets.empty();
}

// Consecutive submitted frames of the window's range [max(warmup, 1), end), optionally both in the
// dominant target sets.
std::vector<double> submissionIntervals(const PresentationAnalysis& analysis,
                                        const std::vector<const Event*>& submitted, bool filter) {
    std::vector<double> intervals;
    for (uint64_t i = std::max<uint64_t>(analysis.warmup, 1); i < analysis.end; i++) {
        const Event& p = *submitted[i - 1];
        const Event& c = *submitted[i];
        if (p.timestampNs >= c.timestampNs) {
            continue;
        }
        if (filter && (!analysis.dominantTargetSets.contains(p.argument1) ||
                       !analysis.dominantTargetSets.contains(c.argument1))) {
            continue;
        }
        intervals.push_back(double(c.timestampNs - p.timestampNs) / 1e6);
    }
    return intervals;
}

void analyseCadence(PresentationAnalysis& analysis) {
    const std::vector<double>& x = analysis.observed;
    const double b = analysis.budgetMs;
    const double tol = analysis.toleranceMs;
    CadenceFigures& cadence = analysis.cadence;
    if (x.empty()) {
        return;
    }
    double squares = 0.0;
    int previousSide = 0; // -1 early, 1 late
    for (size_t i = 0; i < x.size(); i++) {
        const double err = x[i] - b;
        const int side = err < -tol ? -1 : err > tol ? 1 : 0;
        cadence.early += side < 0;
        cadence.late += side > 0;
        cadence.microStutters += x[i] > analysis.microStutterThresholdMs;
        cadence.severeStutters += x[i] > analysis.severeStutterThresholdMs;
        if (i > 0 && side != 0 && previousSide == -side) {
            cadence.alternatingPairs++;
        }
        previousSide = side;
        squares += err * err;
        cadence.maxErrorMs = std::max(cadence.maxErrorMs, std::fabs(err));
    }
    const double n = double(x.size());
    cadence.deviations = cadence.early + cadence.late;
    cadence.rmsErrorMs = std::sqrt(squares / n);
    cadence.microStutterRatio = double(cadence.microStutters) / n;
    cadence.alternatingRatio = double(cadence.alternatingPairs) / n;
    cadence.withinTolerance = x.size() >= kSufficientSeries && cadence.severeStutters == 0 &&
                              analysis.observedFigures.p95 <= b + tol && cadence.rmsErrorMs <= tol &&
                              cadence.microStutterRatio <= 0.001 && cadence.alternatingRatio <= 0.002;
}

void analyseQueueHealth(PresentationAnalysis& analysis, const PresentationEvents& events,
                        const std::map<std::string, std::string>& metadata) {
    QueueHealth& health = analysis.health;
    health.requiredDepth = requiredPresentationDepth(metadata);
    const auto mode = metadata.find("swapchain_present_mode");
    health.fifoMode = mode != metadata.end() && mode->second == "fifo";
    if (!analysis.hasWindow) {
        return;
    }
    for (const Event* event : events.depth) {
        if (event->timestampNs < analysis.startNs || event->timestampNs > analysis.endNs) {
            continue;
        }
        const uint32_t depth = uint32_t(event->argument1);
        health.minimumDepth = health.observationCount == 0 ? depth : std::min(health.minimumDepth, depth);
        health.maximumDepth = health.observationCount == 0 ? depth : std::max(health.maximumDepth, depth);
        health.observationCount++;
        health.underflowCount += depth < health.requiredDepth;
    }
    health.continuouslySaturated = health.observationCount >= kSufficientSeries && health.fifoMode &&
                                   health.underflowCount == 0 && health.minimumDepth >= health.requiredDepth;
}

void analyseBlockedWaits(PresentationAnalysis& analysis, const PresentationEvents& events) {
    BlockedWaits& blocked = analysis.blocked;
    for (const Event* present : events.presentBlocked) {
        const uint64_t packed = present->argument1;
        const uint64_t count = (packed >> 32) & 0xFF;
        const uint64_t targetIndex = (packed >> 40) & 0xFF;
        if (count >= 1 && targetIndex >= count && !bit(packed, 48)) {
            blocked.impossiblePresent = present;
            break;
        }
    }
    const auto& r = events.reuseBlocked;
    const auto& p = events.presentBlocked;
    size_t i = 0, j = 0;
    while (i < r.size() && j < p.size()) {
        const uint64_t rt = r[i]->timestampNs;
        const uint64_t pt = p[j]->timestampNs;
        const uint64_t distance = rt > pt ? rt - pt : pt - rt;
        if (blocked.workload == nullptr || distance < blocked.closestSeparationNs) {
            blocked.closestSeparationNs = distance;
            blocked.workload = r[i];
            blocked.present = p[j];
        }
        if (pt < rt) {
            j++;
        } else if (rt < pt) {
            i++;
        } else {
            j++;
        }
    }
    blocked.simultaneousCycle = blocked.workload != nullptr && blocked.closestSeparationNs <= 150'000'000;
}

} // namespace

void PresentationEvents::observe(const Event& event) {
    const std::string_view name = eventName(event);
    const auto kind = EventKind(event.kind);
    if (kind == EventKind::Instant) {
        const auto found = instantLists().find(name);
        if (found != instantLists().end()) {
            if (found->second != PresentationList::Submitted || event.category == uint8_t(PerformanceCategory::Frame)) {
                listOf(*this, found->second).push_back(&event);
            }
        } else if (name.size() > kContextPrefix.size() - 1 && name.starts_with(kContextPrefix)) {
            context.push_back(&event);
        }
        countOwnership(*this, event, name);
    } else if (kind == EventKind::Duration && event.durationNs != 0) {
        const auto found = durationLists().find(name);
        if (found != durationLists().end()) {
            listOf(*this, found->second).push_back(&event);
        }
    }
}

SeriesFigures figuresOf(std::vector<double> values) {
    SeriesFigures figures;
    figures.count = values.size();
    if (values.empty()) {
        return figures;
    }
    std::sort(values.begin(), values.end());
    figures.p50 = ProfilerDetail::percentileOfSorted(values, 0.5);
    figures.p95 = ProfilerDetail::percentileOfSorted(values, 0.95);
    figures.p99 = ProfilerDetail::percentileOfSorted(values, 0.99);
    figures.max = ProfilerDetail::percentileOfSorted(values, 1.0);
    return figures;
}

uint32_t requiredPresentationDepth(const std::map<std::string, std::string>& metadata) {
    const auto found = metadata.find("minimum_presentation_backlog");
    if (found == metadata.end()) {
        return 1;
    }
    const char* text = found->second.c_str();
    char* after = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &after, 10);
    // A negative text wraps to a huge value: out of range like any value past 32 bits.
    if (after == text || errno == ERANGE || value > std::numeric_limits<uint32_t>::max()) {
        return 1;
    }
    return uint32_t(value);
}

PresentationAnalysis analysePresentation(PresentationEvents& events, const ProfilerSettings& settings,
                                         const std::map<std::string, std::string>& metadata) {
    for (auto* list : {&events.submitted, &events.scanout, &events.desktop, &events.vblank, &events.displayed,
                       &events.presentWait, &events.imageRelease, &events.batches, &events.decisions,
                       &events.reuseBlocked, &events.presentBlocked, &events.context}) {
        sortByTimestamp(*list);
    }
    PresentationAnalysis analysis;
    analysis.warmupSetting = settings.warmupFrames;
    analysis.cooldownSetting = settings.cooldownFrames;
    analyseWindow(analysis, events.submitted);
    analyseRates(analysis, events, settings.budgetMs);
    analyseRegimes(analysis, events);
    analysis.dominantSubmissionIntervals = submissionIntervals(analysis, events.submitted, analysis.targetSetFilter);
    analysis.context = events.context;

    // The display series.
    analysis.scanoutAll = trimmedSeries(events.scanout, analysis);
    const auto headlineKeeps = [&analysis](const Event& event) {
        return !analysis.targetSetFilter || analysis.dominantTargetSets.contains(event.argument1);
    };
    {
        const auto [begin, end] = trimmedRange(events.scanout.size(), analysis.warmupSetting, analysis.cooldownSetting);
        for (size_t i = begin; i < end; i++) {
            if (headlineKeeps(*events.scanout[i])) {
                analysis.scanoutHeadline.push_back(double(events.scanout[i]->durationNs) / 1e6);
            }
        }
        const auto [first, last] =
            trimmedRange(events.vblank.size(), analysis.warmupSetting, analysis.cooldownSetting);
        for (size_t i = first; i < last; i++) {
            analysis.analysisUnderruns = saturatingAdd(analysis.analysisUnderruns, events.vblank[i]->argument1);
        }
    }
    analysis.desktop = trimmedSeries(events.desktop, analysis);
    analysis.vblank = trimmedSeries(events.vblank, analysis);
    analysis.displayed = trimmedSeries(events.displayed, analysis);
    analysis.presentWait = trimmedSeries(events.presentWait, analysis);
    analysis.imageRelease = trimmedSeries(events.imageRelease, analysis);
    analysis.submission = submissionIntervals(analysis, events.submitted, false);

    // The observed output series: the first sufficient display series, else the submissions.
    if (analysis.scanoutHeadline.size() >= kSufficientSeries) {
        analysis.observedSource = "completed_scanout";
        analysis.observed = analysis.scanoutHeadline;
    } else if (analysis.desktop.size() >= kSufficientSeries) {
        analysis.observedSource = "desktop_output_change";
        analysis.observed = analysis.desktop;
    } else if (analysis.displayed.size() >= kSufficientSeries) {
        analysis.observedSource = "dwm_vblank_fifo_queue_model";
        analysis.observed = analysis.displayed;
    } else {
        analysis.observedSource = "presentation_submission";
        analysis.observed = analysis.dominantSubmissionIntervals;
    }
    analysis.observedFigures = figuresOf(analysis.observed);
    const double p50 = analysis.observedFigures.p50;
    analysis.effectiveHz = p50 > 0 ? 1000.0 / p50 : 0.0;
    const double target = double(analysis.targetHz);
    analysis.rateErrorPercent =
        analysis.targetHz != 0 && analysis.effectiveHz > 0 ? (target - analysis.effectiveHz) / target * 100 : 0.0;
    const double b = analysis.budgetMs;
    analysis.toleranceMs = std::max(0.05 * b, 0.5);
    analysis.microStutterThresholdMs = std::max(1.1 * p50, 1.1 * b);
    analysis.severeStutterThresholdMs = std::max(1.5 * p50, 1.5 * b);
    analysis.lateThresholdMs = 1.5 * b;
    analyseCadence(analysis);

    // Manual pacing overshoot, in the window when there is one.
    for (const Event* event : events.pacing) {
        const bool inWindow = !analysis.hasWindow || (saturatingAdd(event->timestampNs, event->durationNs) >=
                                                          analysis.startNs &&
                                                      event->timestampNs <= analysis.endNs);
        if (inWindow) {
            const double ms = double(event->argument1) / 1e6;
            analysis.pacingOvershoot.push_back(ms);
            analysis.pacingOverTolerance += ms > analysis.toleranceMs;
        }
    }
    analysis.pacingFigures = figuresOf(analysis.pacingOvershoot);
    analysis.ownership = events.ownership;
    const uint64_t queued = analysis.ownership[DiagnosticQueued];
    const uint64_t completed = analysis.ownership[DiagnosticCompleted];
    analysis.ownership[DiagnosticMissing] = completed < queued ? queued - completed : 0;

    // Slow lists and the completion source.
    const double severe = analysis.severeStutterThresholdMs;
    const auto all = [](const Event&) { return true; };
    analysis.slowScanout = slowEvents(events.scanout, analysis, severe, headlineKeeps);
    analysis.slowDesktop = slowEvents(events.desktop, analysis, severe, all);
    analysis.slowDisplayed = slowEvents(events.displayed, analysis, severe, all);
    analysis.slowPresentWait = slowEvents(events.presentWait, analysis, severe, all);
    analysis.slowImageRelease = slowEvents(events.imageRelease, analysis, severe, all);
    if (analysis.presentWait.size() >= kSufficientSeries) {
        analysis.completionSource = "VK_KHR_present_wait";
        analysis.completionSeries = analysis.presentWait;
    } else if (analysis.imageRelease.size() >= kSufficientSeries) {
        analysis.completionSource = "swapchain_image_release_observation";
        analysis.completionSeries = analysis.imageRelease;
    } else {
        analysis.completionSource = "unavailable";
        analysis.completionSeries = analysis.imageRelease;
    }
    analysis.slowCompletion = analysis.scanoutHeadline.size() >= kSufficientSeries ? analysis.slowScanout
                              : analysis.presentWait.size() >= kSufficientSeries ? analysis.slowPresentWait
                                                                                 : analysis.slowImageRelease;

    analysis.calibration = events.calibration;
    analyseQueueHealth(analysis, events, metadata);
    analysis.rawUnderruns = events.rawUnderruns;
    for (const double interval : analysis.submission) {
        analysis.submissionStutters += interval > severe;
        analysis.lateSubmissions += interval > analysis.lateThresholdMs;
    }
    analysis.reuseBlockedCount = events.reuseBlocked.size();
    analysis.presentBlockedCount = events.presentBlocked.size();
    analyseBlockedWaits(analysis, events);
    return analysis;
}

} // namespace RE64
