// The slow-frame attribution on one core: 10,000 slow frames attributed over an index of 1,000,000
// spans of mixed stages (critical path, background, cadence, bursts, producer backpressure), next to
// the interval-index queries of the same windows alone, each the median of five runs. The difference
// is the cost of classifying the returned spans and choosing each frame's cause.

#include "bench_support/median.hpp"
#include "slow_frame_attribution.hpp"

#include <cstdio>
#include <random>
#include <string_view>
#include <vector>

namespace {

struct BenchStage {
    std::string_view name;
    RE64::PerformanceCategory category;
};

constexpr BenchStage kBenchStages[] = {
    {"Renderer.RecordCommands", RE64::PerformanceCategory::Cpu},
    {"GPU.Scene", RE64::PerformanceCategory::Gpu},
    {"Renderer.FenceWait", RE64::PerformanceCategory::Wait},
    {"Present.PacingSleep", RE64::PerformanceCategory::Pacing},
    {"Renderer.UploadWait", RE64::PerformanceCategory::Upload},
    {"Renderer.TextureUpload", RE64::PerformanceCategory::Upload},
    {"Shader.Compile", RE64::PerformanceCategory::Compile},
    {"Renderer.Frame", RE64::PerformanceCategory::Cpu},
    {"FrameProduction.RuntimeVIInterval", RE64::PerformanceCategory::Frame},
    {"FrameProduction.RuntimeVIWakeDeadlineMiss", RE64::PerformanceCategory::Frame},
    {"FrameProduction.WorkloadProducerBackpressure", RE64::PerformanceCategory::Wait},
    {"Workload.InterpolationBatch", RE64::PerformanceCategory::Frame},
};

} // namespace

int main() {
    constexpr uint64_t kSpans = 1'000'000;
    constexpr uint64_t kFrames = 10'000;
    constexpr uint64_t kWorkloads = 50'000;
    std::mt19937_64 random(42);
    std::vector<RE64::Event> events(kSpans);
    std::vector<const RE64::Event*> spans;
    RE64::ProfilerDetail::IntervalIndex index;
    RE64::ProducerBackpressureMaps producers;
    // Spans start about 60 us apart and last up to 8 ms: a minute of a busy run.
    uint64_t clock = 0;
    for (uint64_t i = 0; i < kSpans; i++) {
        const BenchStage& stage = kBenchStages[random() % std::size(kBenchStages)];
        RE64::Event& event = events[i];
        event = RE64::makeEvent(stage.category, RE64::EventKind::Duration);
        RE64::copyEventName(event, stage.name);
        clock += random() % 120'000;
        event.timestampNs = clock;
        event.durationNs = 1 + random() % 8'000'000;
        event.argument0 = 1 + random() % 4;
        event.argument1 = (uint64_t(30) << 32) | 60;
        event.correlationId = random() % kWorkloads;
        index.addSpan(event.timestampNs, event.durationNs, i);
        producers.observe(event, i);
        spans.push_back(&event);
    }
    index.finish();

    // Each slow frame a 33 to 66 ms pair of submissions somewhere in the run.
    std::vector<RE64::Event> submitted(2 * kFrames);
    for (uint64_t i = 0; i < kFrames; i++) {
        RE64::Event& earlier = submitted[2 * i];
        RE64::Event& later = submitted[2 * i + 1];
        earlier = RE64::makeEvent(RE64::PerformanceCategory::Frame, RE64::EventKind::Instant);
        later = earlier;
        earlier.timestampNs = random() % clock;
        later.timestampNs = earlier.timestampNs + 33'000'000 + random() % 33'000'000;
        later.argument0 = random() % kWorkloads;
        later.correlationId = random() % kWorkloads;
    }
    const RE64::AttributionSpans sources{spans, index, producers};
    const RE64::AttributionRun run{16.667, 30, 25.0, 16.667};
    double sink = 0.0;
    const double attributed = dwg::bench::median_ms(5, [&] {
        RE64::SlowFrameAttributor attributor(sources, run);
        sink = 0.0;
        for (uint64_t i = 0; i < kFrames; i++) {
            const RE64::Event& earlier = submitted[2 * i];
            const RE64::Event& later = submitted[2 * i + 1];
            sink += attributor.attribute(earlier, later, double(later.timestampNs - earlier.timestampNs) / 1e6)
                        .evidenceMs;
        }
        return attributor.causes.excessMs.size() > 0;
    });
    std::vector<uint64_t> found;
    uint64_t ids = 0;
    const double queried = dwg::bench::median_ms(5, [&] {
        ids = 0;
        for (uint64_t i = 0; i < kFrames; i++) {
            index.overlapping(submitted[2 * i].timestampNs, submitted[2 * i + 1].timestampNs, found);
            ids += found.size();
        }
        return true;
    });
    std::printf("attribution of 10,000 slow frames over 1M spans  %9.3f ms  (%.0f ms of evidence)\n", attributed,
                sink);
    std::printf("interval-index queries of the same windows alone %9.3f ms  (%llu ids)\n", queried,
                static_cast<unsigned long long>(ids));
    std::printf("ratio attribution / queries                      %9.3f\n", attributed / queried);
    return 0;
}
