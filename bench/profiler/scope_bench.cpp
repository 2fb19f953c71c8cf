// A PerformanceScope constructed and ended with the profiler off, and on (detailed mode) for a name
// the sampler decides and a name always kept, next to an empty call through a function pointer and
// a 184-byte copy. Same run, medians, ratios printed.

#include "bench_record.hpp"
#include "profiler_state.hpp"
#include "state_recorder.hpp"

#include "bench_support/median.hpp"
#include "test_support/files.hpp"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

void nothing() {}

} // namespace

int main() {
    constexpr long kCalls = 100'000;
    // Off: no recorder installed (the process's own record reads an environment without an output).
    const double off = dwg::bench::median_ns_per_call(kCalls, [] {
        RE64::PerformanceScope scope(RE64::PerformanceCategory::Cpu, "Bench.Scope", 0, 0, 0);
    });

    dwg::test::TempFolder folder("profiler-scope-bench");
    auto record = profiler_bench::started(folder, {{"RE64_PROFILE_MODE", "detailed"},
                                                   {"RE64_PROFILE_MAX_EVENTS", "1048576"}, // every kept scope of the seven rounds
                                                   {"RE64_PROFILE_STREAM_BYTES", "1048576"},
                                                   {"RE64_PROFILE_EVENT_CAPACITY", "1024"}});
    RE64::StateRecorder recorder(*record);
    RE64::PerformanceProfiler::installRecorder(&recorder);
    // Short scopes: a "cpu" name meets the fast-duration filter, so the filter is lowered to 0 to put
    // every scope through the sampler; the kept name is a presentation wait.
    record->settings.minDurationNs = 0;
    const double sampled = dwg::bench::median_ns_per_call(kCalls, [] {
        RE64::PerformanceScope scope(RE64::PerformanceCategory::Cpu, "Bench.Sampled", 0, 0, 0);
    });
    const double kept = dwg::bench::median_ns_per_call(kCalls, [] {
        RE64::PerformanceScope scope(RE64::PerformanceCategory::Cpu, "Present.BenchWait", 0, 0, 0);
    });
    RE64::PerformanceProfiler::installRecorder(nullptr);

    void (*volatile call)() = nothing;
    const double pointer = dwg::bench::median_ns_per_call(kCalls, [&] { call(); });
    std::vector<RE64::Event> copies(1024);
    RE64::Event prototype = RE64::makeEvent(RE64::PerformanceCategory::Cpu, RE64::EventKind::Duration);
    long next = 0;
    const double copy = dwg::bench::median_ns_per_call(kCalls, [&] {
        copies[size_t(next++ & 1023)] = prototype;
    });
    std::printf("empty call through a function pointer %7.1f ns\n", pointer);
    std::printf("184-byte copy                         %7.1f ns\n", copy);
    std::printf("scope, profiler off                   %7.1f ns (x%.1f the call)\n", off, off / pointer);
    std::printf("scope, sampled name                   %7.1f ns (x%.1f the copy)\n", sampled, sampled / copy);
    std::printf("scope, kept name                      %7.1f ns (x%.1f the copy)\n", kept, kept / copy);
    return 0;
}
