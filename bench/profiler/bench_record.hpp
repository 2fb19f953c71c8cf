#pragma once

// A profiler record for a benchmark, started from a table of settings with its output in a folder of
// the benchmark's own; the program ends with status 1 when it does not start, since no figure would
// mean anything.

#include "profiler_state.hpp"

#include "test_support/files.hpp"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace profiler_bench {

using Settings = std::map<std::string, std::string>;

inline std::unique_ptr<RE64::ProfilerState> started(const dwg::test::TempFolder& folder, Settings settings) {
    static int runs = 0;
    settings["RE64_PROFILE_OUTPUT"] = (folder.path() / ("bench" + std::to_string(++runs) + ".json")).string();
    auto record = RE64::buildProfilerState([&settings](const char* name) -> const char* {
        const auto found = settings.find(name);
        return found != settings.end() ? found->second.c_str() : nullptr;
    });
    if (!record->enabled) {
        std::fprintf(stderr, "the profiler did not start\n");
        std::exit(1);
    }
    return record;
}

// `count` events (durations, instants and counters over four names) retained in one producer slot's
// blocks, as the end of a run finds them.
class RetainedEvents {
public:
    explicit RetainedEvents(uint64_t count) : events_(count) {
        const char* names[] = {"Renderer.Frame", "Workload.InterpolationBatch", "Present.Submitted",
                               "Renderer.GPU.DurationMs"};
        for (uint64_t i = 0; i < count; i++) {
            RE64::Event& event = events_[i];
            const auto kind = RE64::EventKind(i % 3);
            event = RE64::makeEvent(kind == RE64::EventKind::Counter ? RE64::PerformanceCategory::Counter
                                                                     : RE64::PerformanceCategory::Frame,
                                    kind);
            RE64::copyEventName(event, names[i % 4]);
            event.timestampNs = 1'000'000'000 + i * 1000;
            event.durationNs = kind == RE64::EventKind::Duration ? 250 + i % 977 : 0;
            event.value = double(i) / 7.0;
            event.correlationId = i / 16;
            event.producerThreadId = 1 + uint32_t(i % 4);
            event.osThreadId = 4000 + i % 4;
            event.producerSequence = i + 1;
        }
        for (uint64_t first = 0; first < count; first += RE64::kArenaBlockEvents) {
            buffer_.blocks.push_back(&events_[first]);
        }
        buffer_.blockCount = buffer_.blocks.size();
        buffer_.retainedCount.store(count);
        list_ = {&buffer_};
    }
    const std::vector<RE64::ThreadBuffer*>& buffers() const { return list_; }

private:
    std::vector<RE64::Event> events_;
    RE64::ThreadBuffer buffer_;
    std::vector<RE64::ThreadBuffer*> list_;
};

} // namespace profiler_bench
