#pragma once

// The console's video-interrupt pacing and the details of the slowest presentations: the runtime VI
// intervals and wake-up misses, the slow completion observations and the slow scanouts with the
// interpolation batch and GPU work of their workload. Computed once before the summary is opened.

#include "event.hpp"
#include "presentation_analysis.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace RE64 {

// The positions, in the pass's span list, of each workload's interpolation batches (by correlation id)
// and GPU frames (by argument0), filled in the same walk as the span interval index.
struct WorkloadEventIndex {
    std::unordered_map<uint64_t, std::vector<uint64_t>> spans;

    // `event` is the span at `position` in the span list.
    void observe(const Event& event, uint64_t position);
};

struct ScanoutDetails {
    double batchMs = 0.0;
    double sourceDeadlineMs = 0.0;
    bool batchDeadlineMiss = false;
    double gpuWorkloadMs = 0.0;
};

struct ViPacing {
    std::vector<double> intervals, wakeMisses; // ms
    uint64_t skippedRetraces = 0;
    uint64_t deadlineMisses = 0;
    // End times of the intervals over the deadline and of the wake misses that skipped retraces:
    // ascending and distinct, the frame-production deadline misses of the VI.
    std::vector<uint64_t> missEndsNs;
    std::vector<const Event*> slowCompletion, slowScanout; // the written ones, at most 20
    std::vector<ScanoutDetails> scanoutDetails;            // one per slowScanout
};

inline constexpr double kRuntimeViDeadlineMs = 25.0;
inline constexpr size_t kSlowListLimit = 20;

ViPacing analyseViPacing(const PresentationEvents& events, const PresentationAnalysis& presentation,
                         const std::vector<const Event*>& spans, const WorkloadEventIndex& workloads);

// The batch and GPU work behind one slow scanout.
ScanoutDetails scanoutDetails(const Event& scanout, const std::vector<const Event*>& spans,
                              const WorkloadEventIndex& workloads);

// Writes the line of `key` when it is one of this analysis' keys; false otherwise.
bool appendViPacingKey(std::string& out, std::string_view key, const ViPacing& pacing);

} // namespace RE64
