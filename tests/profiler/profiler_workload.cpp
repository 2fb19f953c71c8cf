#include "profiler_workload.hpp"

#include "profiler_state.hpp"
#include "re64/performance_profiler.hpp"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace profiler_test {

namespace {

using RE64::PerformanceCategory;
using RE64::PerformanceProfiler;

void recordThreadScript(const WorkloadThread& thread, bool mainThread) {
    if (thread.name != nullptr) {
        PerformanceProfiler::setThreadName(thread.name);
    }
    for (uint32_t i = 0; i < thread.scopes; i++) {
        if (mainThread) {
            RE64::PerformanceScope scope(PerformanceCategory::Frame, "Renderer.Frame", i, 0, i + 1);
        } else {
            RE64::PerformanceScope scope(PerformanceCategory::Cpu, "Workload.Step", i, 1, i + 1);
        }
    }
    for (uint32_t i = 0; i < thread.instants; i++) {
        PerformanceProfiler::recordInstant(PerformanceCategory::Cpu, "Workload.Mark", i, 2, 3);
    }
    for (uint32_t i = 0; i < thread.counters; i++) {
        PerformanceProfiler::recordCounter("Workload.Queue", i / 10.0, 0, i, 4);
    }
    for (uint32_t i = 0; i < thread.gpuDurations; i++) {
        const uint64_t gpuStart = 5'000'000'000ull + i * 1'000'000;
        PerformanceProfiler::recordGPUDuration("GPU.Pass", gpuStart, gpuStart + 250'000 + i,
                                               PerformanceProfiler::nowNanoseconds() + 1'000'000, i, 5, 6);
    }
    for (uint32_t i = 0; i < thread.drawEvents; i++) {
        const uint64_t start = PerformanceProfiler::nowNanoseconds();
        PerformanceProfiler::recordDuration(PerformanceCategory::Gpu, "GPU.Draw.ClearColor", start, start + 1500, i, 7, 8);
        PerformanceProfiler::recordDuration(PerformanceCategory::Gpu, "GPU.Draw", start, start + 2500, i, 7, 9);
    }
}

} // namespace

std::map<EventKey, uint64_t> workloadTally(bool gpu) {
    std::map<EventKey, uint64_t> tally;
    for (size_t t = 0; t < kWorkloadThreads.size(); t++) {
        const WorkloadThread& thread = kWorkloadThreads[t];
        tally[t == 0 ? EventKey{"Renderer.Frame", "frame", "X"} : EventKey{"Workload.Step", "cpu", "X"}] += thread.scopes;
        tally[{"Workload.Mark", "cpu", "i"}] += thread.instants;
        tally[{"Workload.Queue", "counter", "C"}] += thread.counters;
        tally[{"GPU.Pass", "gpu", "X"}] += gpu ? thread.gpuDurations : 0;
        tally[{"GPU.Draw.ClearColor", "gpu", "X"}] += thread.drawEvents;
        tally[{"GPU.Draw", "gpu", "X"}] += thread.drawEvents;
    }
    std::erase_if(tally, [](const auto& entry) { return entry.second == 0; });
    return tally;
}

Settings workloadSettings(const std::filesystem::path& output, const Settings& overrides) {
    Settings settings = {{"RE64_PROFILE_OUTPUT", output.string()},
                         {"RE64_PROFILE_MODE", "detailed"},
                         {"RE64_PROFILE_MAX_EVENTS", "8192"},
                         {"RE64_PROFILE_STREAM_BYTES", "94208"},
                         {"RE64_PROFILE_EVENT_CAPACITY", "1024"},
                         {"RE64_PROFILE_MIN_DURATION_US", "0"},
                         {"RE64_PROFILE_DURATION_INTERVAL", "1"},
                         {"RE64_PROFILE_BUDGET_MS", "8.333"},
                         // The end of the run waits for the journal's pass in progress.
                         {"RE64_PROFILE_JOURNAL_INTERVAL_MS", "10"}};
    for (const auto& [name, value] : overrides) {
        settings[name] = value;
    }
    return settings;
}

void runScriptedWorkload() {
    PerformanceProfiler::registerRenderWorker(7, "Graphics queue", 1, 2, 1);
    PerformanceProfiler::registerRenderWorker(9, "Copy \\ queue", 3, 4, 3);
    PerformanceProfiler::setMetadata("workload", "scripted \"run\"");
    recordThreadScript(kWorkloadThreads[0], true);
    for (size_t t = 1; t < kWorkloadThreads.size(); t++) {
        std::thread worker(recordThreadScript, std::cref(kWorkloadThreads[t]), false);
        worker.join();
    }
}

dwg::test::ChildResult runWorkloadInChild(const Settings& settings, WorkloadExit exit,
                                          const std::function<void()>& afterScript) {
    return dwg::test::run_in_child([&] {
        RE64::ProfilerTesting::forgetStateInChild();
        useOnlyProfilerSettings(settings);
        if (PerformanceProfiler::mode() == 0) {
            std::fputs("the profiler did not start\n", stderr);
            std::fflush(stderr);
            std::_Exit(3);
        }
        runScriptedWorkload();
        if (afterScript) {
            afterScript();
        }
        std::fflush(stdout);
        // The profiler's exit handler ends the run either way.
        if (exit == WorkloadExit::QuickExit) {
            std::quick_exit(0);
        }
        std::exit(0);
    });
}

} // namespace profiler_test
