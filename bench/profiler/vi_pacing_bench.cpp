// The slow scanout details on one core: the workload event index filled over 1,000,000 spans and the
// details of 10,000 slow scanouts read through it, next to one plain scan of the same spans for a single
// scanout's workload (what each scanout would cost without the index), each the median of five runs.

#include "bench_support/median.hpp"
#include "vi_pacing.hpp"

#include <cstdio>
#include <string_view>
#include <vector>

int main() {
    constexpr uint64_t kSpans = 1'000'000;
    constexpr uint64_t kScanouts = 10'000;
    constexpr uint64_t kWorkloads = 100'000;
    std::vector<RE64::Event> events(kSpans);
    std::vector<const RE64::Event*> spans;
    for (uint64_t i = 0; i < kSpans; i++) {
        const bool batch = i % 4 == 0;
        RE64::Event& event = events[i];
        event = RE64::makeEvent(RE64::PerformanceCategory::Frame, RE64::EventKind::Duration);
        RE64::copyEventName(event, batch ? "Workload.InterpolationBatch" : "GPU.Frame");
        event.timestampNs = i * 1'000'000;
        event.durationNs = 4'000'000 + (i % 7) * 100'000;
        event.argument0 = batch ? 2 : i % kWorkloads;
        event.argument1 = batch ? (uint64_t(30) << 32) | 60 : i % 3;
        event.correlationId = batch ? i % kWorkloads : 0;
        spans.push_back(&event);
    }
    std::vector<RE64::Event> scanouts(kScanouts);
    for (uint64_t i = 0; i < kScanouts; i++) {
        scanouts[i] = RE64::makeEvent(RE64::PerformanceCategory::Frame, RE64::EventKind::Duration);
        RE64::copyEventName(scanouts[i], "Present.ActualScanoutInterval");
        scanouts[i].durationNs = 40'000'000;
        scanouts[i].argument0 = (i * 7) % kWorkloads;
        scanouts[i].argument1 = i % 3;
    }
    double sink = 0.0;
    const double indexed = dwg::bench::median_ms(5, [&] {
        RE64::WorkloadEventIndex index;
        for (uint64_t i = 0; i < kSpans; i++) {
            index.observe(*spans[i], i);
        }
        for (const RE64::Event& scanout : scanouts) {
            sink += RE64::scanoutDetails(scanout, spans, index).gpuWorkloadMs;
        }
        return true;
    });
    const double scanned = dwg::bench::median_ms(5, [&] {
        const RE64::Event& scanout = scanouts[1];
        for (const RE64::Event* span : spans) {
            if (RE64::eventName(*span) == std::string_view("GPU.Frame") && span->argument0 == scanout.argument0 &&
                span->argument1 == scanout.argument1) {
                sink += double(span->durationNs) / 1e6;
            }
        }
        return true;
    });
    std::printf("workload index over 1M spans + 10,000 scanout details  %9.3f ms\n", indexed);
    std::printf("one plain scan of the spans for a single scanout        %9.3f ms  (%.0f)\n", scanned, sink);
    std::printf("ratio indexed / one scan                               %9.3f\n", indexed / scanned);
    return 0;
}
