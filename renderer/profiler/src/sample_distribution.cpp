#include "sample_distribution.hpp"

#include <algorithm>
#include <cmath>

namespace RE64::ProfilerDetail {

double percentileOfSorted(const std::vector<double>& sorted, double p) {
    const double rank = double(sorted.size() - 1) * p;
    const double low = std::floor(rank);
    const size_t lo = size_t(low);
    const size_t hi = size_t(std::ceil(rank));
    const double f = rank - low;
    return (1.0 - f) * sorted[lo] + f * sorted[hi];
}

void SampleDistribution::add(double value) {
    if (std::isfinite(value)) {
        samples_.push_back(value);
    }
}

double SampleDistribution::percentile(double p) const {
    if (samples_.empty()) {
        return 0.0;
    }
    if (sorted_.size() != samples_.size()) {
        sorted_ = samples_;
        std::sort(sorted_.begin(), sorted_.end());
    }
    return percentileOfSorted(sorted_, p);
}

double percentile(std::vector<double> samples, double p) {
    if (samples.empty()) {
        return 0.0;
    }
    std::sort(samples.begin(), samples.end());
    return percentileOfSorted(samples, p);
}

double percentile95(std::vector<double> samples) {
    return percentile(std::move(samples), 0.95);
}

double maximum(std::vector<double> samples) {
    return percentile(std::move(samples), 1.0);
}

} // namespace RE64::ProfilerDetail
