#pragma once

// The one quantile rule of the summary: rank (n - 1) x p, linear interpolation between the two
// closest ranks, 0 for no samples. A distribution keeps its sorted copy so that several quantiles of
// one stage sort once.

#include <cstddef>
#include <vector>

namespace RE64::ProfilerDetail {

class SampleDistribution {
public:
    // Values that are not finite never enter: a quantile of them would print nothing readable.
    void add(double value);

    double percentile(double p) const;
    double p95() const { return percentile(0.95); }
    double maximum() const { return percentile(1.0); }

    const std::vector<double>& samples() const { return samples_; }
    size_t size() const { return samples_.size(); }
    bool empty() const { return samples_.empty(); }

private:
    std::vector<double> samples_;
    mutable std::vector<double> sorted_; // refreshed when its length differs: samples are only appended
};

// The rule over an ascending vector with at least one value.
double percentileOfSorted(const std::vector<double>& sorted, double p);

// The rule over a sorted copy of `samples`.
double percentile(std::vector<double> samples, double p);
double percentile95(std::vector<double> samples);
double maximum(std::vector<double> samples);

} // namespace RE64::ProfilerDetail
