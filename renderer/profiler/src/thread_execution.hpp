#pragma once

// Wall time against on-CPU time of the renderer's scopes that measured their thread's CPU clock: the
// off-CPU remainder shows waits and descheduling that the scope itself does not name.

#include "event.hpp"
#include "sample_distribution.hpp"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace RE64 {

// One scope name's samples, in milliseconds.
struct ThreadExecutionStatistics {
    std::string name;
    ProfilerDetail::SampleDistribution wall, cpu, offCpu;
};

struct ThreadExecution {
    std::map<std::string, ThreadExecutionStatistics, std::less<>> stages;

    // Takes retained spans (non-zero duration) with a measured thread CPU time; ignores the rest.
    void observe(const Event& event);

    // Every stage, by off-CPU p95 largest first (equal p95s keep no defined order).
    std::vector<const ThreadExecutionStatistics*> ranked() const;

    // The largest off-CPU p95 among the stages with at least `minimumSamples` off-CPU samples; 0 when none.
    double largestOffCpuP95(size_t minimumSamples) const;
};

// The "thread_execution" value: a compact object of the ranked stages.
void appendThreadExecution(std::string& out, const ThreadExecution& threads);

} // namespace RE64
