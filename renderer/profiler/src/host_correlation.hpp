#pragma once

// What the host machine and the renderer's own threads were doing around frame-production deadline
// misses: the host observation thread's samples (percentiles, pressure, the busiest other processes),
// the deadline events, guest descheduling before VI misses, and the engine background work that
// overlapped the deadlines. The overlap is temporal only; nothing here claims a cause.

#include "event.hpp"
#include "interval_index.hpp"
#include "presentation_analysis.hpp"
#include "stage_statistics.hpp"
#include "thread_execution.hpp"
#include "vi_pacing.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace RE64 {

struct HostContributorObservation {
    double cpuPercent = 0.0, gpuPercent = 0.0, memoryMiB = 0.0;
};

// The counters of one host sample (one correlation id).
struct HostResourceObservation {
    uint64_t timestampNs = 0; // the latest of the sample's counters
    double systemCpuPercent = 0.0, externalCpuPercent = 0.0, externalGpuPercent = 0.0, availableMemoryMiB = 0.0;
    bool hasSystemCpu = false, hasExternalCpu = false, hasExternalGpu = false, hasAvailableMemory = false;
    std::map<std::string, HostContributorObservation, std::less<>> contributors;
};

// Gathered in the summary's pass: the host counters by sample id.
struct HostObservations {
    std::map<uint64_t, HostResourceObservation> samples;

    // Takes the host counters; ignores every other event.
    void observe(const Event& event);
};

// One process identity's figures over the run, or its maxima over the pressure-correlated samples
// (then only the three maxima are used).
struct HostContributorSummary {
    std::string identity;
    double cpuP95Percent = 0.0, cpuMaxPercent = 0.0, gpuP95Percent = 0.0, gpuMaxPercent = 0.0,
           workingSetMaxMiB = 0.0;
};

inline constexpr size_t kHostProcessLimit = 8;
inline constexpr size_t kBackgroundStageLimit = 12;

struct HostCorrelation {
    bool available = false, gpuAvailable = false;
    double systemCpuP95 = 0.0, systemCpuMax = 0.0, externalCpuP95 = 0.0, externalCpuMax = 0.0,
           externalGpuP95 = 0.0, externalGpuMax = 0.0, availableMemoryP05 = 0.0;
    bool resourcePressure = false, externalPressure = false;
    bool pacingSignal = false, viWakeSignal = false, gpuSignal = false;
    bool contention = false;
    std::vector<uint64_t> deadlineEventsNs; // ascending, distinct
    uint64_t pressureCorrelatedSamples = 0;
    double correlatedExternalCpuMax = 0.0, correlatedExternalGpuMax = 0.0;
    uint64_t guestDescheduleMatches = 0;
    double guestDescheduleMaxOffCpuMs = 0.0;
    std::vector<HostContributorSummary> topProcesses;        // the written ones, at most 8
    std::vector<HostContributorSummary> correlatedProcesses; // likewise
    std::vector<Statistics> backgroundStages;                // the written ones, at most 12
};

// What the analysis reads: the pass's collections and the figures of the analyses before it.
struct HostCorrelationInputs {
    const CounterMap& counters;
    const HostObservations& observations;
    const ThreadExecution& threads;
    const std::vector<const Event*>& spans; // an entry's position is its id in spanIndex
    const ProfilerDetail::IntervalIndex& spanIndex;
    const PresentationEvents& presentationEvents;
    const PresentationAnalysis& presentation;
    const ViPacing& viPacing;
    // End times of the interpolation batches whose GPU transaction missed its deadline.
    const std::vector<uint64_t>& gpuDeadlineMissesNs;
    const std::map<std::string, std::string>& metadata;
};

HostCorrelation analyseHostCorrelation(const HostCorrelationInputs& inputs);

// GPU figures count unless "host_gpu_sampling" is absent or says sampling is unavailable.
bool hostGpuSamplingAvailable(const std::map<std::string, std::string>& metadata);

// Writes the line of `key` when it is one of this analysis' keys ("host_resources",
// "deadline_correlations", "thread_execution"); false otherwise.
bool appendHostCorrelationKey(std::string& out, std::string_view key, const HostCorrelation& host,
                              const ThreadExecution& threads);

} // namespace RE64
