// The whole summary on one core: writeSummary over 1,000,000 retained events (the single pass over
// the events, every analysis and the verdict, the text, hashing and the file), next to the count
// routines over the same events, each the median of five runs.

#include "bench_record.hpp"
#include "bench_support/median.hpp"
#include "event_counts.hpp"
#include "summary_writer.hpp"

#include <cstdio>
#include <string>

int main() {
    constexpr uint64_t kEvents = 1'000'000;
    dwg::test::TempFolder folder("bench-summary");
    const auto record = profiler_bench::started(folder, {{"RE64_PROFILE_MODE", "detailed"},
                                                         {"RE64_PROFILE_MAX_EVENTS", "1024"},
                                                         {"RE64_PROFILE_EVENT_CAPACITY", "1024"}});
    const profiler_bench::RetainedEvents retained(kEvents);
    const std::vector<RE64::ThreadBuffer*>& buffers = retained.buffers();

    int run = 0;
    const double summary = dwg::bench::median_ms(5, [&] {
        RE64::ProfilerDetail::ContentDigest digest;
        return RE64::writeSummary(*record, buffers, folder.path() / ("summary" + std::to_string(++run) + ".json"), digest);
    });
    uint64_t sink = 0;
    const double counts = dwg::bench::median_ms(5, [&] {
        sink += RE64::recordedEventCount(buffers) + RE64::droppedEventCount(*record, buffers) +
                RE64::omittedTraceEvents(*record, buffers);
        return true;
    });
    std::printf("writeSummary, 1M events              %9.3f ms\n", summary);
    std::printf("count routines over the same events  %9.3f ms  (%llu)\n", counts, static_cast<unsigned long long>(sink));
    std::printf("ratio summary / counts               %9.3f\n", summary / counts);
    return 0;
}
