#pragma once

#include <vector>

namespace dwg::bench {

struct LatencySummary {
    double median;
    double p99;
};

// Median and 99th percentile of per-operation samples (sorted in place; at least one sample).
LatencySummary summarise_latencies(std::vector<double>& samples);

} // namespace dwg::bench
