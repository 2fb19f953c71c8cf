// The summary's presentation and display analysis on one core: the pass's presentation lists and the
// analysis over 1,000,000 retained presentation events, next to one pass that only counts the same
// events by name, each the median of five runs.

#include "bench_support/median.hpp"
#include "presentation_analysis.hpp"
#include "profiler_settings.hpp"

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

int main() {
    constexpr uint64_t kEvents = 1'000'000;
    const char* const names[] = {"Present.Submitted", "Present.ActualScanoutInterval", "Present.PendingDepthChanged",
                                 "Workload.InterpolationBatch", "Present.DesktopOutputChangeInterval",
                                 "Present.Dequeued", "Present.InterpolationResolved", "Present.InterpolationBlocked"};
    std::vector<RE64::Event> events(kEvents);
    for (uint64_t i = 0; i < kEvents; i++) {
        const char* name = names[i % std::size(names)];
        const bool duration = std::string(name).find("Interval") != std::string::npos ||
                              std::string(name) == "Workload.InterpolationBatch";
        RE64::Event& event = events[i];
        event = RE64::makeEvent(RE64::PerformanceCategory::Frame,
                                duration ? RE64::EventKind::Duration : RE64::EventKind::Instant);
        RE64::copyEventName(event, name);
        event.timestampNs = i * 2'000'000;
        event.durationNs = duration ? 16'000'000 + (i % 7) * 100'000 : 0;
        event.argument0 = i % 3 == 0 ? 2 : i;
        event.argument1 = (uint64_t(30) << 32) | 60;
        event.correlationId = i / 8;
    }
    const RE64::ProfilerSettings settings;
    const std::map<std::string, std::string> metadata = {{"swapchain_present_mode", "fifo"}};
    uint64_t sink = 0;
    const double analysed = dwg::bench::median_ms(5, [&] {
        RE64::PresentationEvents lists;
        for (const RE64::Event& event : events) {
            lists.observe(event);
        }
        const RE64::PresentationAnalysis analysis = RE64::analysePresentation(lists, settings, metadata);
        sink += analysis.observedFigures.count;
        return true;
    });
    const double counted = dwg::bench::median_ms(5, [&] {
        std::unordered_map<std::string_view, uint64_t> counts;
        for (const RE64::Event& event : events) {
            counts[RE64::eventName(event)]++;
        }
        sink += counts.size();
        return true;
    });
    std::printf("presentation lists and analysis, 1M events  %9.3f ms\n", analysed);
    std::printf("count by name over the same events          %9.3f ms  (%llu)\n", counted,
                static_cast<unsigned long long>(sink));
    std::printf("ratio analysis / count                      %9.3f\n", analysed / counted);
    return 0;
}
