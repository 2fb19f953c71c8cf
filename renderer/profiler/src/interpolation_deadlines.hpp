#pragma once

// Whether the interpolator kept up: each accepted batch's CPU work (its wall time less the time it
// waited on presentation) against one source-frame period, the GPU time of whole batches against the
// same deadline, and both by frames per batch. The batches and the dominant source rate are the
// presentation analysis' own, so the rates are counted once.

#include "event.hpp"
#include "presentation_analysis.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace RE64 {

struct GPUWorkloadAccumulator {
    double milliseconds = 0.0;
    uint64_t spans = 0;
};

// What the summary's pass gathers per workload: its GPU frames and its presentation waits.
struct InterpolationWorkloads {
    std::unordered_map<uint64_t, GPUWorkloadAccumulator> gpu;
    std::unordered_map<uint64_t, double> synchronizationMs;

    void observe(const Event& event);
};

struct InterpolationBatchSize {
    std::vector<double> wallMs, activeMs, gpuMs;
    uint64_t activeMisses = 0, gpuMisses = 0, observedTransactions = 0, completeTransactions = 0;
};

struct GPUInterpolationTransaction {
    uint64_t workloadId = 0;
    uint32_t frames = 0;
    double gpuMs = 0.0;
    double deadlineMs = 0.0;
};

struct InterpolationDeadlines {
    uint32_t sourceHz = 0;
    uint64_t sampleInterval = 1;
    uint64_t accepted = 0, activeMisses = 0, wallMisses = 0;
    uint64_t observedTransactions = 0, completeTransactions = 0, gpuMisses = 0;
    std::vector<double> utilization, wallUtilization, synchronizationMs, gpuMs, gpuUtilization;
    std::map<uint32_t, InterpolationBatchSize> batchSizes;
    // Every transaction that missed its deadline, largest GPU time first.
    std::vector<GPUInterpolationTransaction> missedTransactions;
    // The end of each batch whose GPU transaction missed, in batch order.
    std::vector<uint64_t> gpuMissEndsNs;

    // At least one whole batch's GPU time was measured.
    bool transactionsAvailable() const { return completeTransactions > 0; }
    double deadlineMs() const { return sourceHz != 0 ? 1000.0 / double(sourceHz) : 0.0; }
    double missRatio() const;
    double wallMissRatio() const;
    double completeRatio() const;
    double gpuMissRatio() const;
};

InterpolationDeadlines analyseInterpolationDeadlines(const PresentationAnalysis& presentation,
                                                     const InterpolationWorkloads& workloads,
                                                     uint64_t gpuFrameSampleInterval);

// Writes the line of `key` when it is one of this analysis' keys; false otherwise.
bool appendInterpolationDeadlineKey(std::string& out, std::string_view key, const InterpolationDeadlines& deadlines);

} // namespace RE64
