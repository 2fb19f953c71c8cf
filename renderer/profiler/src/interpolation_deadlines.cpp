#include "interpolation_deadlines.hpp"

#include "summary_text.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace RE64 {

namespace {

using ProfilerDetail::CompactMembers;

// The waits of a workload on presentation: time the batch spent blocked, not working.
constexpr std::array<std::string_view, 7> kSynchronizationSpans = {
    "Workload.PresentationQueueHandoff",   "Workload.PresentationEventQueueWait",
    "Workload.FirstPresentationQueueWait", "Workload.PresentationSetCommitWait",
    "Workload.PresentationTargetClaimWait", "Workload.InterpolationReuseWait",
    "Renderer.PresentationQueueWait",
};

// Written slow transactions, at most.
constexpr size_t kWrittenTransactions = 20;

double shareOf(uint64_t part, uint64_t whole) { return whole == 0 ? 0.0 : double(part) / double(whole); }

uint64_t batchEndNs(const Event& batch) {
    return batch.durationNs > std::numeric_limits<uint64_t>::max() - batch.timestampNs
               ? std::numeric_limits<uint64_t>::max()
               : batch.timestampNs + batch.durationNs;
}

void appendDeadlines(std::string& out, const InterpolationDeadlines& d) {
    const SeriesFigures utilization = figuresOf(d.utilization);
    CompactMembers members(out, ", ");
    members.integer("count", d.accepted);
    members.integer("miss_count", d.activeMisses);
    members.number("miss_ratio", d.missRatio());
    members.flag("active_work_excludes_presentation_synchronization", true);
    members.integer("source_hz", d.sourceHz);
    members.number("deadline_ms", d.deadlineMs());
    members.number("utilization_p50", utilization.p50);
    members.number("utilization_p95", utilization.p95);
    members.number("utilization_p99", utilization.p99);
    members.number("utilization_max", utilization.max);
    members.integer("wall_miss_count", d.wallMisses);
    members.number("wall_miss_ratio", d.wallMissRatio());
    members.number("wall_utilization_p95", figuresOf(d.wallUtilization).p95);
    members.number("excluded_synchronization_p95_ms", figuresOf(d.synchronizationMs).p95);
    members.close();
}

void appendTransactions(std::string& out, const InterpolationDeadlines& d) {
    const SeriesFigures gpu = figuresOf(d.gpuMs);
    CompactMembers members(out);
    members.flag("available", d.transactionsAvailable());
    members.integer("sample_interval", d.sampleInterval);
    members.integer("observed_transactions", d.observedTransactions);
    members.integer("complete_transactions", d.completeTransactions);
    members.number("complete_ratio", d.completeRatio());
    members.number("p50_ms", gpu.p50);
    members.number("p95_ms", gpu.p95);
    members.number("p99_ms", gpu.p99);
    members.number("max_ms", gpu.max);
    members.number("utilization_p95", figuresOf(d.gpuUtilization).p95);
    members.integer("deadline_miss_count", d.gpuMisses);
    members.number("deadline_miss_ratio", d.gpuMissRatio());
    members.close();
}

void appendBatchSizes(std::string& out, const InterpolationDeadlines& d) {
    out += '[';
    bool first = true;
    for (const auto& [frames, size] : d.batchSizes) {
        if (!first) {
            out += ',';
        }
        first = false;
        const SeriesFigures wall = figuresOf(size.wallMs);
        const SeriesFigures active = figuresOf(size.activeMs);
        const SeriesFigures gpu = figuresOf(size.gpuMs);
        CompactMembers members(out);
        members.integer("frames", frames);
        members.integer("count", wall.count);
        members.number("wall_p50_ms", wall.p50);
        members.number("wall_p95_ms", wall.p95);
        members.number("active_p50_ms", active.p50);
        members.number("active_p95_ms", active.p95);
        members.integer("active_deadline_miss_count", size.activeMisses);
        members.integer("gpu_observed_transactions", size.observedTransactions);
        members.integer("gpu_complete_transactions", size.completeTransactions);
        members.number("gpu_p95_ms", gpu.p95);
        members.number("gpu_p99_ms", gpu.p99);
        members.number("gpu_max_ms", gpu.max);
        members.integer("gpu_deadline_miss_count", size.gpuMisses);
        members.close();
    }
    out += ']';
}

void appendSlowTransactions(std::string& out, const InterpolationDeadlines& d) {
    out += '[';
    const size_t written = std::min(d.missedTransactions.size(), kWrittenTransactions);
    for (size_t i = 0; i < written; i++) {
        const GPUInterpolationTransaction& t = d.missedTransactions[i];
        if (i > 0) {
            out += ',';
        }
        CompactMembers members(out);
        members.integer("workload_id", t.workloadId);
        members.integer("frames", t.frames);
        members.number("gpu_ms", t.gpuMs);
        members.number("deadline_ms", t.deadlineMs);
        members.close();
    }
    out += ']';
}

// One accepted batch: its CPU deadline, then its GPU transaction when its workload has GPU frames.
void measureBatch(InterpolationDeadlines& d, const Event& batch, const InterpolationWorkloads& workloads) {
    const double deadline = 1000.0 / double(uint32_t(batch.argument1 >> 32));
    const double wall = double(batch.durationNs) / 1e6;
    const auto waited = workloads.synchronizationMs.find(batch.correlationId);
    const double synchronization = waited != workloads.synchronizationMs.end() ? waited->second : 0.0;
    const double active = wall - synchronization > 0.0 ? wall - synchronization : 0.0;
    const auto frames = uint32_t(batch.argument0);

    d.accepted++;
    d.synchronizationMs.push_back(synchronization);
    d.utilization.push_back(active / deadline);
    d.wallUtilization.push_back(wall / deadline);
    InterpolationBatchSize& size = d.batchSizes[frames];
    size.wallMs.push_back(wall);
    size.activeMs.push_back(active);
    if (active > deadline) {
        d.activeMisses++;
        size.activeMisses++;
    }
    d.wallMisses += wall > deadline;

    const auto gpu = workloads.gpu.find(batch.correlationId);
    if (gpu == workloads.gpu.end()) {
        return;
    }
    d.observedTransactions++;
    size.observedTransactions++;
    // Sampled GPU timing may have caught only some of the batch's frames: such a batch has no GPU time.
    if (gpu->second.spans != batch.argument0) {
        return;
    }
    const double gpuMs = gpu->second.milliseconds;
    const double utilization = gpuMs / deadline;
    d.completeTransactions++;
    size.completeTransactions++;
    d.gpuMs.push_back(gpuMs);
    size.gpuMs.push_back(gpuMs);
    d.gpuUtilization.push_back(utilization);
    if (utilization > 1.0) {
        d.gpuMisses++;
        size.gpuMisses++;
        d.gpuMissEndsNs.push_back(batchEndNs(batch));
        d.missedTransactions.push_back({batch.correlationId, frames, gpuMs, deadline});
    }
}

} // namespace

void InterpolationWorkloads::observe(const Event& event) {
    if (EventKind(event.kind) != EventKind::Duration || event.durationNs == 0) {
        return;
    }
    const std::string_view name = eventName(event);
    const double ms = double(event.durationNs) / 1e6;
    if (name == "GPU.Frame") {
        if (event.argument0 != 0) {
            GPUWorkloadAccumulator& accumulator = gpu[event.argument0];
            accumulator.milliseconds += ms;
            accumulator.spans++;
        }
    } else if (std::find(kSynchronizationSpans.begin(), kSynchronizationSpans.end(), name) !=
               kSynchronizationSpans.end()) {
        synchronizationMs[event.correlationId] += ms;
    }
}

double InterpolationDeadlines::missRatio() const { return shareOf(activeMisses, accepted); }
double InterpolationDeadlines::wallMissRatio() const { return shareOf(wallMisses, accepted); }
double InterpolationDeadlines::completeRatio() const { return shareOf(completeTransactions, observedTransactions); }
double InterpolationDeadlines::gpuMissRatio() const { return shareOf(gpuMisses, completeTransactions); }

InterpolationDeadlines analyseInterpolationDeadlines(const PresentationAnalysis& presentation,
                                                     const InterpolationWorkloads& workloads,
                                                     uint64_t gpuFrameSampleInterval) {
    InterpolationDeadlines d;
    d.sourceHz = presentation.sourceHz;
    d.sampleInterval = gpuFrameSampleInterval;
    for (const Event* batch : presentation.acceptedBatches) {
        measureBatch(d, *batch, workloads);
    }
    std::sort(d.missedTransactions.begin(), d.missedTransactions.end(),
              [](const auto& a, const auto& b) { return a.gpuMs > b.gpuMs; });
    return d;
}

bool appendInterpolationDeadlineKey(std::string& out, std::string_view key, const InterpolationDeadlines& deadlines) {
    void (*append)(std::string&, const InterpolationDeadlines&) = nullptr;
    if (key == "interpolation_deadlines") {
        append = appendDeadlines;
    } else if (key == "gpu_interpolation_transactions") {
        append = appendTransactions;
    } else if (key == "interpolation_batch_sizes") {
        append = appendBatchSizes;
    } else if (key == "slow_gpu_interpolation_transactions") {
        append = appendSlowTransactions;
    } else {
        return false;
    }
    ProfilerDetail::openSummaryKey(out, key);
    append(out, deadlines);
    out += ",\n";
    return true;
}

} // namespace RE64
