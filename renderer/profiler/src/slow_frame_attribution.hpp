#pragma once

// Which recorded work explains one slow frame: the overlap of every span with the frame interval,
// critical-path stages preferred over background work, frame-production, cadence and burst evidence
// and identity-correlated producer backpressure allowed to override plain overlap. A bounded heuristic:
// background work is reported as correlation only. The run-wide sums per cause and per (cause, stage)
// feed the stutter analysis and the verdict.

#include "event.hpp"
#include "interval_index.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace RE64 {

bool isConcurrentBackgroundStage(const Event& event);
bool isInterpolationBurstStage(const Event& event);
bool isFrameProductionStage(const Event& event);
bool isFrameProductionCadenceObservation(const Event& event);
bool isCriticalPathStage(const Event& event);

// The producer backpressure spans by the id they carry, as positions in the pass's span list in span
// order: workload backpressure by workload id, present backpressure by present id (id 0: none).
struct ProducerBackpressureMaps {
    std::unordered_map<uint64_t, std::vector<uint64_t>> workload, present;

    // `event` is the span at `position` in the span list.
    void observe(const Event& event, uint64_t position);
};

// What the attribution reads: the pass's spans, their interval index and the producer maps.
struct AttributionSpans {
    const std::vector<const Event*>& spans;
    const ProfilerDetail::IntervalIndex& index;
    const ProducerBackpressureMaps& producers;
};

// The run's values the attribution weighs a frame against.
struct AttributionRun {
    double budgetMs = 0.0;
    uint32_t sourceHz = 0; // 0: no batch named a rate
    double viDeadlineMs = 25.0;
    double observedP50Ms = 0.0;
};

struct SlowFrameAttribution {
    std::string_view diagnosis;     // one of the cause names (static text)
    const Event* stage = nullptr;   // the span held responsible; none for a stall without evidence
    double stageMs = 0.0;           // its whole duration
    double overlapMs = 0.0;         // the overlap that chose it; 0 when identity chose it
    double evidenceMs = 0.0;
    std::string_view basis = "none"; // "workload_or_present_id", "temporal_overlap" or "none"
    double pacingOverlapMs = 0.0;
    const Event* background = nullptr;
    double backgroundOverlapMs = 0.0;
    std::string_view confidence;
};

// Excess frame time per cause, and evidence per (cause, stage); ordered byte-wise, cause first.
struct StutterCauses {
    std::map<std::string, double, std::less<>> excessMs;
    std::map<std::pair<std::string, std::string>, double> evidenceMs;
};

class SlowFrameAttributor {
public:
    SlowFrameAttributor(const AttributionSpans& spans, const AttributionRun& run) : spans_(spans), run_(run) {}

    // The frame between the submissions `earlier` and `later`, `intervalMs` long; adds its excess and
    // evidence to `causes`.
    SlowFrameAttribution attribute(const Event& earlier, const Event& later, double intervalMs);

    StutterCauses causes;

private:
    const Event* identityCandidate(const Event& later) const;

    AttributionSpans spans_;
    AttributionRun run_;
    std::vector<uint64_t> found_; // reused between frames
};

} // namespace RE64
