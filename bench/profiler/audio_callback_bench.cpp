// The audio device callback's two records with the profiler on (passive mode: four events into the
// ring per callback), next to two relaxed atomic increments (the least a callback counter and an
// occupancy reading could cost). Same run, medians, the ratio printed.

#include "bench_record.hpp"
#include "profiler_state.hpp"
#include "state_recorder.hpp"

#include "bench_support/median.hpp"
#include "test_support/files.hpp"

#include <atomic>
#include <cstdio>

int main() {
    constexpr long kCalls = 100'000;
    dwg::test::TempFolder folder("profiler-audio-bench");
    auto record = profiler_bench::started(folder, {{"RE64_PROFILE_MODE", "passive"}});
    RE64::StateRecorder recorder(*record);
    RE64::PerformanceProfiler::installRecorder(&recorder);
    RE64::AudioProfile::start(1, 48'000, 2);
    uint64_t callback = 0;
    const double callbacks = dwg::bench::median_ns_per_call(kCalls, [&] {
        callback++;
        RE64::AudioProfile::callbackBegin(1, callback, 512, 1024);
        RE64::AudioProfile::callbackEnd(1, callback, 0);
    });
    RE64::PerformanceProfiler::installRecorder(nullptr);

    std::atomic<uint64_t> counters[2]{};
    const double increments = dwg::bench::median_ns_per_call(kCalls, [&] {
        counters[0].fetch_add(1, std::memory_order_relaxed);
        counters[1].fetch_add(1, std::memory_order_relaxed);
    });
    std::printf("two relaxed atomic increments       %7.1f ns\n", increments);
    std::printf("callbackBegin and callbackEnd       %7.1f ns (x%.1f the increments)\n", callbacks,
                callbacks / increments);
    return record->invalidEvents.load() == 0 ? 0 : 1;
}
