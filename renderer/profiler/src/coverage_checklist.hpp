#pragma once

// The summary's checklist of the kinds of evidence the run held and how the recorder was set up, so
// that a missing observation can be told from a healthy one. It reads what the analyses found and
// computes nothing of its own.

#include "event_name_census.hpp"
#include "interpolation_deadlines.hpp"
#include "presentation_analysis.hpp"
#include "profiler_settings.hpp"
#include "stage_statistics.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace RE64 {

// What the host and thread analyses found available; all false while the summary has none.
struct HostCoverage {
    bool threadExecution = false;
    bool hostCpu = false;
    bool hostGpu = false;
};

// The duration sampler's counters at the end of the run.
struct RoutineSampling {
    uint64_t eligible = 0, selected = 0, capacityFallback = 0;
};

struct CoverageInputs {
    const std::vector<Statistics>& stages; // every entry, not only the ranked ones written
    const EventNameCensus& census;
    const PresentationAnalysis& presentation;
    const InterpolationDeadlines& interpolation;
    HostCoverage host;
    const ProfilerSettings& settings;
    RoutineSampling sampling;
};

// The "coverage" key: its line, one line per member, and the closing line.
void appendCoverageChecklist(std::string& out, const CoverageInputs& inputs);

} // namespace RE64
