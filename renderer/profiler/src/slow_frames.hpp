#pragma once

// The slow frames of the analysis window (submission intervals past the micro-stutter threshold),
// each attributed to a cause, and the stutter analysis summing their excess time per cause. Computed
// once before the summary is opened.

#include "presentation_analysis.hpp"
#include "slow_frame_attribution.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace RE64 {

struct SlowFrame {
    uint64_t timestampNs = 0; // of the later submission
    uint64_t presentId = 0;
    uint64_t workloadId = 0;
    uint64_t targetSetId = 0;
    double intervalMs = 0.0;
    SlowFrameAttribution attribution;
};

struct SlowFrames {
    double thresholdMs = 0.0;
    std::vector<SlowFrame> frames; // every slow frame, longest first
    StutterCauses causes;
};

// Pairs of consecutive submissions of the window, as the dominant submission intervals take them,
// are slow when their interval is past the threshold; none unless those intervals number 30 or more.
SlowFrames analyseSlowFrames(const PresentationEvents& events, const PresentationAnalysis& presentation,
                             const AttributionSpans& spans);

// Writes the line of `key` when it is one of this analysis' keys; false otherwise.
bool appendSlowFramesKey(std::string& out, std::string_view key, const SlowFrames& slow);

} // namespace RE64
