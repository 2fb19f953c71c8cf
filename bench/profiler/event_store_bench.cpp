// appendEvent on 1 and 8 threads, in passive and detailed mode, next to a 184-byte copy into a
// preallocated array (per thread); and a detailed start-up at the default sizes next to a memset of
// the retained arena's bytes. Same run, medians, ratios printed.

#include "bench_record.hpp"
#include "profiler_state.hpp"

#include "bench_support/median.hpp"
#include "test_support/files.hpp"

#include <cstdio>
#include <cstring>
#include <latch>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using profiler_bench::Settings;
using profiler_bench::started;

// Nanoseconds per call of `body(thread, i)` with `threads` threads each making `calls` calls.
template <typename Body>
double perCall(int threads, long calls, Body body) {
    return dwg::bench::median_ms(5,
                                 [&] {
                                     std::latch go(threads);
                                     std::vector<std::thread> running;
                                     for (int t = 0; t < threads; t++) {
                                         running.emplace_back([&, t] {
                                             go.arrive_and_wait();
                                             for (long i = 0; i < calls; i++) {
                                                 body(t, i);
                                             }
                                         });
                                     }
                                     for (std::thread& thread : running) {
                                         thread.join();
                                     }
                                     return true;
                                 }) *
           1e6 / double(calls);
}

} // namespace

int main() {
    dwg::test::TempFolder folder("profiler-bench");
    constexpr long kCalls = 25'000;
    RE64::Event prototype = RE64::makeEvent(RE64::PerformanceCategory::Cpu, RE64::EventKind::Duration);
    RE64::copyEventName(prototype, "Bench.Event");

    std::printf("%-30s %8s %8s %8s\n", "ns per event", "1 thread", "8 threads", "");
    for (int threads : {1, 8}) {
        std::vector<std::vector<RE64::Event>> arrays(threads, std::vector<RE64::Event>(size_t(kCalls)));
        const double copy = perCall(threads, kCalls, [&](int t, long i) {
            arrays[size_t(t)][size_t(i)] = prototype;
            arrays[size_t(t)][size_t(i)].argument0 = uint64_t(i);
        });
        // Detailed: an arena of 1 Mi events holds every event of the five rounds on 8 threads.
        auto passive = started(folder, {{"RE64_PROFILE_MODE", "passive"}, {"RE64_PROFILE_EVENT_CAPACITY", "262144"}});
        const double passiveNs = perCall(threads, kCalls, [&](int, long i) {
            RE64::Event event = prototype;
            event.argument0 = uint64_t(i);
            RE64::appendEvent(*passive, event, false);
        });
        auto detailed = started(folder, {{"RE64_PROFILE_MODE", "detailed"},
                                         {"RE64_PROFILE_MAX_EVENTS", "1048576"},
                                         {"RE64_PROFILE_STREAM_BYTES", "1048576"},
                                         {"RE64_PROFILE_EVENT_CAPACITY", "262144"}});
        const double detailedNs = perCall(threads, kCalls, [&](int, long i) {
            RE64::Event event = prototype;
            event.argument0 = uint64_t(i);
            RE64::appendEvent(*detailed, event, false);
        });
        std::printf("%d thread(s): 184-byte copy %7.1f  passive %7.1f (x%.1f)  detailed %7.1f (x%.1f)\n", threads,
                    copy, passiveNs, passiveNs / copy, detailedNs, detailedNs / copy);
    }

    double startupMs = 0;
    uint64_t arenaBytes = 0;
    startupMs = dwg::bench::median_ms(3, [&] {
        auto record = started(folder, {{"RE64_PROFILE_MODE", "detailed"}});
        arenaBytes = record->retainedArenaCapacity * RE64::kEventBytes;
        return true;
    });
    const double memsetMs = dwg::bench::median_ms(3, [&] {
        std::unique_ptr<char[]> bytes(new char[arenaBytes]);
        std::memset(bytes.get(), 1, arenaBytes);
        return bytes[arenaBytes - 1] == 1;
    });
    std::printf("detailed start-up at default sizes %8.1f ms; memset of the arena's %llu bytes %8.1f ms (x%.2f)\n",
                startupMs, static_cast<unsigned long long>(arenaBytes), memsetMs, startupMs / memsetMs);
    return 0;
}
