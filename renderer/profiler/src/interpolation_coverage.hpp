#pragma once

// How much of each scene the frame interpolator could map (view projections, transforms, dynamic
// vertices) and why it decided to interpolate or not: sums taken in the summary's one pass.

#include "event.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace RE64 {

struct InterpolationCoverage {
    uint64_t samples = 0, viewProjectionsMapped = 0, viewProjectionsTotal = 0, transformsMapped = 0,
             transformsTotal = 0;
    uint64_t vertexSamples = 0, changedTransforms = 0, interpolatedTransforms = 0, skippedTransforms = 0,
             mismatchTransforms = 0;
    uint64_t changedVertices = 0, interpolatedVertices = 0, skippedVertices = 0;
    uint64_t decisions = 0;
    std::array<uint64_t, 7> decisionFlags{}; // bits 0..6 of argument0

    void observe(const Event& event);

    bool viewProjectionGap() const;
    bool dynamicVertexGap() const;
};

// Writes the line of `key` when it is one of this analysis' keys; false otherwise.
bool appendInterpolationCoverageKey(std::string& out, std::string_view key, const InterpolationCoverage& coverage);

} // namespace RE64
