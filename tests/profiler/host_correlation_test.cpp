// The summary's host resource, deadline correlation and thread execution keys over synthetic event
// streams run through the real pass: one table of cases, each case's keys against their JSON Schema,
// the empty forms as golden lines, and a whole summary.
#include "host_correlation.hpp"
#include "presentation_analysis.hpp"
#include "profiler_settings.hpp"
#include "profiler_world.hpp"
#include "summary_writer.hpp"
#include "vi_pacing.hpp"

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <deque>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kHostMs = 1'000'000;
constexpr uint64_t kHostSecond = 1'000'000'000;

using HostMetadata = std::map<std::string, std::string>;

// Events that outlive the pass that points at them.
struct HostStream {
    std::deque<RE64::Event> events;

    RE64::Event& add(const std::string& name, RE64::EventKind kind, RE64::PerformanceCategory category,
                     uint64_t timestampNs, uint64_t durationNs = 0) {
        RE64::Event event = RE64::makeEvent(category, kind);
        EXPECT_TRUE(RE64::copyEventName(event, name)) << name;
        event.timestampNs = timestampNs;
        event.durationNs = durationNs;
        events.push_back(event);
        return events.back();
    }
    void counter(const std::string& name, uint64_t sample, uint64_t t, double value) {
        RE64::Event& event = add(name, RE64::EventKind::Counter, RE64::PerformanceCategory::Counter, t);
        event.correlationId = sample;
        event.value = value;
    }
    // One host sample's four system counters; a negative memory figure leaves it out.
    void sample(uint64_t id, uint64_t t, double externalCpu, double externalGpu = 0.0, double memory = 8192.0) {
        counter("Host.SystemCPUPercent", id, t - 3, 20.0);
        counter("Host.ExternalCPUPercent", id, t - 2, externalCpu);
        counter("Host.ExternalGPUPercent", id, t - 1, externalGpu);
        if (memory >= 0.0) {
            counter("Host.AvailableMemoryMiB", id, t, memory);
        }
    }
    void process(uint64_t sample, uint64_t t, const std::string& identity, double cpu, double gpu, double memory) {
        counter("Host.ProcessCPU." + identity, sample, t, cpu);
        counter("Host.ProcessGPU." + identity, sample, t, gpu);
        counter("Host.ProcessMemoryMiB." + identity, sample, t, memory);
    }
    // A runtime VI interval ending at `end`.
    void vi(uint64_t end, uint64_t durationNs) {
        add("FrameProduction.RuntimeVIInterval", RE64::EventKind::Duration, RE64::PerformanceCategory::Frame,
            end - durationNs, durationNs);
    }
    void measured(const std::string& name, uint64_t t, uint64_t durationNs, uint64_t cpuNs) {
        RE64::Event& event = add(name, RE64::EventKind::Duration, RE64::PerformanceCategory::Cpu, t, durationNs);
        event.threadCpuMeasured = 1;
        event.threadCpuDurationNs = cpuNs;
    }
    void pacing(uint64_t t, uint64_t overshootNs) {
        add("Present.ManualPacingResult", RE64::EventKind::Instant, RE64::PerformanceCategory::Pacing, t).argument1 =
            overshootNs;
    }
};

// The pass, the analyses this one reads, and this one, as the summary runs them.
struct HostRun {
    RE64::SummaryAnalysis pass;
    RE64::PresentationAnalysis presentation;
    RE64::ViPacing pacing;
    RE64::HostCorrelation host;

    HostRun(const HostStream& stream, const HostMetadata& metadata, const std::vector<uint64_t>& gpuMisses) {
        for (const RE64::Event& event : stream.events) {
            pass.observe(event);
        }
        pass.finish();
        RE64::ProfilerSettings settings;
        settings.warmupFrames = 0;
        settings.cooldownFrames = 0;
        settings.budgetMs = 16.667;
        presentation = RE64::analysePresentation(pass.presentationEvents, settings, metadata);
        pacing = RE64::analyseViPacing(pass.presentationEvents, presentation, pass.spans, pass.workloadSpans);
        host = RE64::analyseHostCorrelation({.counters = pass.counters,
                                             .observations = pass.hostObservations,
                                             .threads = pass.threadExecution,
                                             .spans = pass.spans,
                                             .spanIndex = pass.spanIndex,
                                             .presentationEvents = pass.presentationEvents,
                                             .presentation = presentation,
                                             .viPacing = pacing,
                                             .gpuDeadlineMissesNs = gpuMisses,
                                             .metadata = metadata});
    }
    std::string line(const std::string& key) const {
        std::string out;
        EXPECT_TRUE(RE64::appendHostCorrelationKey(out, key, host, pass.threadExecution)) << key;
        return out;
    }
    nlohmann::json value(const std::string& key) const {
        const std::string text = line(key);
        const size_t colon = text.find("\": ");
        return nlohmann::json::parse(text.substr(colon + 3, text.size() - colon - 5));
    }
    // The three keys as one JSON document, for the schema.
    std::string document() const {
        std::string text = "{\n" + line("host_resources") + line("deadline_correlations") + line("thread_execution");
        text.erase(text.size() - 2);
        return text + "\n}\n";
    }
};

struct HostCase {
    const char* label;
    HostMetadata metadata;
    std::vector<uint64_t> gpuMisses;
    std::function<void(HostStream&)> events;
    std::function<void(const HostRun&)> check;
};

// One sample at 2 s with 30 % external GPU and a VI miss inside its window.
void gpuPressureStream(HostStream& s) {
    s.sample(1, 2 * kHostSecond, 0.0, 30.0);
    s.vi(1500 * kHostMs, 30 * kHostMs);
}

void expectGpuPressure(const HostRun& run, bool pressure) {
    const auto h = run.value("host_resources");
    EXPECT_EQ(h["gpu_available"], pressure);
    EXPECT_EQ(h["external_gpu_p95_percent"], 30.0);
    EXPECT_EQ(h["external_pressure_observed"], pressure);
    EXPECT_EQ(h["resource_pressure_observed"], pressure);
    EXPECT_EQ(h["pressure_correlated_sample_window_count"], pressure ? 1 : 0);
    EXPECT_EQ(h["correlated_external_gpu_max_percent"], pressure ? 30.0 : 0.0);
}

void memoryStream(HostStream& s, double memory) {
    s.sample(1, 2 * kHostSecond, 0.0, 0.0, memory);
    s.vi(1500 * kHostMs, 30 * kHostMs);
}

void expectMemoryPressure(const HostRun& run, bool pressure) {
    const auto h = run.value("host_resources");
    EXPECT_EQ(h["external_pressure_observed"], pressure);
    EXPECT_EQ(h["pressure_correlated_sample_window_count"], pressure ? 1 : 0);
}

// Three overshoots of 5 ms, over the 1 ms floor of the tolerance; with `offCpu` the measured scope runs
// 30 times with 10 ms off the CPU, over half the 16.667 ms budget.
void pacingStream(HostStream& s, bool offCpu) {
    for (uint64_t i = 0; i < 3; i++) {
        s.pacing((1200 + 100 * i) * kHostMs, 5 * kHostMs);
    }
    s.pacing(1600 * kHostMs, 500'000); // under the floor
    s.sample(1, 2 * kHostSecond, 50.0);
    for (uint64_t i = 0; i < 30; i++) {
        s.measured("Renderer.Present", (3000 + 20 * i) * kHostMs, 12 * kHostMs, offCpu ? 2 * kHostMs : 12 * kHostMs);
    }
}

const std::vector<HostCase>& hostCases() {
    static const std::vector<HostCase> cases = {
        {"two deadlines in one pressured window count it once", {}, {1'600'000'000},
         [](HostStream& s) {
             s.sample(1, 2 * kHostSecond, 40.0, 10.0);
             s.process(1, 2 * kHostSecond, "7.busy", 30.0, 1.0, 300.0);
             s.sample(2, 3 * kHostSecond, 70.0);
             s.process(2, 3 * kHostSecond, "7.busy", 60.0, 2.0, 400.0);
             s.vi(1500 * kHostMs, 50 * kHostMs);
             s.vi(1700 * kHostMs, 50 * kHostMs);
         },
         [](const HostRun& run) {
             const auto h = run.value("host_resources");
             EXPECT_EQ(h["deadline_event_count"], 3);
             EXPECT_EQ(h["pressure_correlated_sample_window_count"], 1);
             EXPECT_EQ(h["correlated_external_cpu_max_percent"], 40.0);
             EXPECT_EQ(h["correlated_external_gpu_max_percent"], 10.0);
             ASSERT_EQ(h["correlated_external_processes"].size(), 1u);
             EXPECT_EQ(h["correlated_external_processes"][0],
                       nlohmann::json::parse(
                           R"({"identity":"7.busy","cpu_percent":30.0,"gpu_percent":1.0,"working_set_mib":300.0})"));
             EXPECT_TRUE(run.host.gpuSignal);
             EXPECT_EQ(h["contention_correlated_with_deadline_miss"], true);
         }},
        {"a pressured window without a signal is no contention", {}, {},
         [](HostStream& s) {
             s.sample(1, 2 * kHostSecond, 40.0);
             s.vi(1500 * kHostMs, 50 * kHostMs);
         },
         [](const HostRun& run) {
             const auto h = run.value("host_resources");
             EXPECT_EQ(h["pressure_correlated_sample_window_count"], 1);
             EXPECT_EQ(h["contention_correlated_with_deadline_miss"], false);
         }},
        {"only the first containing observation is tested", {}, {},
         [](HostStream& s) {
             s.sample(1, 2 * kHostSecond, 5.0);
             s.sample(2, 2500 * kHostMs, 60.0);
             s.process(2, 2500 * kHostMs, "9.late", 60.0, 0.0, 10.0);
             s.counter("Host.ExternalCPUPercent", 3, 0, 90.0); // no time: never tested
             s.vi(1900 * kHostMs, 30 * kHostMs);
         },
         [](const HostRun& run) {
             const auto h = run.value("host_resources");
             EXPECT_EQ(h["deadline_event_count"], 1);
             EXPECT_EQ(h["external_pressure_observed"], true);
             EXPECT_EQ(h["pressure_correlated_sample_window_count"], 0);
             EXPECT_EQ(h["correlated_external_cpu_max_percent"], 0.0);
             EXPECT_TRUE(h["correlated_external_processes"].empty());
             EXPECT_EQ(h["top_external_processes"].size(), 1u);
         }},
        {"a deadline at a window's start is outside it", {}, {},
         [](HostStream& s) {
             s.sample(1, 3250 * kHostMs, 60.0); // window (2 s, 3.25 s]
             s.vi(2 * kHostSecond, 30 * kHostMs);
         },
         [](const HostRun& run) { EXPECT_EQ(run.value("host_resources")["pressure_correlated_sample_window_count"], 0); }},
        {"external GPU 30 without host_gpu_sampling: no pressure", {}, {}, gpuPressureStream,
         [](const HostRun& run) { expectGpuPressure(run, false); }},
        {"external GPU 30 with unavailable_platform: no pressure", {{"host_gpu_sampling", "unavailable_platform"}}, {},
         gpuPressureStream, [](const HostRun& run) { expectGpuPressure(run, false); }},
        {"external GPU 30 with unavailable: no pressure", {{"host_gpu_sampling", "unavailable"}}, {},
         gpuPressureStream, [](const HostRun& run) { expectGpuPressure(run, false); }},
        {"external GPU 30 with GPU sampling: pressure", {{"host_gpu_sampling", "drm_fdinfo"}}, {}, gpuPressureStream,
         [](const HostRun& run) { expectGpuPressure(run, true); }},
        {"available memory p05 of 512 MiB: no pressure", {}, {}, [](HostStream& s) { memoryStream(s, 512.0); },
         [](const HostRun& run) { expectMemoryPressure(run, false); }},
        {"available memory p05 of 511.9 MiB: pressure", {}, {}, [](HostStream& s) { memoryStream(s, 511.9); },
         [](const HostRun& run) { expectMemoryPressure(run, true); }},
        {"system CPU p95 of 90 %: resource pressure only", {}, {},
         [](HostStream& s) {
             s.counter("Host.SystemCPUPercent", 1, kHostSecond, 90.0);
             s.counter("Host.ExternalCPUPercent", 1, kHostSecond, 24.999);
         },
         [](const HostRun& run) {
             const auto h = run.value("host_resources");
             EXPECT_EQ(h["available"], true);
             EXPECT_EQ(h["resource_pressure_observed"], true);
             EXPECT_EQ(h["external_pressure_observed"], false);
             EXPECT_EQ(h["available_memory_p05_mib"], 0.0);
         }},
        {"a VI interval of 25 ms is no deadline event", {}, {}, [](HostStream& s) { s.vi(kHostSecond, 25 * kHostMs); },
         [](const HostRun& run) { EXPECT_EQ(run.value("host_resources")["deadline_event_count"], 0); }},
        {"a VI interval of 25.001 ms is one", {}, {}, [](HostStream& s) { s.vi(kHostSecond, 25'001'000); },
         [](const HostRun& run) { EXPECT_EQ(run.value("host_resources")["deadline_event_count"], 1); }},
        {"wake misses count when they skipped retraces; equal end times count once", {}, {},
         [](HostStream& s) {
             s.add("FrameProduction.RuntimeVIWakeDeadlineMiss", RE64::EventKind::Duration,
                   RE64::PerformanceCategory::Frame, 990 * kHostMs, 10 * kHostMs)
                 .argument0 = 2;
             s.add("FrameProduction.RuntimeVIWakeDeadlineMiss", RE64::EventKind::Duration,
                   RE64::PerformanceCategory::Frame, 500 * kHostMs, 10 * kHostMs);
             s.vi(kHostSecond, 30 * kHostMs);
         },
         [](const HostRun& run) { EXPECT_EQ(run.value("host_resources")["deadline_event_count"], 1); }},
        {"guest deschedule: CPU above wall is off-CPU 0; the display lists' 12 ms match", {}, {},
         [](HostStream& s) {
             s.vi(kHostSecond, 30 * kHostMs);
             s.measured("State.FullSync", 980 * kHostMs, 15 * kHostMs, 16 * kHostMs);
             s.measured("Application.ProcessDisplayLists", 976 * kHostMs, 14 * kHostMs, 2 * kHostMs);
             s.measured("State.FullSync", 900 * kHostMs, 20 * kHostMs, 0); // ends before the 25 ms lookback
             s.add("State.FullSync", RE64::EventKind::Duration, RE64::PerformanceCategory::Cpu, 990 * kHostMs,
                   40 * kHostMs); // no CPU time measured
             s.measured("Application.ProcessDisplayLists", 1990 * kHostMs, 10 * kHostMs, 3 * kHostMs);
             s.vi(2 * kHostSecond, 30 * kHostMs); // 7 ms off the CPU: not over half the budget
         },
         [](const HostRun& run) {
             const auto h = run.value("host_resources");
             EXPECT_EQ(h["guest_deschedule_deadline_match_count"], 1);
             EXPECT_EQ(h["guest_deschedule_max_off_cpu_ms"], 12.0);
             const auto t = run.value("thread_execution");
             EXPECT_EQ(t["available"], true);
             ASSERT_EQ(t["stages"].size(), 2u);
             EXPECT_EQ(t["stages"][0]["name"], "State.FullSync");
             EXPECT_EQ(t["stages"][0]["off_cpu_max_ms"], 20.0);
             EXPECT_EQ(t["stages"][0]["off_cpu_p50_ms"], 10.0); // 0 and 20
             EXPECT_EQ(t["stages"][1]["name"], "Application.ProcessDisplayLists");
             EXPECT_EQ(t["stages"][1]["count"], 2);
         }},
        {"a FullSync with CPU above wall has off-CPU 0", {}, {},
         [](HostStream& s) {
             s.measured("State.FullSync", 980 * kHostMs, 15 * kHostMs, 16 * kHostMs);
             s.vi(kHostSecond, 30 * kHostMs);
         },
         [](const HostRun& run) {
             const auto t = run.value("thread_execution");
             ASSERT_EQ(t["stages"].size(), 1u);
             EXPECT_EQ(t["stages"][0]["wall_p95_ms"], 15.0);
             EXPECT_EQ(t["stages"][0]["cpu_p95_ms"], 16.0);
             EXPECT_EQ(t["stages"][0]["off_cpu_max_ms"], 0.0);
             EXPECT_EQ(run.value("host_resources")["guest_deschedule_deadline_match_count"], 0);
         }},
        {"13 background stages and 9 processes: the first 12 and 8", {}, {},
         [](HostStream& s) {
             const RE64::PerformanceCategory categories[] = {RE64::PerformanceCategory::Upload,
                                                             RE64::PerformanceCategory::Compile,
                                                             RE64::PerformanceCategory::Io};
             for (uint64_t i = 1; i <= 12; i++) {
                 s.add("Stage.S" + std::to_string(i), RE64::EventKind::Duration, categories[i % 3],
                       1490 * kHostMs, i * kHostMs);
             }
             // Over both deadlines: counted once.
             s.add("Stage.Long", RE64::EventKind::Duration, RE64::PerformanceCategory::Io, 1400 * kHostMs,
                   400 * kHostMs);
             s.add("Renderer.Draw", RE64::EventKind::Duration, RE64::PerformanceCategory::Cpu, 1490 * kHostMs,
                   90 * kHostMs); // not background work
             s.add("Stage.Far", RE64::EventKind::Duration, RE64::PerformanceCategory::Upload, 1000 * kHostMs,
                   400 * kHostMs); // ends before the 33.334 ms lead
             s.vi(1500 * kHostMs, 30 * kHostMs);
             s.vi(1700 * kHostMs, 30 * kHostMs);
             for (uint64_t i = 1; i <= 9; i++) {
                 s.process(1, 2 * kHostSecond, std::to_string(i) + ".p", 10.0 * double(i), 0.0, 1.0);
             }
             s.counter("Host.ProcessCPU.", 1, 2 * kHostSecond, 99.0); // no identity
             s.counter("Host.ProcessGPU", 1, 2 * kHostSecond, 99.0);  // no prefix
         },
         [](const HostRun& run) {
             const auto stages = run.value("deadline_correlations")["engine_background_stages"];
             ASSERT_EQ(stages.size(), 12u);
             EXPECT_EQ(stages[0]["name"], "Stage.Long");
             EXPECT_EQ(stages[0]["category"], "io");
             EXPECT_EQ(stages[0]["count"], 1);
             EXPECT_EQ(stages[0]["max_ms"], 400.0);
             EXPECT_EQ(stages[1]["name"], "Stage.S12");
             EXPECT_EQ(stages[11]["name"], "Stage.S2");
             EXPECT_EQ(stages[11]["category"], "io");
             const auto processes = run.value("host_resources")["top_external_processes"];
             ASSERT_EQ(processes.size(), 8u);
             EXPECT_EQ(processes[0]["identity"], "9.p");
             EXPECT_EQ(processes[0]["cpu_p95_percent"], 90.0);
             EXPECT_EQ(processes[7]["identity"], "2.p");
             EXPECT_EQ(processes[7]["working_set_max_mib"], 1.0);
         }},
        {"with the pacing signal off no pacing instant enters the list", {}, {},
         [](HostStream& s) { pacingStream(s, false); },
         [](const HostRun& run) {
             EXPECT_FALSE(run.host.pacingSignal);
             const auto h = run.value("host_resources");
             EXPECT_EQ(h["deadline_event_count"], 0);
             EXPECT_EQ(h["pressure_correlated_sample_window_count"], 0);
         }},
        {"with the pacing signal on the instants over the floor are deadline events", {}, {},
         [](HostStream& s) { pacingStream(s, true); },
         [](const HostRun& run) {
             EXPECT_TRUE(run.host.pacingSignal);
             const auto h = run.value("host_resources");
             EXPECT_EQ(h["deadline_event_count"], 3);
             EXPECT_EQ(h["pressure_correlated_sample_window_count"], 1);
             EXPECT_EQ(h["contention_correlated_with_deadline_miss"], true);
             EXPECT_EQ(run.value("thread_execution")["stages"][0]["off_cpu_p95_ms"], 10.0);
         }},
        {"the VI wake signal: 30 intervals, a miss, a long wake miss and a descheduled FullSync", {}, {},
         [](HostStream& s) {
             for (uint64_t i = 0; i < 30; i++) {
                 s.vi((100 + 17 * i) * kHostMs, 16 * kHostMs);
             }
             s.vi(1500 * kHostMs, 40 * kHostMs);
             s.add("FrameProduction.RuntimeVIWakeDeadlineMiss", RE64::EventKind::Duration,
                   RE64::PerformanceCategory::Frame, 1497 * kHostMs, 3 * kHostMs)
                 .argument0 = 1;
             s.measured("State.FullSync", 1480 * kHostMs, 15 * kHostMs, 2 * kHostMs);
             s.sample(1, 2 * kHostSecond, 30.0);
         },
         [](const HostRun& run) {
             EXPECT_TRUE(run.host.viWakeSignal);
             EXPECT_FALSE(run.host.pacingSignal);
             const auto h = run.value("host_resources");
             EXPECT_EQ(h["guest_deschedule_deadline_match_count"], 1);
             EXPECT_EQ(h["guest_deschedule_max_off_cpu_ms"], 13.0);
             EXPECT_EQ(h["contention_correlated_with_deadline_miss"], true);
         }},
        {"values that are not numbers never reach the figures", {{"host_gpu_sampling", ""}}, {},
         [](HostStream& s) {
             const double nan = std::numeric_limits<double>::quiet_NaN();
             const double inf = std::numeric_limits<double>::infinity();
             s.counter("Host.SystemCPUPercent", 1, kHostSecond, nan);
             s.counter("Host.ExternalCPUPercent", 1, kHostSecond, inf);
             s.counter("Host.ExternalGPUPercent", 1, kHostSecond, -inf);
             s.process(1, kHostSecond, "3.odd", nan, inf, nan);
             s.vi(900 * kHostMs, 30 * kHostMs);
         },
         [](const HostRun& run) {
             const std::string line = run.line("host_resources");
             EXPECT_EQ(line.find("null"), std::string::npos) << line;
             const auto h = run.value("host_resources");
             EXPECT_EQ(h["available"], false);
             EXPECT_EQ(h["gpu_available"], true);
             EXPECT_EQ(h["external_cpu_max_percent"], 0.0);
             EXPECT_EQ(h["pressure_correlated_sample_window_count"], 0);
             EXPECT_TRUE(h["top_external_processes"].empty());
         }},
    };
    return cases;
}

TEST(ProfilerHostCorrelation, SyntheticStreamsThroughThePass) {
    dwg::test::TempFolder folder("profiler-host-cases");
    std::vector<std::string> check = {DWG_PYTHON3, DWG_REPORTS_CHECKER};
    size_t index = 0;
    for (const HostCase& c : hostCases()) {
        SCOPED_TRACE(c.label);
        HostStream stream;
        c.events(stream);
        const HostRun run(stream, c.metadata, c.gpuMisses);
        c.check(run);
        const std::filesystem::path path = folder.path() / ("case" + std::to_string(index++) + ".json");
        std::ofstream(path, std::ios::binary) << run.document();
        check.insert(check.end(), {"keys", path.string(), DWG_HOST_CORRELATION_SCHEMA});
    }
    std::string expected;
    for (size_t i = 0; i < index; i++) {
        expected += "ok\n";
    }
    const dwg::test::ProgramResult result = dwg::test::run_program(check);
    EXPECT_EQ(result.out, expected) << result.err;
}

// Nothing host-related recorded: the unavailable forms.
TEST(ProfilerHostCorrelation, EmptyFormsAsGoldenLines) {
    const HostRun run(HostStream{}, {}, {});
    EXPECT_EQ(run.line("host_resources"),
              "  \"host_resources\": {\"available\":false,\"gpu_available\":false,\"system_cpu_p95_percent\":0.000,"
              "\"system_cpu_max_percent\":0.000,\"external_cpu_p95_percent\":0.000,\"external_cpu_max_percent\":0.000,"
              "\"external_gpu_p95_percent\":0.000,\"external_gpu_max_percent\":0.000,\"available_memory_p05_mib\":0.000,"
              "\"resource_pressure_observed\":false,\"external_pressure_observed\":false,"
              "\"contention_correlated_with_deadline_miss\":false,"
              "\"correlation_method\":\"resource_sample_window_overlap\",\"deadline_event_count\":0,"
              "\"pressure_correlated_sample_window_count\":0,\"correlated_external_cpu_max_percent\":0.000,"
              "\"correlated_external_gpu_max_percent\":0.000,\"guest_deschedule_deadline_match_count\":0,"
              "\"guest_deschedule_max_off_cpu_ms\":0.000,\"top_external_processes\":[],"
              "\"correlated_external_processes\":[]},\n");
    EXPECT_EQ(run.line("deadline_correlations"),
              "  \"deadline_correlations\": {\"causality\":\"temporal_overlap_only\",\"engine_background_stages\":[]},\n");
    EXPECT_EQ(run.line("thread_execution"),
              "  \"thread_execution\": {\"available\":false,\"clock\":\"thread_cpu_time\","
              "\"resolution_status\":\"PLATFORM_THREAD_CPU_CLOCK\",\"stages\":[]},\n");
    std::string other;
    EXPECT_FALSE(RE64::appendHostCorrelationKey(other, "runtime_vi_intervals", run.host, run.pass.threadExecution));
    EXPECT_TRUE(other.empty());
}

TEST(ProfilerHostCorrelation, FilledLinesAreCompact) {
    HostStream stream;
    stream.sample(1, 2 * kHostSecond, 40.0, 5.0, 1000.0);
    stream.process(1, 2 * kHostSecond, "12.tool", 30.0, 2.5, 700.25);
    stream.vi(1500 * kHostMs, 30 * kHostMs);
    stream.add("Texture.Upload", RE64::EventKind::Duration, RE64::PerformanceCategory::Upload, 1480 * kHostMs,
               4 * kHostMs);
    stream.measured("State.FullSync", 1490 * kHostMs, 4 * kHostMs, kHostMs);
    const HostRun run(stream, {{"host_gpu_sampling", "unavailable_platform"}}, {});
    EXPECT_EQ(run.line("host_resources"),
              "  \"host_resources\": {\"available\":true,\"gpu_available\":false,\"system_cpu_p95_percent\":20.000,"
              "\"system_cpu_max_percent\":20.000,\"external_cpu_p95_percent\":40.000,"
              "\"external_cpu_max_percent\":40.000,\"external_gpu_p95_percent\":5.000,"
              "\"external_gpu_max_percent\":5.000,\"available_memory_p05_mib\":1000.000,"
              "\"resource_pressure_observed\":true,\"external_pressure_observed\":true,"
              "\"contention_correlated_with_deadline_miss\":false,"
              "\"correlation_method\":\"resource_sample_window_overlap\",\"deadline_event_count\":1,"
              "\"pressure_correlated_sample_window_count\":1,\"correlated_external_cpu_max_percent\":40.000,"
              "\"correlated_external_gpu_max_percent\":5.000,\"guest_deschedule_deadline_match_count\":0,"
              "\"guest_deschedule_max_off_cpu_ms\":0.000,\"top_external_processes\":[{\"identity\":\"12.tool\","
              "\"cpu_p95_percent\":30.000,\"cpu_max_percent\":30.000,\"gpu_p95_percent\":2.500,"
              "\"gpu_max_percent\":2.500,\"working_set_max_mib\":700.250}],\"correlated_external_processes\":["
              "{\"identity\":\"12.tool\",\"cpu_percent\":30.000,\"gpu_percent\":2.500,\"working_set_mib\":700.250}]},\n");
    EXPECT_EQ(run.line("deadline_correlations"),
              "  \"deadline_correlations\": {\"causality\":\"temporal_overlap_only\",\"engine_background_stages\":["
              "{\"category\":\"upload\",\"name\":\"Texture.Upload\",\"count\":1,\"p95_ms\":4.000,\"max_ms\":4.000}]},\n");
    EXPECT_EQ(run.line("thread_execution"),
              "  \"thread_execution\": {\"available\":true,\"clock\":\"thread_cpu_time\","
              "\"resolution_status\":\"PLATFORM_THREAD_CPU_CLOCK\",\"stages\":[{\"name\":\"State.FullSync\","
              "\"count\":1,\"wall_p50_ms\":4.000,\"wall_p95_ms\":4.000,\"cpu_p50_ms\":1.000,\"cpu_p95_ms\":1.000,"
              "\"off_cpu_p50_ms\":3.000,\"off_cpu_p95_ms\":3.000,\"off_cpu_max_ms\":3.000}]},\n");
}

// A whole summary: the three keys in their places, the file in its layout and against the schema.
TEST(ProfilerHostCorrelation, AWholeSummarysKeysPassTheirSchema) {
    HostStream stream;
    for (uint64_t i = 1; i <= 3; i++) {
        stream.sample(i, i * kHostSecond, 10.0 * double(i), 0.0, 2048.0);
        stream.process(i, i * kHostSecond, "40.worker", 5.0 * double(i), 0.0, 256.0);
    }
    stream.vi(2900 * kHostMs, 40 * kHostMs);
    stream.measured("State.FullSync", 2870 * kHostMs, 20 * kHostMs, 5 * kHostMs);
    stream.add("Shader.Compile", RE64::EventKind::Duration, RE64::PerformanceCategory::Compile, 2880 * kHostMs,
               6 * kHostMs);
    // A batch of two frames at 30 Hz whose GPU work (40 ms) missed its deadline: a deadline event at its end.
    RE64::Event& batch = stream.add("Workload.InterpolationBatch", RE64::EventKind::Duration,
                                    RE64::PerformanceCategory::Frame, 1200 * kHostMs, 10 * kHostMs);
    batch.correlationId = 5;
    batch.argument0 = 2;
    batch.argument1 = (uint64_t(30) << 32) | 60;
    for (uint64_t i = 0; i < 2; i++) {
        stream.add("GPU.Frame", RE64::EventKind::Duration, RE64::PerformanceCategory::Gpu, 1300 * kHostMs,
                   20 * kHostMs)
            .argument0 = 5;
    }

    std::vector<RE64::Event> events(RE64::kArenaBlockEvents);
    ASSERT_LE(stream.events.size(), events.size());
    std::copy(stream.events.begin(), stream.events.end(), events.begin());
    RE64::ThreadBuffer buffer;
    buffer.number = 1;
    buffer.blocks = {events.data()};
    buffer.blockCount = 1;
    buffer.retainedCount.store(stream.events.size());

    dwg::test::TempFolder folder("profiler-host-schema");
    profiler_test::StartedRecord record(
        folder, profiler_test::smallStores({{"RE64_PROFILE_MODE", "detailed"}, {"RE64_PROFILE_WARMUP_FRAMES", "0"},
                                            {"RE64_PROFILE_COOLDOWN_FRAMES", "0"}}));
    ASSERT_TRUE(record->enabled);
    const std::filesystem::path path = folder.path() / "summary.json";
    RE64::ProfilerDetail::ContentDigest digest;
    {
        std::lock_guard lock(record->metadataMutex);
        record->metadata["host_gpu_sampling"] = "unavailable_platform";
        ASSERT_TRUE(RE64::writeSummary(*record, std::vector<RE64::ThreadBuffer*>{&buffer}, path, digest));
    }
    const dwg::test::ProgramResult check = dwg::test::run_program({DWG_PYTHON3, DWG_REPORTS_CHECKER, "summary",
                                                                   path.string(), "keys", path.string(),
                                                                   DWG_HOST_CORRELATION_SCHEMA});
    EXPECT_EQ(check.out, "ok\nALL_RECORDED_EVENTS\nok\n") << check.err << dwg::test::read_file_text(path);
    const nlohmann::json summary = nlohmann::json::parse(dwg::test::read_file_text(path));
    const auto& host = summary["host_resources"];
    EXPECT_EQ(host["available"], true);
    EXPECT_EQ(host["gpu_available"], false);
    EXPECT_EQ(host["external_cpu_p95_percent"], 29.0);
    EXPECT_EQ(host["deadline_event_count"], 2);
    EXPECT_EQ(host["pressure_correlated_sample_window_count"], 1);
    EXPECT_EQ(host["contention_correlated_with_deadline_miss"], true); // the GPU signal
    EXPECT_EQ(host["correlated_external_cpu_max_percent"], 30.0);
    EXPECT_EQ(host["guest_deschedule_deadline_match_count"], 1);
    EXPECT_EQ(host["guest_deschedule_max_off_cpu_ms"], 15.0);
    EXPECT_EQ(host["top_external_processes"][0]["cpu_max_percent"], 15.0);
    EXPECT_EQ(summary["deadline_correlations"]["engine_background_stages"][0]["name"], "Shader.Compile");
    EXPECT_EQ(summary["thread_execution"]["stages"][0]["off_cpu_p95_ms"], 15.0);
    EXPECT_EQ(summary["coverage"]["thread_cpu_time_spans"], true);
    EXPECT_EQ(summary["coverage"]["host_process_cpu_sampling"], true);
    EXPECT_EQ(summary["coverage"]["host_process_gpu_sampling"], false);
}

} // namespace
