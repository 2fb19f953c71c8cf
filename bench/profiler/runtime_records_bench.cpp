// The runtime's notifications with the profiler on: one graphics task's submitted, started and
// completed triple and one VI tick, next to three relaxed atomic exchanges (the least the slot and
// interval bookkeeping could cost). Passive mode, so every event they make is kept in the ring. Same
// run, medians, ratios printed.

#include "bench_record.hpp"
#include "profiler_state.hpp"
#include "state_recorder.hpp"

#include "bench_support/median.hpp"
#include "test_support/files.hpp"

#include <atomic>
#include <cstdio>

int main() {
    constexpr long kCalls = 100'000;
    dwg::test::TempFolder folder("profiler-runtime-bench");
    auto record = profiler_bench::started(folder, {{"RE64_PROFILE_MODE", "passive"}});
    RE64::StateRecorder recorder(*record);
    RE64::PerformanceProfiler::installRecorder(&recorder);
    uint64_t generation = 0;
    const double triple = dwg::bench::median_ns_per_call(kCalls, [&] {
        generation++;
        RE64::PerformanceProfiler::recordRuntimeGraphicsTaskSubmitted(generation, 0x80100000);
        RE64::PerformanceProfiler::recordRuntimeGraphicsTaskStarted(generation, 0x80100000);
        RE64::PerformanceProfiler::recordRuntimeGraphicsTaskCompleted(generation, 0x80100000);
    });
    const double vi = dwg::bench::median_ns_per_call(kCalls, [] { RE64::PerformanceProfiler::recordRuntimeVI(0, 0, false); });
    RE64::PerformanceProfiler::installRecorder(nullptr);

    std::atomic<uint64_t> cells[3]{};
    uint64_t next = 0;
    const double exchanges = dwg::bench::median_ns_per_call(kCalls, [&] {
        next++;
        for (std::atomic<uint64_t>& cell : cells) {
            cell.exchange(next, std::memory_order_relaxed);
        }
    });
    std::printf("three relaxed atomic exchanges        %7.1f ns\n", exchanges);
    std::printf("task submitted, started, completed    %7.1f ns (x%.1f the exchanges)\n", triple, triple / exchanges);
    std::printf("runtime VI tick                       %7.1f ns (x%.1f the exchanges)\n", vi, vi / exchanges);
    return 0;
}
