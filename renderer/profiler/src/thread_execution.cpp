#include "thread_execution.hpp"

#include "summary_text.hpp"

#include <algorithm>

namespace RE64 {

void ThreadExecution::observe(const Event& event) {
    if (EventKind(event.kind) != EventKind::Duration || event.durationNs == 0 || event.threadCpuMeasured == 0) {
        return;
    }
    const std::string_view name = eventName(event);
    auto found = stages.find(name);
    if (found == stages.end()) {
        found = stages.emplace(std::string(name), ThreadExecutionStatistics{}).first;
        found->second.name = std::string(name);
    }
    ThreadExecutionStatistics& stage = found->second;
    const double wall = double(event.durationNs) / 1e6;
    const double cpu = double(event.threadCpuDurationNs) / 1e6;
    stage.wall.add(wall);
    stage.cpu.add(cpu);
    // A CPU clock that ran ahead of the wall clock leaves no off-CPU time rather than a negative one.
    stage.offCpu.add(wall - cpu > 0.0 ? wall - cpu : 0.0);
}

std::vector<const ThreadExecutionStatistics*> ThreadExecution::ranked() const {
    std::vector<const ThreadExecutionStatistics*> list;
    list.reserve(stages.size());
    for (const auto& [name, stage] : stages) {
        list.push_back(&stage);
    }
    std::sort(list.begin(), list.end(), [](const ThreadExecutionStatistics* a, const ThreadExecutionStatistics* b) {
        return a->offCpu.p95() > b->offCpu.p95();
    });
    return list;
}

double ThreadExecution::largestOffCpuP95(size_t minimumSamples) const {
    double largest = 0.0;
    for (const auto& [name, stage] : stages) {
        if (stage.offCpu.size() >= minimumSamples) {
            largest = std::max(largest, stage.offCpu.p95());
        }
    }
    return largest;
}

void appendThreadExecution(std::string& out, const ThreadExecution& threads) {
    ProfilerDetail::CompactMembers members(out);
    members.flag("available", !threads.stages.empty());
    members.text("clock", "thread_cpu_time");
    members.text("resolution_status", "PLATFORM_THREAD_CPU_CLOCK");
    std::string& list = members.member("stages");
    list += '[';
    bool first = true;
    for (const ThreadExecutionStatistics* stage : threads.ranked()) {
        if (!first) {
            list += ',';
        }
        first = false;
        ProfilerDetail::CompactMembers entry(list);
        entry.text("name", stage->name);
        entry.integer("count", stage->wall.size());
        entry.number("wall_p50_ms", stage->wall.percentile(0.5));
        entry.number("wall_p95_ms", stage->wall.p95());
        entry.number("cpu_p50_ms", stage->cpu.percentile(0.5));
        entry.number("cpu_p95_ms", stage->cpu.p95());
        entry.number("off_cpu_p50_ms", stage->offCpu.percentile(0.5));
        entry.number("off_cpu_p95_ms", stage->offCpu.p95());
        entry.number("off_cpu_max_ms", stage->offCpu.maximum());
        entry.close();
    }
    list += ']';
    members.close();
}

} // namespace RE64
