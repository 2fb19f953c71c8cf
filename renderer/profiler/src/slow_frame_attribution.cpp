#include "slow_frame_attribution.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace RE64 {

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kWakeMissName = "FrameProduction.RuntimeVIWakeDeadlineMiss";
constexpr std::string_view kViIntervalName = "FrameProduction.RuntimeVIInterval";
constexpr std::string_view kGuestTaskName = "FrameProduction.GuestGraphicsTaskInterval";
constexpr std::string_view kGuestWaitName = "FrameProduction.GuestGraphicsWaitAfterCompletion";
constexpr std::string_view kFrameProductionPrefix = "FrameProduction.";

constexpr std::array kCadenceObservationNames = {
    kViIntervalName,
    "FrameProduction.PresentQueueStarvation"sv,
    "FrameProduction.WorkloadQueueStarvation"sv,
    kWakeMissName,
    kGuestTaskName,
    kGuestWaitName,
};

// Containers of the frame: their time is the frame itself, not a cause of it.
constexpr std::array kOffCriticalPathNames = {
    "Application.Setup"sv,
    "Application.ProcessDisplayLists"sv,
    "Renderer.Frame"sv,
    "State.FullSync"sv,
    "State.FullSyncWorkloadAdvance"sv,
    "State.UpdateScreenAndSubmit"sv,
    "Present.OutputFrame"sv,
    "Present.Batch"sv,
    "GPU.Frame"sv,
    "GPU.Framebuffers"sv,
    "Workload.Process"sv,
    "Workload.InterpolationBatch"sv,
    "FrameProduction.GraphicsTaskDispatchDelay"sv,
    "FrameProduction.GuestGraphicsSchedulerDelay"sv,
    "Present.ActualScanoutInterval"sv,
    "Present.DisplayVBlankInterval"sv,
    "Present.DesktopOutputChangeInterval"sv,
    "Present.EstimatedDisplayedFrameInterval"sv,
    "Present.PresentWaitCompletionInterval"sv,
    "Present.SwapChainImageReleaseObservationInterval"sv,
};

template <size_t N>
bool nameIsOneOf(std::string_view name, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

PerformanceCategory spanCategory(const Event& event) { return PerformanceCategory(event.category); }

double spanMs(uint64_t ns) { return double(ns) / 1e6; }

// The span's end for the overlap: the true sum when it fits, else past any frame's end, which the
// overlap then clips exactly as the true sum would be.
uint64_t overlapSpanEnd(const Event& span) {
    const uint64_t room = std::numeric_limits<uint64_t>::max() - span.timestampNs;
    return span.durationNs > room ? std::numeric_limits<uint64_t>::max() : span.timestampNs + span.durationNs;
}

// The classifiers over a name read once: a frame's scan asks several of them about each span.
bool backgroundStage(const Event& event, std::string_view name) {
    const PerformanceCategory category = spanCategory(event);
    return category == PerformanceCategory::Compile || category == PerformanceCategory::Io ||
           name == "Present.PresentationSlotGPUCompletion" ||
           (category == PerformanceCategory::Upload && name != "Renderer.UploadWait");
}

bool burstStage(const Event& event, std::string_view name) {
    if (EventKind(event.kind) != EventKind::Duration || name != "Workload.InterpolationBatch") {
        return false;
    }
    const uint64_t source = event.argument1 >> 32;
    const uint64_t target = event.argument1 & 0xFFFF'FFFFu;
    if (source == 0 || target == 0) {
        return false;
    }
    const uint32_t expected = uint32_t((target + source - 1) / source);
    return expected != 0 && expected < event.argument0;
}

bool frameProductionStage(std::string_view name) {
    return name.size() > 15 && name.starts_with(kFrameProductionPrefix);
}

bool cadenceObservation(std::string_view name) { return nameIsOneOf(name, kCadenceObservationNames); }

bool criticalPathStage(const Event& event, std::string_view name) {
    if (EventKind(event.kind) != EventKind::Duration || event.durationNs == 0) {
        return false;
    }
    switch (spanCategory(event)) {
    case PerformanceCategory::Cpu:
    case PerformanceCategory::Gpu:
    case PerformanceCategory::Wait:
    case PerformanceCategory::Pacing:
    case PerformanceCategory::Upload: break;
    default: return false;
    }
    return !nameIsOneOf(name, kOffCriticalPathNames) && !backgroundStage(event, name) && !cadenceObservation(name) &&
           !name.starts_with("RenderWorker.");
}

// One competitor of the scan: a span and the value it won with.
struct OverlapBest {
    const Event* span = nullptr;
    double value = 0.0;

    explicit operator bool() const { return span != nullptr; }
    void offer(const Event& candidate, double candidateValue) {
        if (span == nullptr || candidateValue > value) {
            span = &candidate;
            value = candidateValue;
        }
    }
};

struct FrameBests {
    OverlapBest background, burst, cadence, viInterval, wakeMiss, frameProduction;
    OverlapBest cpu, gpu, wait, pacing, upload;
};

// The full-duration threshold a counted cadence observation must reach; negative for the names that
// never count.
double cadenceThresholdMs(std::string_view name, const AttributionRun& run) {
    if (name == kViIntervalName) {
        return run.viDeadlineMs;
    }
    if (name == kWakeMissName) {
        return 1.0;
    }
    if (name == kGuestTaskName) {
        return run.sourceHz != 0 ? 1500.0 / double(run.sourceHz) : 50.0;
    }
    if (name == kGuestWaitName) {
        return 50.0;
    }
    return -1.0;
}

void classifyOverlap(FrameBests& bests, const Event& span, double overlap, const AttributionRun& run) {
    const std::string_view name = eventName(span);
    if (backgroundStage(span, name)) {
        bests.background.offer(span, overlap);
        return;
    }
    if (burstStage(span, name)) {
        bests.burst.offer(span, overlap);
        return;
    }
    if (cadenceObservation(name)) {
        const double threshold = cadenceThresholdMs(name, run);
        if (threshold < 0.0 || spanMs(span.durationNs) < threshold) {
            return;
        }
        bests.cadence.offer(span, overlap);
        if (name == kWakeMissName) {
            bests.wakeMiss.offer(span, overlap);
        } else if (name == kViIntervalName) {
            bests.viInterval.offer(span, overlap);
        }
        return;
    }
    if (!criticalPathStage(span, name)) {
        return;
    }
    if (frameProductionStage(name)) {
        bests.frameProduction.offer(span, overlap);
        return;
    }
    switch (spanCategory(span)) {
    case PerformanceCategory::Cpu: bests.cpu.offer(span, overlap); break;
    case PerformanceCategory::Gpu: bests.gpu.offer(span, overlap); break;
    case PerformanceCategory::Wait: bests.wait.offer(span, overlap); break;
    case PerformanceCategory::Pacing: bests.pacing.offer(span, overlap); break;
    case PerformanceCategory::Upload: bests.upload.offer(span, overlap); break;
    default: break;
    }
}

// The critical-path leader; its value is V.
OverlapBest criticalPathLeader(const FrameBests& b) {
    OverlapBest leader;
    if (b.cpu && b.cpu.value > 0.0) {
        leader = b.cpu;
    }
    for (const OverlapBest* next : {&b.upload, &b.wait}) {
        if (*next && next->value > leader.value) {
            leader = *next;
        }
    }
    if (b.pacing && b.pacing.value > leader.value) {
        leader = b.gpu && b.gpu.value > b.pacing.value ? b.gpu : b.pacing;
    } else if (b.gpu) {
        // A wait the GPU nearly covers is the wait for that GPU work.
        if (!leader || b.gpu.value > leader.value ||
            (spanCategory(*leader.span) == PerformanceCategory::Wait && b.gpu.value >= 0.75 * leader.value)) {
            leader = b.gpu;
        }
    }
    if (b.frameProduction && 0.5 * b.frameProduction.value > leader.value) {
        leader = b.frameProduction;
    }
    return leader;
}

// A waiting or producing stage that a large burst overlaps is the burst's consequence.
OverlapBest burstChecked(const OverlapBest& chosen, const OverlapBest& burst) {
    const Event& span = *chosen.span;
    const std::string_view name = eventName(span);
    if (name == "Present.WorkloadReadyWait" || frameProductionStage(name)) {
        return burst;
    }
    return chosen;
}

std::string_view causeOf(const Event& stage) {
    const std::string_view name = eventName(stage);
    if (name == kWakeMissName) {
        return "RUNTIME_VI_TIMER_DEADLINE_MISS";
    }
    if (name == kViIntervalName) {
        return "RUNTIME_VI_SCHEDULER_STALL";
    }
    if (burstStage(stage, name)) {
        return "INTERPOLATION_BURST_BACKPRESSURE";
    }
    if (frameProductionStage(name)) {
        return name.find("Backpressure") != std::string_view::npos ? "FRAME_PRODUCTION_BACKPRESSURE"
                                                                    : "FRAME_PRODUCTION_STARVATION";
    }
    switch (spanCategory(stage)) {
    case PerformanceCategory::Cpu: return "CPU_BOUND";
    case PerformanceCategory::Gpu: return "GPU_BOUND";
    case PerformanceCategory::Wait: return "SYNCHRONIZATION_OR_QUEUE_WAIT";
    case PerformanceCategory::Pacing: return "DISPLAY_PACING_OR_BACKPRESSURE";
    case PerformanceCategory::Upload: return "RESOURCE_UPLOAD_BLOCKING_RENDERER";
    default: return "EXTERNAL_OR_UNINSTRUMENTED_STALL";
    }
}

} // namespace

bool isConcurrentBackgroundStage(const Event& event) { return backgroundStage(event, eventName(event)); }

bool isInterpolationBurstStage(const Event& event) { return burstStage(event, eventName(event)); }

bool isFrameProductionStage(const Event& event) { return frameProductionStage(eventName(event)); }

bool isFrameProductionCadenceObservation(const Event& event) { return cadenceObservation(eventName(event)); }

bool isCriticalPathStage(const Event& event) { return criticalPathStage(event, eventName(event)); }

void ProducerBackpressureMaps::observe(const Event& event, uint64_t position) {
    if (event.correlationId == 0) {
        return;
    }
    const std::string_view name = eventName(event);
    if (name == "FrameProduction.WorkloadProducerBackpressure") {
        workload[event.correlationId].push_back(position);
    } else if (name == "FrameProduction.PresentProducerBackpressure") {
        present[event.correlationId].push_back(position);
    }
}

const Event* SlowFrameAttributor::identityCandidate(const Event& later) const {
    const Event* best = nullptr;
    uint64_t bestPosition = 0;
    uint64_t bestNs = 0;
    const auto visit = [&](const std::unordered_map<uint64_t, std::vector<uint64_t>>& map, uint64_t id) {
        const auto found = map.find(id);
        if (found == map.end()) {
            return;
        }
        // In ascending position the first of equal durations wins.
        for (const uint64_t position : found->second) {
            const Event& span = *spans_.spans[position];
            if (span.durationNs > bestNs || (best != nullptr && span.durationNs == bestNs && position < bestPosition)) {
                best = &span;
                bestPosition = position;
                bestNs = span.durationNs;
            }
        }
    };
    visit(spans_.producers.workload, later.argument0);
    visit(spans_.producers.present, later.correlationId);
    return best;
}

SlowFrameAttribution SlowFrameAttributor::attribute(const Event& earlier, const Event& later, double intervalMs) {
    const uint64_t from = earlier.timestampNs;
    const uint64_t to = later.timestampNs;
    FrameBests bests;
    spans_.index.overlapping(from, to, found_);
    for (const uint64_t position : found_) {
        const Event& span = *spans_.spans[position];
        const uint64_t end = overlapSpanEnd(span);
        if (span.timestampNs >= to || end <= from) {
            continue;
        }
        const double overlap = spanMs(std::min(end, to) - std::max(span.timestampNs, from));
        if (overlap <= 0.0) {
            continue;
        }
        classifyOverlap(bests, span, overlap, run_);
    }

    const OverlapBest leader = criticalPathLeader(bests);
    OverlapBest chosen = leader;
    const OverlapBest& cadence = bests.wakeMiss ? bests.wakeMiss : bests.viInterval ? bests.viInterval : bests.cadence;
    const bool burstLarge = bests.burst && bests.burst.value >= 0.25 * intervalMs;
    if (cadence && cadence.value >= std::max(0.2 * intervalMs, 2.0)) {
        chosen = burstLarge ? burstChecked(cadence, bests.burst) : cadence;
    } else if (burstLarge) {
        chosen = leader ? burstChecked(leader, bests.burst) : bests.burst;
    }

    SlowFrameAttribution result;
    const Event* stage = chosen.span;
    double evidence = chosen.value;
    double overlap = chosen.value;
    result.basis = "temporal_overlap";
    const Event* identity = identityCandidate(later);
    if (identity != nullptr &&
        spanMs(identity->durationNs) >= std::max(0.75 * chosen.value, 0.5 * run_.budgetMs)) {
        stage = identity;
        evidence = spanMs(identity->durationNs);
        overlap = 0.0;
        result.basis = "workload_or_present_id";
    }
    if (stage == nullptr || evidence < std::max(0.1 * intervalMs, 2.0)) {
        result.diagnosis = "EXTERNAL_OR_UNINSTRUMENTED_STALL";
        result.confidence = "medium";
        result.basis = "none";
    } else {
        result.diagnosis = causeOf(*stage);
        result.stage = stage;
        result.stageMs = spanMs(stage->durationNs);
        result.overlapMs = overlap;
        result.evidenceMs = evidence;
        const double share = intervalMs > 0.0 ? evidence / intervalMs : 0.0;
        result.confidence = share >= 0.5 ? "high" : share >= 0.25 ? "medium" : "low";
    }
    result.pacingOverlapMs = bests.pacing.value;
    result.background = bests.background.span;
    result.backgroundOverlapMs = bests.background.value;

    const double excess = intervalMs - std::min(run_.observedP50Ms, intervalMs);
    causes.excessMs[std::string(result.diagnosis)] += std::max(excess, 0.0);
    const std::string_view stageName = result.stage != nullptr ? eventName(*result.stage) : std::string_view();
    causes.evidenceMs[{std::string(result.diagnosis), std::string(stageName)}] += result.evidenceMs;
    return result;
}

} // namespace RE64
