#include "vi_pacing.hpp"

#include "summary_text.hpp"

#include <algorithm>
#include <limits>

namespace RE64 {

namespace {

using ProfilerDetail::appendSummaryFloat;
using ProfilerDetail::appendTraceInteger;
using ProfilerDetail::CompactMembers;

bool isEventNamed(const Event& event, std::string_view name) { return eventName(event) == name; }

uint64_t viSpanEnd(const Event& event) {
    return event.durationNs > std::numeric_limits<uint64_t>::max() - event.timestampNs
               ? std::numeric_limits<uint64_t>::max()
               : event.timestampNs + event.durationNs;
}

bool overlapsViWindow(const Event& event, const PresentationAnalysis& a) {
    return !a.hasWindow || (viSpanEnd(event) >= a.startNs && event.timestampNs <= a.endNs);
}

void appendSeries(CompactMembers& members, const SeriesFigures& figures) {
    members.number("p50_ms", figures.p50);
    members.number("p95_ms", figures.p95);
    members.number("p99_ms", figures.p99);
    members.number("max_ms", figures.max);
}

void appendViIntervals(std::string& out, const ViPacing& p) {
    const SeriesFigures figures = figuresOf(p.intervals);
    CompactMembers members(out, ", ");
    members.integer("count", figures.count);
    members.integer("nominal_hz", 60);
    members.number("deadline_ms", kRuntimeViDeadlineMs);
    appendSeries(members, figures);
    members.integer("deadline_miss_count", p.deadlineMisses);
    members.close();
}

void appendViWake(std::string& out, const ViPacing& p) {
    const SeriesFigures figures = figuresOf(p.wakeMisses);
    CompactMembers members(out, ", ");
    members.integer("count", figures.count);
    appendSeries(members, figures);
    members.integer("skipped_retrace_count", p.skippedRetraces);
    members.close();
}

void presentationMembers(CompactMembers& members, const Event& event) {
    members.integer("present_id", event.correlationId);
    members.integer("workload_id", event.argument0);
    members.integer("target_set_id", event.argument1);
    members.number("interval_ms", double(event.durationNs) / 1e6);
}

// One element a line: "[", then four blanks and a compact object per element, then "  ]".
template <typename Write>
void appendElementLines(std::string& out, size_t count, Write write) {
    out += "[\n";
    for (size_t i = 0; i < count; i++) {
        out += i == 0 ? "    " : ",\n    ";
        write(i);
    }
    out += "\n  ]";
}

void appendSlowCompletion(std::string& out, const ViPacing& p) {
    appendElementLines(out, p.slowCompletion.size(), [&](size_t i) {
        CompactMembers members(out);
        presentationMembers(members, *p.slowCompletion[i]);
        members.close();
    });
}

void appendSlowScanouts(std::string& out, const ViPacing& p) {
    appendElementLines(out, p.slowScanout.size(), [&](size_t i) {
        const ScanoutDetails& d = p.scanoutDetails[i];
        CompactMembers members(out);
        presentationMembers(members, *p.slowScanout[i]);
        members.number("interpolation_batch_ms", d.batchMs);
        members.number("source_deadline_ms", d.sourceDeadlineMs);
        members.flag("batch_deadline_miss", d.batchDeadlineMiss);
        members.number("gpu_workload_ms", d.gpuWorkloadMs);
        members.close();
    });
}

struct ViPacingKey {
    std::string_view key;
    void (*write)(std::string&, const ViPacing&);
};

const ViPacingKey kViPacingKeys[] = {
    {"runtime_vi_intervals", appendViIntervals},
    {"runtime_vi_wake_deadline_misses", appendViWake},
    {"slow_completion_observations", appendSlowCompletion},
    {"slow_scanouts", appendSlowScanouts},
};

std::vector<const Event*> firstWritten(const std::vector<const Event*>& list) {
    return {list.begin(), list.begin() + std::ptrdiff_t(std::min(list.size(), kSlowListLimit))};
}

} // namespace

void WorkloadEventIndex::observe(const Event& event, uint64_t position) {
    if (isEventNamed(event, "Workload.InterpolationBatch")) {
        spans[event.correlationId].push_back(position);
    } else if (isEventNamed(event, "GPU.Frame")) {
        spans[event.argument0].push_back(position);
    }
}

ScanoutDetails scanoutDetails(const Event& scanout, const std::vector<const Event*>& spans,
                              const WorkloadEventIndex& workloads) {
    ScanoutDetails details;
    const uint64_t workload = scanout.argument0;
    const auto found = workloads.spans.find(workload);
    if (found == workloads.spans.end()) {
        return details;
    }
    const Event* batch = nullptr;
    for (const uint64_t position : found->second) {
        const Event& span = *spans[position];
        if (isEventNamed(span, "Workload.InterpolationBatch")) {
            if (span.correlationId == workload && (batch == nullptr || span.durationNs > batch->durationNs)) {
                batch = &span;
            }
        } else if (span.argument0 == workload && (scanout.argument1 == 0 || span.argument1 == scanout.argument1)) {
            details.gpuWorkloadMs += double(span.durationNs) / 1e6;
        }
    }
    if (batch != nullptr) {
        details.batchMs = double(batch->durationNs) / 1e6;
        const uint32_t sourceHz = uint32_t(batch->argument1 >> 32);
        if (sourceHz != 0) {
            details.sourceDeadlineMs = 1000.0 / sourceHz;
            details.batchDeadlineMiss = details.batchMs > details.sourceDeadlineMs;
        }
    }
    return details;
}

ViPacing analyseViPacing(const PresentationEvents& events, const PresentationAnalysis& presentation,
                         const std::vector<const Event*>& spans, const WorkloadEventIndex& workloads) {
    ViPacing pacing;
    for (const Event* event : events.vi) {
        if (overlapsViWindow(*event, presentation)) {
            const double ms = double(event->durationNs) / 1e6;
            pacing.intervals.push_back(ms);
            if (ms > kRuntimeViDeadlineMs) {
                pacing.deadlineMisses++;
                pacing.missEndsNs.push_back(viSpanEnd(*event));
            }
        }
    }
    for (const Event* event : events.viWake) {
        if (overlapsViWindow(*event, presentation)) {
            pacing.wakeMisses.push_back(double(event->durationNs) / 1e6);
            const uint64_t room = std::numeric_limits<uint64_t>::max() - pacing.skippedRetraces;
            pacing.skippedRetraces += std::min(event->argument0, room);
            if (event->argument0 != 0) {
                pacing.missEndsNs.push_back(viSpanEnd(*event));
            }
        }
    }
    std::sort(pacing.missEndsNs.begin(), pacing.missEndsNs.end());
    pacing.missEndsNs.erase(std::unique(pacing.missEndsNs.begin(), pacing.missEndsNs.end()), pacing.missEndsNs.end());
    pacing.slowCompletion = firstWritten(presentation.slowCompletion);
    pacing.slowScanout = firstWritten(presentation.slowScanout);
    for (const Event* scanout : pacing.slowScanout) {
        pacing.scanoutDetails.push_back(scanoutDetails(*scanout, spans, workloads));
    }
    return pacing;
}

bool appendViPacingKey(std::string& out, std::string_view key, const ViPacing& pacing) {
    for (const ViPacingKey& entry : kViPacingKeys) {
        if (entry.key == key) {
            ProfilerDetail::openSummaryKey(out, key);
            entry.write(out, pacing);
            out += ",\n";
            return true;
        }
    }
    return false;
}

} // namespace RE64
