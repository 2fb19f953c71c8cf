#include "host_correlation.hpp"

#include "host_resources.hpp"
#include "summary_text.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <utility>

namespace RE64 {

namespace {

using ProfilerDetail::CompactMembers;
using ProfilerDetail::SampleDistribution;

constexpr uint64_t kHostSampleWindowNs = 1'250'000'000;
constexpr double kExternalPressurePercent = 25.0;
constexpr double kSystemPressurePercent = 90.0;
constexpr double kLowMemoryMiB = 512.0;
// The runtime VI deadline bounds the guest deschedule lookback and the background window from below.
constexpr double kViLookbackMs = 25.0;
constexpr size_t kOffCpuSignalSamples = 30;
constexpr uint64_t kViSignalIntervals = 29;

enum class HostCounter {
    None,
    SystemCpu,
    ExternalCpu,
    ExternalGpu,
    AvailableMemory,
    ProcessCpu,
    ProcessGpu,
    ProcessMemory,
};

HostCounter classifyHostCounter(std::string_view name, std::string_view& identity) {
    if (name == "Host.SystemCPUPercent") return HostCounter::SystemCpu;
    if (name == "Host.ExternalCPUPercent") return HostCounter::ExternalCpu;
    if (name == "Host.ExternalGPUPercent") return HostCounter::ExternalGpu;
    if (name == "Host.AvailableMemoryMiB") return HostCounter::AvailableMemory;
    const std::pair<std::string_view, HostCounter> prefixes[] = {
        {HostProcessCpuPrefix, HostCounter::ProcessCpu},
        {HostProcessGpuPrefix, HostCounter::ProcessGpu},
        {HostProcessMemoryPrefix, HostCounter::ProcessMemory},
    };
    for (const auto& [prefix, counter] : prefixes) {
        if (name.starts_with(prefix)) {
            identity = name.substr(prefix.size());
            // A process without an identity names nobody.
            return identity.empty() ? HostCounter::None : counter;
        }
    }
    return HostCounter::None;
}

uint64_t saturatingEndNs(uint64_t a, uint64_t b) {
    return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

uint64_t spanEnd(const Event& span) {
    return saturatingEndNs(span.timestampNs, span.durationNs);
}

// Milliseconds as nanoseconds, rounded; 0 for no time, the largest value when out of range.
uint64_t msToNs(double ms) {
    if (!(ms > 0.0)) {
        return 0;
    }
    const double ns = std::round(ms * 1e6);
    return ns >= 18446744073709551615.0 ? std::numeric_limits<uint64_t>::max() : uint64_t(ns);
}

bool overlapsAnalysisWindow(const Event& event, const PresentationAnalysis& presentation) {
    return !presentation.hasWindow ||
           (spanEnd(event) >= presentation.startNs && event.timestampNs <= presentation.endNs);
}

bool overlapsRange(const Event& span, uint64_t from, uint64_t to) {
    return spanEnd(span) >= from && span.timestampNs <= to;
}

const SampleDistribution* counterValues(const CounterMap& counters, std::string_view name) {
    const auto found = counters.find(name);
    return found == counters.end() || found->second.empty() ? nullptr : &found->second;
}

double percentileOr0(const SampleDistribution* values, double p) {
    return values == nullptr ? 0.0 : values->percentile(p);
}

double budgetOf(const PresentationAnalysis& presentation) {
    return std::isfinite(presentation.budgetMs) && presentation.budgetMs > 0.0 ? presentation.budgetMs : 0.0;
}

void figureHostPercentiles(HostCorrelation& host, const CounterMap& counters) {
    const SampleDistribution* system = counterValues(counters, "Host.SystemCPUPercent");
    const SampleDistribution* externalCpu = counterValues(counters, "Host.ExternalCPUPercent");
    const SampleDistribution* externalGpu = counterValues(counters, "Host.ExternalGPUPercent");
    const SampleDistribution* memory = counterValues(counters, "Host.AvailableMemoryMiB");
    host.available = system != nullptr;
    host.systemCpuP95 = percentileOr0(system, 0.95);
    host.systemCpuMax = percentileOr0(system, 1.0);
    host.externalCpuP95 = percentileOr0(externalCpu, 0.95);
    host.externalCpuMax = percentileOr0(externalCpu, 1.0);
    host.externalGpuP95 = percentileOr0(externalGpu, 0.95);
    host.externalGpuMax = percentileOr0(externalGpu, 1.0);
    host.availableMemoryP05 = percentileOr0(memory, 0.05);
    host.externalPressure = host.externalCpuP95 >= kExternalPressurePercent ||
                            (host.gpuAvailable && host.externalGpuP95 >= kExternalPressurePercent) ||
                            (memory != nullptr && host.availableMemoryP05 < kLowMemoryMiB);
    host.resourcePressure = host.systemCpuP95 >= kSystemPressurePercent || host.externalPressure;
}

double contributorKey(double gpu, double cpu) {
    return std::max(gpu, cpu);
}

std::vector<HostContributorSummary> firstProcesses(std::vector<HostContributorSummary> list, bool correlated) {
    std::stable_sort(list.begin(), list.end(), [correlated](const auto& a, const auto& b) {
        return correlated ? contributorKey(a.gpuMaxPercent, a.cpuMaxPercent) >
                                contributorKey(b.gpuMaxPercent, b.cpuMaxPercent)
                          : contributorKey(a.gpuP95Percent, a.cpuP95Percent) >
                                contributorKey(b.gpuP95Percent, b.cpuP95Percent);
    });
    list.resize(std::min(list.size(), kHostProcessLimit));
    return list;
}

std::vector<HostContributorSummary> topExternalProcesses(const CounterMap& counters) {
    std::map<std::string, HostContributorSummary, std::less<>> byIdentity;
    for (auto it = counters.lower_bound(std::string_view("Host.Process")); it != counters.end(); ++it) {
        const std::string_view name = it->first;
        if (!name.starts_with("Host.Process")) {
            break;
        }
        std::string_view identity;
        const HostCounter counter = classifyHostCounter(name, identity);
        if (counter == HostCounter::None || it->second.empty()) {
            continue;
        }
        auto found = byIdentity.find(identity);
        if (found == byIdentity.end()) {
            found = byIdentity.emplace(std::string(identity), HostContributorSummary{}).first;
            found->second.identity = std::string(identity);
        }
        HostContributorSummary& summary = found->second;
        const SampleDistribution& values = it->second;
        if (counter == HostCounter::ProcessCpu) {
            summary.cpuP95Percent = values.p95();
            summary.cpuMaxPercent = values.maximum();
        } else if (counter == HostCounter::ProcessGpu) {
            summary.gpuP95Percent = values.p95();
            summary.gpuMaxPercent = values.maximum();
        } else {
            summary.workingSetMaxMiB = values.maximum();
        }
    }
    std::vector<HostContributorSummary> list;
    list.reserve(byIdentity.size());
    for (auto& [identity, summary] : byIdentity) {
        list.push_back(std::move(summary));
    }
    return firstProcesses(std::move(list), false);
}

// Looks back from each VI miss for the guest's own frame work descheduled for over half the budget.
void findGuestDeschedule(HostCorrelation& host, const HostCorrelationInputs& in, double budgetMs) {
    const uint64_t lookback = msToNs(std::max(kViLookbackMs, budgetMs));
    std::vector<uint64_t> ids;
    for (const uint64_t end : in.viPacing.missEndsNs) {
        const uint64_t start = lookback >= end ? 0 : end - lookback;
        ids.clear();
        in.spanIndex.overlapping(start, end, ids);
        bool matched = false;
        for (const uint64_t id : ids) {
            const Event& span = *in.spans[id];
            const std::string_view name = eventName(span);
            const bool frameWork = name == "State.FullSync" || name == "Application.ProcessDisplayLists";
            if (span.threadCpuMeasured == 0 || !frameWork || !overlapsAnalysisWindow(span, in.presentation) ||
                !overlapsRange(span, start, end)) {
                continue;
            }
            const uint64_t offCpu = span.durationNs - std::min(span.threadCpuDurationNs, span.durationNs);
            const double offCpuMs = double(offCpu) / 1e6;
            if (offCpuMs > 0.5 * budgetMs) {
                matched = true;
                host.guestDescheduleMaxOffCpuMs = std::max(host.guestDescheduleMaxOffCpuMs, offCpuMs);
            }
        }
        host.guestDescheduleMatches += matched;
    }
}

void figureSignals(HostCorrelation& host, const HostCorrelationInputs& in, double budgetMs) {
    const PresentationAnalysis& presentation = in.presentation;
    const double threshold = std::max(1.0, presentation.toleranceMs);
    const bool outOfTolerance = !presentation.cadence.withinTolerance;
    host.pacingSignal = outOfTolerance && presentation.pacingOverTolerance > 2 &&
                        presentation.pacingFigures.p95 > threshold &&
                        in.threads.largestOffCpuP95(kOffCpuSignalSamples) > 0.5 * budgetMs;
    const ViPacing& vi = in.viPacing;
    const double longestWake =
        vi.wakeMisses.empty() ? 0.0 : *std::max_element(vi.wakeMisses.begin(), vi.wakeMisses.end());
    host.viWakeSignal = outOfTolerance && vi.intervals.size() > kViSignalIntervals &&
                        (vi.deadlineMisses != 0 || vi.skippedRetraces != 0) && longestWake > threshold &&
                        host.guestDescheduleMatches > 0;
    host.gpuSignal = !in.gpuDeadlineMissesNs.empty();
}

void collectDeadlineEvents(HostCorrelation& host, const HostCorrelationInputs& in) {
    std::vector<uint64_t>& list = host.deadlineEventsNs;
    list = in.viPacing.missEndsNs;
    list.insert(list.end(), in.gpuDeadlineMissesNs.begin(), in.gpuDeadlineMissesNs.end());
    if (host.pacingSignal) {
        const double threshold = std::max(1.0, in.presentation.toleranceMs);
        for (const Event* instant : in.presentationEvents.pacing) {
            if (overlapsAnalysisWindow(*instant, in.presentation) && double(instant->argument1) / 1e6 > threshold) {
                list.push_back(instant->timestampNs);
            }
        }
    }
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

bool showsPressure(const HostResourceObservation& observation, bool gpuAvailable) {
    return (observation.hasExternalCpu && observation.externalCpuPercent >= kExternalPressurePercent) ||
           (gpuAvailable && observation.hasExternalGpu && observation.externalGpuPercent >= kExternalPressurePercent) ||
           (observation.hasAvailableMemory && observation.availableMemoryMiB < kLowMemoryMiB);
}

void correlateHostSamples(HostCorrelation& host, const HostObservations& observations) {
    std::vector<std::pair<uint64_t, const HostResourceObservation*>> timed;
    for (const auto& [id, observation] : observations.samples) {
        if (observation.timestampNs != 0) {
            timed.emplace_back(id, &observation);
        }
    }
    std::stable_sort(timed.begin(), timed.end(),
                     [](const auto& a, const auto& b) { return a.second->timestampNs < b.second->timestampNs; });
    std::unordered_set<uint64_t> correlated;
    std::map<std::string, HostContributorSummary, std::less<>> contributors;
    for (const uint64_t deadline : host.deadlineEventsNs) {
        // Window starts grow with the timestamps, so the first window holding the deadline is the first
        // observation at or after it, when that one starts before it.
        const auto before = [](const auto& entry, uint64_t t) { return entry.second->timestampNs < t; };
        const auto first = std::lower_bound(timed.begin(), timed.end(), deadline, before);
        if (first == timed.end()) {
            continue;
        }
        const HostResourceObservation& observation = *first->second;
        const uint64_t start =
            observation.timestampNs < kHostSampleWindowNs ? 0 : observation.timestampNs - kHostSampleWindowNs;
        if (!(start < deadline) || !showsPressure(observation, host.gpuAvailable) ||
            !correlated.insert(first->first).second) {
            continue;
        }
        host.correlatedExternalCpuMax = std::max(host.correlatedExternalCpuMax, observation.externalCpuPercent);
        host.correlatedExternalGpuMax = std::max(host.correlatedExternalGpuMax, observation.externalGpuPercent);
        for (const auto& [identity, figures] : observation.contributors) {
            auto found = contributors.find(identity);
            if (found == contributors.end()) {
                found = contributors.emplace(identity, HostContributorSummary{}).first;
                found->second.identity = identity;
            }
            HostContributorSummary& summary = found->second;
            summary.cpuMaxPercent = std::max(summary.cpuMaxPercent, figures.cpuPercent);
            summary.gpuMaxPercent = std::max(summary.gpuMaxPercent, figures.gpuPercent);
            summary.workingSetMaxMiB = std::max(summary.workingSetMaxMiB, figures.memoryMiB);
        }
    }
    host.pressureCorrelatedSamples = correlated.size();
    std::vector<HostContributorSummary> list;
    list.reserve(contributors.size());
    for (auto& [identity, summary] : contributors) {
        list.push_back(std::move(summary));
    }
    host.correlatedProcesses = firstProcesses(std::move(list), true);
}

bool isBackgroundCategory(uint8_t category) {
    const auto c = PerformanceCategory(category);
    return c == PerformanceCategory::Upload || c == PerformanceCategory::Compile || c == PerformanceCategory::Io;
}

void collectBackgroundStages(HostCorrelation& host, const HostCorrelationInputs& in, double budgetMs) {
    const bool shortBudget = 2.0 * budgetMs < kViLookbackMs;
    const uint64_t before = msToNs(shortBudget ? kViLookbackMs : 2.0 * budgetMs);
    const uint64_t after = msToNs(shortBudget ? std::max(budgetMs, 1.0) : budgetMs);
    std::map<std::pair<uint8_t, std::string_view>, Statistics> stages;
    std::unordered_set<uint64_t> visited;
    std::vector<uint64_t> ids;
    for (const uint64_t deadline : host.deadlineEventsNs) {
        const uint64_t from = before >= deadline ? 0 : deadline - before;
        const uint64_t to = saturatingEndNs(deadline, after);
        ids.clear();
        in.spanIndex.overlapping(from, to, ids);
        for (const uint64_t id : ids) {
            const Event& span = *in.spans[id];
            if (!isBackgroundCategory(span.category) || !overlapsAnalysisWindow(span, in.presentation) ||
                !overlapsRange(span, from, to) || !visited.insert(id).second) {
                continue;
            }
            Statistics& stage = stages[{span.category, eventName(span)}];
            if (stage.name.empty()) {
                stage.name = std::string(eventName(span));
                stage.category = span.category;
            }
            const double ms = double(span.durationNs) / 1e6;
            stage.durations.add(ms);
            stage.totalMs += ms;
        }
    }
    for (auto& [key, stage] : stages) {
        host.backgroundStages.push_back(std::move(stage));
    }
    std::stable_sort(host.backgroundStages.begin(), host.backgroundStages.end(), [](const auto& a, const auto& b) {
        return a.durations.maximum() > b.durations.maximum();
    });
    host.backgroundStages.resize(std::min(host.backgroundStages.size(), kBackgroundStageLimit));
}

void appendProcessList(CompactMembers& members, std::string_view key, const std::vector<HostContributorSummary>& list,
                       bool correlated) {
    std::string& out = members.member(key);
    out += '[';
    for (size_t i = 0; i < list.size(); i++) {
        if (i != 0) {
            out += ',';
        }
        const HostContributorSummary& p = list[i];
        CompactMembers entry(out);
        entry.text("identity", p.identity);
        if (correlated) {
            entry.number("cpu_percent", p.cpuMaxPercent);
            entry.number("gpu_percent", p.gpuMaxPercent);
            entry.number("working_set_mib", p.workingSetMaxMiB);
        } else {
            entry.number("cpu_p95_percent", p.cpuP95Percent);
            entry.number("cpu_max_percent", p.cpuMaxPercent);
            entry.number("gpu_p95_percent", p.gpuP95Percent);
            entry.number("gpu_max_percent", p.gpuMaxPercent);
            entry.number("working_set_max_mib", p.workingSetMaxMiB);
        }
        entry.close();
    }
    out += ']';
}

void appendHostResources(std::string& out, const HostCorrelation& h) {
    CompactMembers members(out);
    members.flag("available", h.available);
    members.flag("gpu_available", h.gpuAvailable);
    members.number("system_cpu_p95_percent", h.systemCpuP95);
    members.number("system_cpu_max_percent", h.systemCpuMax);
    members.number("external_cpu_p95_percent", h.externalCpuP95);
    members.number("external_cpu_max_percent", h.externalCpuMax);
    members.number("external_gpu_p95_percent", h.externalGpuP95);
    members.number("external_gpu_max_percent", h.externalGpuMax);
    members.number("available_memory_p05_mib", h.availableMemoryP05);
    members.flag("resource_pressure_observed", h.resourcePressure);
    members.flag("external_pressure_observed", h.externalPressure);
    members.flag("contention_correlated_with_deadline_miss", h.contention);
    members.text("correlation_method", "resource_sample_window_overlap");
    members.integer("deadline_event_count", h.deadlineEventsNs.size());
    members.integer("pressure_correlated_sample_window_count", h.pressureCorrelatedSamples);
    members.number("correlated_external_cpu_max_percent", h.correlatedExternalCpuMax);
    members.number("correlated_external_gpu_max_percent", h.correlatedExternalGpuMax);
    members.integer("guest_deschedule_deadline_match_count", h.guestDescheduleMatches);
    members.number("guest_deschedule_max_off_cpu_ms", h.guestDescheduleMaxOffCpuMs);
    appendProcessList(members, "top_external_processes", h.topProcesses, false);
    appendProcessList(members, "correlated_external_processes", h.correlatedProcesses, true);
    members.close();
}

void appendDeadlineCorrelations(std::string& out, const HostCorrelation& h) {
    CompactMembers members(out);
    members.text("causality", "temporal_overlap_only");
    std::string& list = members.member("engine_background_stages");
    list += '[';
    for (size_t i = 0; i < h.backgroundStages.size(); i++) {
        if (i != 0) {
            list += ',';
        }
        const Statistics& stage = h.backgroundStages[i];
        CompactMembers entry(list);
        entry.text("category", categoryName(stage.category));
        entry.text("name", stage.name);
        entry.integer("count", stage.durations.size());
        entry.number("p95_ms", stage.durations.p95());
        entry.number("max_ms", stage.durations.maximum());
        entry.close();
    }
    list += ']';
    members.close();
}

} // namespace

void HostObservations::observe(const Event& event) {
    if (EventKind(event.kind) != EventKind::Counter) {
        return;
    }
    std::string_view identity;
    const HostCounter counter = classifyHostCounter(eventName(event), identity);
    // A value that is not a number would spread into every maximum it meets.
    if (counter == HostCounter::None || !std::isfinite(event.value)) {
        return;
    }
    HostResourceObservation& sample = samples[event.correlationId];
    sample.timestampNs = std::max(sample.timestampNs, event.timestampNs);
    const double value = event.value;
    switch (counter) {
    case HostCounter::SystemCpu: sample.systemCpuPercent = value, sample.hasSystemCpu = true; break;
    case HostCounter::ExternalCpu: sample.externalCpuPercent = value, sample.hasExternalCpu = true; break;
    case HostCounter::ExternalGpu: sample.externalGpuPercent = value, sample.hasExternalGpu = true; break;
    case HostCounter::AvailableMemory: sample.availableMemoryMiB = value, sample.hasAvailableMemory = true; break;
    case HostCounter::ProcessCpu: sample.contributors[std::string(identity)].cpuPercent = value; break;
    case HostCounter::ProcessGpu: sample.contributors[std::string(identity)].gpuPercent = value; break;
    case HostCounter::ProcessMemory: sample.contributors[std::string(identity)].memoryMiB = value; break;
    case HostCounter::None: break;
    }
}

bool hostGpuSamplingAvailable(const std::map<std::string, std::string>& metadata) {
    const auto found = metadata.find("host_gpu_sampling");
    return found != metadata.end() && found->second != "unavailable" && found->second != "unavailable_platform";
}

HostCorrelation analyseHostCorrelation(const HostCorrelationInputs& in) {
    HostCorrelation host;
    host.gpuAvailable = hostGpuSamplingAvailable(in.metadata);
    figureHostPercentiles(host, in.counters);
    host.topProcesses = topExternalProcesses(in.counters);
    const double budgetMs = budgetOf(in.presentation);
    findGuestDeschedule(host, in, budgetMs);
    figureSignals(host, in, budgetMs);
    collectDeadlineEvents(host, in);
    correlateHostSamples(host, in.observations);
    host.contention = host.pressureCorrelatedSamples != 0 && (host.pacingSignal || host.viWakeSignal || host.gpuSignal);
    collectBackgroundStages(host, in, budgetMs);
    return host;
}

bool appendHostCorrelationKey(std::string& out, std::string_view key, const HostCorrelation& host,
                              const ThreadExecution& threads) {
    if (key == "host_resources") {
        ProfilerDetail::openSummaryKey(out, key);
        appendHostResources(out, host);
    } else if (key == "deadline_correlations") {
        ProfilerDetail::openSummaryKey(out, key);
        appendDeadlineCorrelations(out, host);
    } else if (key == "thread_execution") {
        ProfilerDetail::openSummaryKey(out, key);
        appendThreadExecution(out, threads);
    } else {
        return false;
    }
    out += ",\n";
    return true;
}

} // namespace RE64
