// The recording interface on the profiler's own recorder: which durations, instants and counters the
// acceptance policy keeps, the per-thread sampler, metadata and names, scopes, GPU durations, and the
// fields each call's values land in.
#include "acceptance_policy.hpp"
#include "profiler_world.hpp"
#include "state_recorder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

using profiler_test::recorded;
using profiler_test::Recording;
using profiler_test::Settings;
using profiler_test::smallStores;
using profiler_test::written;
using RE64::Event;
using RE64::PerformanceCategory;
using RE64::PerformanceProfiler;

class ProfilerRecording : public testing::Test {
protected:
    dwg::test::TempFolder folder_{"profiler-recording"};
};

enum class Call { Duration, Instant, CriticalInstant, Counter };
enum class Verdict { Kept, Dropped, Sampled };

struct PolicyCase {
    const char* profile; // "detailed", "low overhead" or "passive"
    Call call;
    const char* name;
    PerformanceCategory category;
    uint64_t amount; // a duration's length, a counter's correlation
    Verdict verdict;
};

TEST_F(ProfilerRecording, TheAcceptancePolicyKeepsDropsOrSamplesByModeNameCategoryAndLength) {
    using enum PerformanceCategory;
    const PolicyCase cases[] = {
        {"detailed", Call::Duration, "Stage.Work", Cpu, 249'999, Verdict::Dropped},
        {"detailed", Call::Duration, "Stage.Work", Cpu, 250'000, Verdict::Sampled},
        {"detailed", Call::Duration, "Stage.Work", Cpu, 25'000'499, Verdict::Sampled},
        {"detailed", Call::Duration, "Stage.Work", Cpu, 25'000'500, Verdict::Kept},
        {"detailed", Call::Duration, "Stage.Work", Gpu, 10, Verdict::Kept},
        {"detailed", Call::Duration, "Stage.Work", Compile, 10, Verdict::Kept},
        {"detailed", Call::Duration, "Stage.Work", Io, 10, Verdict::Kept},
        {"detailed", Call::Duration, "Stage.Work", Wait, 10, Verdict::Dropped},
        {"detailed", Call::Duration, "Present.AnyWait", Cpu, 10, Verdict::Kept},
        {"detailed", Call::Duration, "Workload.PreviousPresentWait", Cpu, 10, Verdict::Kept},
        {"detailed", Call::Duration, "FrameProduction.GraphicsTaskActionWork", Cpu, 10, Verdict::Kept},
        {"detailed", Call::Duration, "RenderWorker.QueueSubmit", Cpu, 100'000, Verdict::Dropped},
        {"detailed", Call::Duration, "RenderWorker.QueueSubmit", Cpu, 300'000, Verdict::Kept},
        {"detailed", Call::Duration, "Backend.Vulkan.DriverSubmit", Gpu, 10, Verdict::Kept},
        {"detailed", Call::Counter, "Stage.Count", Counter, 0, Verdict::Kept},
        {"detailed", Call::Counter, "Stage.Count", Counter, 1, Verdict::Dropped},
        {"detailed", Call::Counter, "Stage.Count", Counter, 15, Verdict::Dropped},
        {"detailed", Call::Counter, "Stage.Count", Counter, 16, Verdict::Kept},
        {"detailed", Call::Counter, "Stage.Count", Counter, 32, Verdict::Kept},
        {"detailed", Call::Counter, "Renderer.GPU.DurationMs", Counter, 5, Verdict::Kept},
        {"detailed", Call::Counter, "Renderer.SampledWorkload.Draws", Counter, 5, Verdict::Kept},
        {"detailed", Call::Counter, "Renderer.PairCount", Counter, 5, Verdict::Kept},
        {"detailed", Call::Counter, "Renderer.Context.Workloads", Counter, 5, Verdict::Kept},
        {"detailed", Call::Counter, "Renderer.Context.Other", Counter, 5, Verdict::Dropped},
        {"detailed", Call::Instant, "Present.OutputFrame", Cpu, 0, Verdict::Kept},
        {"low overhead", Call::Duration, "Renderer.Frame", Cpu, 10'000, Verdict::Kept},
        {"low overhead", Call::Duration, "State.FullSync", Cpu, 499'999, Verdict::Dropped},
        {"low overhead", Call::Duration, "State.FullSync", Cpu, 500'000, Verdict::Kept},
        {"low overhead", Call::Duration, "Present.AnyWait", Cpu, 10, Verdict::Dropped},
        {"low overhead", Call::Instant, "Host.Context.World", Cpu, 0, Verdict::Kept},
        {"low overhead", Call::Instant, "Present.Enqueued", Cpu, 0, Verdict::Kept},
        {"low overhead", Call::Instant, "Host.DiagnosticCaptureContent", Cpu, 0, Verdict::Kept},
        {"low overhead", Call::Instant, "Present.OutputFrame", Cpu, 0, Verdict::Dropped},
        {"low overhead", Call::CriticalInstant, "Present.OutputFrame", Cpu, 0, Verdict::Kept},
        {"passive", Call::Duration, "Stage.Work", Cpu, 1, Verdict::Kept},
        {"passive", Call::Duration, "RenderWorker.QueueSubmit", Cpu, 1, Verdict::Kept},
        {"passive", Call::Counter, "Stage.Count", Counter, 5, Verdict::Kept},
    };
    const std::map<std::string, Settings> profiles = {{"detailed", {{"RE64_PROFILE_MODE", "detailed"}}},
                                                      {"low overhead", {{"RE64_PROFILE_LOW_OVERHEAD", "1"}}},
                                                      {"passive", {{"RE64_PROFILE_MODE", "passive"}}}};
    for (const auto& [profile, settings] : profiles) {
        Recording record(folder_, settings);
        for (const PolicyCase& c : cases) {
            if (profile != c.profile) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << profile << " " << c.name << " " << c.amount);
            const uint64_t before = written(*record);
            const uint64_t eligible = record->routineDurationEligible;
            switch (c.call) {
            case Call::Duration:
                PerformanceProfiler::recordDuration(c.category, c.name, 1000, 1000 + c.amount, 0, 0, 0);
                break;
            case Call::Instant: PerformanceProfiler::recordInstant(c.category, c.name, 0, 0, 0); break;
            case Call::CriticalInstant: PerformanceProfiler::recordCriticalInstant(c.category, c.name, 0, 0, 0); break;
            case Call::Counter: PerformanceProfiler::recordCounter(c.name, 1.0, c.amount, 0, 0); break;
            }
            EXPECT_EQ(record->routineDurationEligible - eligible, c.verdict == Verdict::Sampled ? 1u : 0u);
            if (c.verdict != Verdict::Sampled) {
                EXPECT_EQ(written(*record) - before, c.verdict == Verdict::Kept ? 1u : 0u);
            }
        }
    }
}

TEST_F(ProfilerRecording, TheSamplerKeepsOneRandomDurationPerStratumAndFallsBackPastItsTable) {
    Recording record(folder_, {{"RE64_PROFILE_MODE", "detailed"}, {"RE64_PROFILE_MAX_EVENTS", "2048"}});
    for (uint64_t i = 0; i < 32; i++) {
        PerformanceProfiler::recordDuration(PerformanceCategory::Cpu, "Stage.Sampled", 1000, 301'000, i, 0, 0);
    }
    std::vector<uint64_t> kept;
    for (const Event& event : recorded(*record)) {
        kept.push_back(event.argument0);
    }
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_LT(kept[0], 16u);
    EXPECT_GE(kept[1], 16u);
    EXPECT_EQ(record->routineDurationEligible.load(), 32u);
    EXPECT_EQ(record->routineDurationSelected.load(), 2u);

    // 127 more names fill the thread's table; the next one finds no entry and is recorded.
    std::vector<std::string> names;
    for (int i = 0; i < 128; i++) {
        names.push_back("Stage.Name" + std::to_string(i));
    }
    for (int i = 0; i < 127; i++) {
        PerformanceProfiler::recordDuration(PerformanceCategory::Cpu, names[size_t(i)].c_str(), 1000, 301'000, 0, 0, 0);
    }
    EXPECT_EQ(record->routineSamplingCapacityFallback.load(), 0u);
    const uint64_t before = written(*record);
    PerformanceProfiler::recordDuration(PerformanceCategory::Cpu, names[127].c_str(), 1000, 301'000, 0, 0, 0);
    EXPECT_EQ(record->routineSamplingCapacityFallback.load(), 1u);
    EXPECT_EQ(written(*record) - before, 1u);
    // The same name in another category is another stratum, and also finds no entry.
    PerformanceProfiler::recordDuration(PerformanceCategory::Wait, "Stage.Sampled", 1000, 301'000, 0, 0, 0);
    EXPECT_EQ(record->routineSamplingCapacityFallback.load(), 2u);
}

TEST(ProfilerSampler, EachPositionOfAStratumIsChosenAlike) {
    RE64::SamplerEntry entry{};
    entry.random = 0x9E3779B97F4A7C15ull;
    std::array<int, 16> chosen{};
    for (int stratum = 0; stratum < 16'000; stratum++) {
        int admitted = 0;
        for (int position = 0; position < 16; position++) {
            if (RE64::admitToStratum(entry, 16)) {
                chosen[size_t(position)]++;
                admitted++;
            }
        }
        ASSERT_EQ(admitted, 1);
    }
    for (int count : chosen) {
        EXPECT_NEAR(count, 1000, 250);
    }
}

TEST_F(ProfilerRecording, MetadataIsBoundedAndItsFixedKeysKeepTheirValue) {
    Recording record(folder_, {});
    const auto size = [&] { return record->metadata.size(); };
    const std::string sessionId = record->metadata.at("session_id");
    struct Case {
        std::string key, value;
        bool accepted;
    } const cases[] = {
        {std::string(256, 'k'), "v", true},     {std::string(257, 'k'), "v", false},
        {"long", std::string(4096, 'v'), true}, {"long", std::string(4097, 'v'), false},
        {"session_id", "another", false},       {"session_id", sessionId, true},
        {"bad\xC0\x80", "v", false},            {"nul", std::string("a\0b", 3), true},
        {"producer.note", "first", true},       {"producer.note", "second", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.substr(0, 20));
        const uint64_t invalid = record->invalidEvents;
        const size_t keys = size();
        const bool existed = record->metadata.contains(c.key);
        PerformanceProfiler::setMetadata(c.key.c_str(), c.value.c_str());
        EXPECT_EQ(record->invalidEvents - invalid, c.accepted ? 0u : 1u);
        if (c.accepted) {
            EXPECT_EQ(record->metadata.at(c.key), std::string(c.value.c_str())) << "values are C strings";
        }
        EXPECT_EQ(size(), keys + (c.accepted && !existed ? 1 : 0));
    }
    EXPECT_EQ(record->metadata.at("session_id"), sessionId);
    for (size_t i = size(); i < 2048; i++) {
        PerformanceProfiler::setMetadata(("filler." + std::to_string(i)).c_str(), "x");
    }
    ASSERT_EQ(size(), 2048u);
    const uint64_t invalid = record->invalidEvents;
    PerformanceProfiler::setMetadata("one.too.many", "x");
    PerformanceProfiler::setMetadata("producer.note", "third");
    EXPECT_EQ(record->invalidEvents - invalid, 1u);
    EXPECT_EQ(record->metadata.at("producer.note"), "third") << "a held key may still change";
}

TEST_F(ProfilerRecording, ThreadNamesStayFirstAndRenderWorkersPastTheTableAreCounted) {
    Recording record(folder_, {});
    PerformanceProfiler::setThreadName("RE64 Present");
    PerformanceProfiler::setThreadName("Renamed");
    PerformanceProfiler::setThreadName(std::string(80, 'n').c_str());
    const uint32_t id = RE64::passiveThreadId(*record);
    EXPECT_STREQ(record->threadNames[id - 1], "RE64 Present");
    EXPECT_EQ(record->invalidEvents.load(), 1u);

    PerformanceProfiler::registerRenderWorker(1, std::string(64, 'w').c_str(), 0, 0, 1);
    EXPECT_EQ(record->invalidEvents.load(), 2u);
    for (uint64_t worker = 1; worker <= 1025; worker++) {
        PerformanceProfiler::registerRenderWorker(worker, "Worker", worker + 10, worker + 20, 2);
    }
    EXPECT_EQ(record->renderWorkerOverflow.load(), 1u);
    EXPECT_EQ(record->renderWorkers[1023].workerId, 1024u);
    EXPECT_EQ(record->renderWorkers[1023].secondQueueId, 1044u);
    EXPECT_STREQ(record->renderWorkers[1023].name, "Worker");
}

TEST_F(ProfilerRecording, AScopeMeasuresItsThreadCpuTimeOnlyWhenItEndsWhereItBegan) {
    Recording record(folder_, {{"RE64_PROFILE_MODE", "detailed"}});
    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    {
        RE64::PerformanceScope scope(PerformanceCategory::Cpu, "Present.OutputFrame", 0, 0, 0);
        // Spin on the thread's CPU clock, not a wall-clock wait: 30 ms of this thread's CPU time.
        const uint64_t start = RE64::threadCpuNanoseconds();
        while (RE64::threadCpuNanoseconds() - start < 30'000'000) {
        }
    }
    getrusage(RUSAGE_THREAD, &after);
    const auto micros = [](const rusage& usage) {
        return (uint64_t(usage.ru_utime.tv_sec) + uint64_t(usage.ru_stime.tv_sec)) * 1'000'000 +
               uint64_t(usage.ru_utime.tv_usec) + uint64_t(usage.ru_stime.tv_usec);
    };
    // Measured and, as a presentation name, kept whatever its length.
    std::optional<RE64::PerformanceScope> elsewhere;
    elsewhere.emplace(PerformanceCategory::Cpu, "Present.OutputFrame", 0, 0, 0);
    std::thread([&] { elsewhere->end(); }).join();

    const std::vector<Event> events = recorded(*record);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].threadScope, 1);
    ASSERT_EQ(events[0].threadCpuMeasured, 1);
    const double tickNs = 1e9 / double(sysconf(_SC_CLK_TCK));
    // At least the spin, and no more than the thread's CPU time around the whole scope, which also
    // pays for the thread's first event (its store is touched then).
    EXPECT_GE(events[0].threadCpuDurationNs, 30'000'000u);
    EXPECT_LE(double(events[0].threadCpuDurationNs), double(micros(after) - micros(before)) * 1000.0 + tickNs);
    EXPECT_EQ(events[1].threadScope, 0);
    EXPECT_EQ(events[1].threadCpuMeasured, 0);
    EXPECT_EQ(events[1].threadCpuDurationNs, 0u);
    EXPECT_FALSE(PerformanceProfiler::shouldMeasureThreadCpu("Stage.Other"));
    Recording passive(folder_, {{"RE64_PROFILE_MODE", "passive"}});
    EXPECT_FALSE(PerformanceProfiler::shouldMeasureThreadCpu("State.FullSync")) << "never in passive mode";
}

TEST_F(ProfilerRecording, EachCallsValuesLandInTheirFieldsAsTheCallersPassThem) {
    Recording record(folder_, {{"RE64_PROFILE_MODE", "gpu"}});
    // Durations as every caller passes them: the two arguments, then the correlation.
    PerformanceProfiler::recordDuration(PerformanceCategory::Io, "Stage.Duration", 100, 350, 0xA0, 0xA1, 0xC0);
    { RE64::PerformanceScope scope(PerformanceCategory::Io, "Stage.Scope", 0xB0, 0xB1, 0xC1); }
    PerformanceProfiler::recordInstant(PerformanceCategory::Frame, "Stage.Instant", 0xC2, 0xD0, 0xD1);
    PerformanceProfiler::recordCounter("Stage.Counter", 2.5, 0xC3, 0xE0, 0xE1);
    PerformanceProfiler::recordGPUDuration("GPU.Early", 1000, 6000, 4000, 0xC4, 0xF0, 0xF1);
    PerformanceProfiler::recordGPUDuration("GPU.Late", 1000, 6000, 9000, 0xC5, 0, 0);
    PerformanceProfiler::recordGPUDuration("GPU.Backwards", 6000, 1000, 9000, 0, 0, 0);
    PerformanceProfiler::recordCounter("Stage.NaN", std::nan(""), 0, 0, 0);
    PerformanceProfiler::recordInstant(PerformanceCategory::Frame, "Bad\xFF", 0, 0, 0);
    PerformanceProfiler::recordDuration(PerformanceCategory::Io, "", 1, 2, 0, 0, 0);
    PerformanceProfiler::recordDuration(PerformanceCategory::Io, "Stage.Backwards", 2, 1, 0, 0, 0);

    const std::vector<Event> events = recorded(*record);
    ASSERT_EQ(events.size(), 6u);
    const auto fields = [](const Event& e) {
        return std::vector<uint64_t>{e.correlationId, e.argument0, e.argument1, e.kind, e.category};
    };
    EXPECT_EQ(RE64::eventName(events[0]), "Stage.Duration");
    EXPECT_EQ(fields(events[0]), (std::vector<uint64_t>{0xC0, 0xA0, 0xA1, 0, 7}));
    EXPECT_EQ(events[0].timestampNs, 100u);
    EXPECT_EQ(events[0].durationNs, 250u);
    EXPECT_EQ(fields(events[1]), (std::vector<uint64_t>{0xC1, 0xB0, 0xB1, 0, 7}));
    EXPECT_EQ(events[1].threadScope, 1);
    EXPECT_EQ(fields(events[2]), (std::vector<uint64_t>{0xC2, 0xD0, 0xD1, 1, 0}));
    EXPECT_EQ(fields(events[3]), (std::vector<uint64_t>{0xC3, 0xE0, 0xE1, 2, 8}));
    EXPECT_EQ(events[3].value, 2.5);
    EXPECT_EQ(fields(events[4]), (std::vector<uint64_t>{0xC4, 0xF0, 0xF1, 0, 2}));
    EXPECT_EQ(events[4].timestampNs, 0u) << "observed before the duration could have begun";
    EXPECT_EQ(events[4].gpuClock, 1);
    EXPECT_EQ(events[4].gpuStartNs, 1000u);
    EXPECT_EQ(events[4].gpuEndNs, 6000u);
    EXPECT_EQ(events[5].timestampNs, 4000u);
    EXPECT_EQ(events[5].durationNs, 5000u);
    // The backwards GPU duration, NaN, the bad and the empty name; a duration ending before it
    // starts is dropped without a count.
    EXPECT_EQ(record->invalidEvents.load(), 4u);
    EXPECT_EQ(record->droppedEvents.load(), 4u);
}

TEST_F(ProfilerRecording, QueriesAndObserverCountersFollowTheRecord) {
    Recording record(folder_, {{"RE64_PROFILE_LOW_OVERHEAD", "1"}, {"RE64_PROFILE_GPU", "1"}});
    EXPECT_EQ(PerformanceProfiler::mode(), 3u);
    EXPECT_TRUE(PerformanceProfiler::captureEnabled());
    EXPECT_TRUE(PerformanceProfiler::shouldRecordDuration("Anything"));
    EXPECT_TRUE(PerformanceProfiler::lowOverheadEnabled());
    EXPECT_TRUE(PerformanceProfiler::startDisplayObservation(nullptr, 0));
    EXPECT_EQ(PerformanceProfiler::gpuFrameSampleInterval(), 8u);
    PerformanceProfiler::noteGPUQueryCommand(3);
    PerformanceProfiler::noteBackendFenceStatusQuery();
    PerformanceProfiler::noteSecondaryGraphicsDevice(2);
    PerformanceProfiler::noteFramePathAllocation(5);
    record->capturing = false;
    EXPECT_FALSE(PerformanceProfiler::enabled());
    EXPECT_FALSE(PerformanceProfiler::captureEnabled());
    EXPECT_FALSE(PerformanceProfiler::gpuInstrumentationEnabled());
    EXPECT_TRUE(PerformanceProfiler::gpuInstrumentationConfigured());
    EXPECT_TRUE(PerformanceProfiler::lowOverheadEnabled()) << "capturing is not consulted";
    PerformanceProfiler::noteFramePathAllocation(1);
    EXPECT_EQ(record->gpuQueryCommands.load(), 3u);
    EXPECT_EQ(record->backendFenceStatusQueries.load(), 1u);
    EXPECT_EQ(record->secondaryGraphicsDevices.load(), 2u);
    EXPECT_EQ(record->framePathAllocations.load(), 6u) << "counted while stopped too";
    record->captureStartNs = 5000;
    record->capturing = true;
    PerformanceProfiler::recordDuration(PerformanceCategory::Cpu, "Renderer.Frame", 4000, 6000, 0, 0, 0);
    EXPECT_EQ(record->interruptedScopes.load(), 1u);
    EXPECT_EQ(written(*record), 0u);
}

} // namespace
