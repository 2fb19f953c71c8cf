#include "bench_support/latency.hpp"

#include <algorithm>

namespace dwg::bench {

LatencySummary summarise_latencies(std::vector<double>& samples) {
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples[samples.size() * 99 / 100]};
}

} // namespace dwg::bench
