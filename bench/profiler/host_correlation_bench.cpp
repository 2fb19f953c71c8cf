// The whole summary on one core over 1,000,000 retained events of a run with host observation (host
// samples every second with their processes, measured frame scopes, VI intervals with misses,
// background uploads and pacing results), next to writeTrace of the same events, each the median of
// three runs; and the peak memory writeSummary adds (the resident high-water mark, reset before the
// write) per retained event.

#include "bench_record.hpp"
#include "bench_support/median.hpp"
#include "summary_writer.hpp"
#include "trace_writer.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

uint64_t hostBenchStatusKiB(const char* key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key, 0) == 0) {
            return std::stoull(line.substr(std::string(key).size()));
        }
    }
    return 0;
}

bool hostBenchResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

// One event of the mix at position i, 1 ms apart.
void hostBenchEvent(RE64::Event& event, uint64_t i) {
    using RE64::EventKind;
    using RE64::PerformanceCategory;
    const uint64_t t = 1'000'000'000 + i * 1'000'000;
    const uint64_t sample = t / 1'000'000'000;
    switch (i % 10) {
    case 0: case 1: case 2: case 3: case 4:
        event = RE64::makeEvent(PerformanceCategory::Cpu, EventKind::Duration);
        RE64::copyEventName(event, i % 10 == 4 ? "State.FullSync" : "Renderer.Frame");
        event.durationNs = 2'000'000 + (i % 977) * 10'000;
        event.threadCpuMeasured = 1;
        event.threadCpuDurationNs = event.durationNs / (1 + i % 3);
        break;
    case 5:
        event = RE64::makeEvent(PerformanceCategory::Frame, EventKind::Duration);
        RE64::copyEventName(event, "FrameProduction.RuntimeVIInterval");
        event.durationNs = i % 7 == 0 ? 30'000'000 : 16'000'000;
        break;
    case 6:
        event = RE64::makeEvent(PerformanceCategory::Upload, EventKind::Duration);
        RE64::copyEventName(event, i % 4 == 0 ? "Texture.Upload" : "Buffer.Upload");
        event.durationNs = 500'000 + (i % 13) * 100'000;
        break;
    case 7:
    case 8: {
        static const char* names[] = {"Host.SystemCPUPercent", "Host.ExternalCPUPercent", "Host.ExternalGPUPercent",
                                      "Host.AvailableMemoryMiB", "Host.ProcessCPU.41.tool", "Host.ProcessGPU.41.tool",
                                      "Host.ProcessMemoryMiB.41.tool", "Host.ProcessCPU.77.other"};
        event = RE64::makeEvent(PerformanceCategory::Counter, EventKind::Counter);
        RE64::copyEventName(event, names[(i / 10 * 2 + i % 10 - 7) % 8]);
        event.value = double(i % 101);
        event.correlationId = sample;
        break;
    }
    default:
        event = RE64::makeEvent(PerformanceCategory::Pacing, EventKind::Instant);
        RE64::copyEventName(event, "Present.ManualPacingResult");
        event.argument1 = (i % 5) * 1'000'000;
        break;
    }
    event.timestampNs = t;
    event.producerThreadId = 1;
    event.osThreadId = 4000;
    event.producerSequence = i + 1;
}

} // namespace

int main() {
    constexpr uint64_t kEvents = 1'000'000;
    dwg::test::TempFolder folder("bench-host-correlation");
    const auto record = profiler_bench::started(folder, {{"RE64_PROFILE_MODE", "detailed"},
                                                         {"RE64_PROFILE_MAX_EVENTS", "1024"},
                                                         {"RE64_PROFILE_EVENT_CAPACITY", "1024"}});
    std::vector<RE64::Event> events(kEvents);
    for (uint64_t i = 0; i < kEvents; i++) {
        hostBenchEvent(events[i], i);
    }
    RE64::ThreadBuffer buffer;
    for (uint64_t first = 0; first < kEvents; first += RE64::kArenaBlockEvents) {
        buffer.blocks.push_back(&events[first]);
    }
    buffer.blockCount = buffer.blocks.size();
    buffer.retainedCount.store(kEvents);
    const std::vector<RE64::ThreadBuffer*> buffers = {&buffer};

    int run = 0;
    const auto nextPath = [&](const char* kind) { return folder.path() / (kind + std::to_string(++run) + ".json"); };
    const bool peakResettable = hostBenchResetPeak();
    const uint64_t residentBefore = hostBenchStatusKiB("VmRSS:");
    const double summary = dwg::bench::median_ms(3, [&] {
        RE64::ProfilerDetail::ContentDigest digest;
        std::lock_guard lock(record->metadataMutex);
        return RE64::writeSummary(*record, buffers, nextPath("summary"), digest);
    });
    const uint64_t peak = hostBenchStatusKiB("VmHWM:");
    const uint64_t peakAddedKiB = peak - std::min(peak, residentBefore);
    const double trace = dwg::bench::median_ms(3, [&] {
        RE64::ProfilerDetail::ContentDigest digest;
        return RE64::writeTrace(*record, buffers, nextPath("trace"), digest);
    });
    std::printf("writeSummary, 1M events with host samples  %9.3f ms\n", summary);
    std::printf("writeTrace of the same events              %9.3f ms\n", trace);
    std::printf("ratio summary / trace                      %9.3f\n", summary / trace);
    if (peakResettable) {
        std::printf("peak memory added per retained event       %9.1f bytes  (%llu KiB)\n",
                    double(peakAddedKiB) * 1024.0 / double(kEvents), static_cast<unsigned long long>(peakAddedKiB));
    } else {
        std::printf("peak memory added: the high-water mark cannot be reset here\n");
    }
    return 0;
}
