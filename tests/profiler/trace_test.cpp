// The end-of-run trace and the event counts: the scripted workload's trace read by json_verify,
// Python (strictly, each event line against a JSON Schema) and a timeline viewer's trace engine under
// Node; exact lines for the edge cases over records of the tests' own; the shared context block in
// both storage layouts; and the files the writer refuses to write through.
#include "event_counts.hpp"
#include "profiler_state.hpp"
#include "profiler_workload.hpp"
#include "profiler_world.hpp"
#include "re64/performance_event_names.hpp"
#include "re64/performance_profiler.hpp"
#include "trace_writer.hpp"

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <locale>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using profiler_test::Settings;

// "key=value" words of a line, as the workload's child prints them.
std::map<std::string, std::string> wordsOf(const std::string& line) {
    std::map<std::string, std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) {
        const size_t at = word.find('=');
        words[word.substr(0, at)] = at == std::string::npos ? "" : word.substr(at + 1);
    }
    return words;
}

std::string sha256sumOf(const fs::path& path) {
    return dwg::test::run_program({"sha256sum", path.string()}).out.substr(0, 64);
}

// A comma for the decimal point and a point between thousands: what a stray formatted write would show.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

struct WorkloadCase {
    const char* label;
    Settings overrides;
    profiler_test::WorkloadExit exit;
    bool commaLocale;
};

TEST(ProfilerTrace, TheWorkloadsTraceIsStrictJsonThatATimelineViewerReadsWithTheScriptedEvents) {
    using profiler_test::WorkloadExit;
    const WorkloadCase cases[] = {
        {"detailed with GPU durations, std::exit", {{"RE64_PROFILE_GPU", "1"}}, WorkloadExit::Exit, false},
        {"detailed keeping draw events, quick_exit", {{"RE64_PROFILE_KEEP_DRAW_EVENTS", "1"}}, WorkloadExit::QuickExit, false},
        {"a comma-decimal global locale", {{"RE64_PROFILE_GPU", "1"}}, WorkloadExit::Exit, true},
    };
    for (const WorkloadCase& c : cases) {
        SCOPED_TRACE(c.label);
        dwg::test::TempFolder folder("profiler-trace");
        const fs::path output = folder.path() / "run" / "trace.json";
        const bool gpu = c.overrides.contains("RE64_PROFILE_GPU");
        const bool keepDraws = c.overrides.contains("RE64_PROFILE_KEEP_DRAW_EVENTS");
        const dwg::test::ChildResult child =
            profiler_test::runWorkloadInChild(profiler_test::workloadSettings(output, c.overrides), c.exit, [&c] {
                if (c.commaLocale) {
                    std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
                }
            });
        ASSERT_TRUE(child.exited && child.status == 0) << child.err;

        // The completion report's digest of the trace, the status line's counts and the summary's
        // omitted draws against the file and the script.
        std::map<profiler_test::EventKey, uint64_t> tally = profiler_test::workloadTally(gpu);
        uint64_t scripted = 0;
        for (const auto& [key, count] : tally) {
            scripted += count;
        }
        const profiler_test::EventKey clearColor{"GPU.Draw.ClearColor", "gpu", "X"};
        const uint64_t omitted = keepDraws ? 0 : tally[clearColor];
        const nlohmann::json completion =
            nlohmann::json::parse(dwg::test::read_file_text(profiler_test::withSuffix(output, ".completion.json")));
        ASSERT_EQ(completion["trace_written"], true) << completion.dump() << child.err;
        EXPECT_EQ(completion["artifacts"]["trace"]["bytes"], fs::file_size(output));
        EXPECT_EQ(completion["artifacts"]["trace"]["sha256"], sha256sumOf(output));
        std::map<std::string, std::string> words;
        for (const std::string& line : profiler_test::linesOf(child.err)) {
            if (line.rfind("RE64_PROFILE finished=1 ", 0) == 0) {
                words = wordsOf(line);
            }
        }
        EXPECT_EQ(words["events"], std::to_string(scripted)) << child.err;
        EXPECT_EQ(words["retained"], std::to_string(scripted));
        EXPECT_EQ(words["streamed_only"], "0");
        EXPECT_EQ(words["dropped"], "0");
        const nlohmann::json summary =
            nlohmann::json::parse(dwg::test::read_file_text(profiler_test::withSuffix(output, ".summary.json")));
        EXPECT_EQ(summary["durability"]["trace_events_omitted"], omitted);

        const std::string text = dwg::test::read_file_text(output);
        const dwg::test::ProgramResult verify = dwg::test::run_program({"json_verify", "-q"}, text);
        EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
        EXPECT_NE(text.find("\n    \"budget_ms\": 8.333,\n    \"recorded_events\": " + std::to_string(scripted) + ",\n"),
                  std::string::npos);

        // Per name and category, the trace holds what the script recorded less the omitted draws.
        if (!keepDraws) {
            tally.erase(clearColor);
        }
        std::string expected = "ok\n";
        for (const auto& [key, count] : tally) {
            expected += std::get<0>(key) + "\t" + std::get<1>(key) + "\t" + std::get<2>(key) + "\t" +
                        std::to_string(count) + "\n";
        }
        const dwg::test::ProgramResult check =
            dwg::test::run_program({DWG_PYTHON3, DWG_TRACE_CHECKER, output.string(), DWG_TRACE_SCHEMA});
        ASSERT_EQ(check.out.substr(0, expected.size()), expected) << check.out << check.err;
        std::istringstream boundsLine(check.out.substr(expected.size()));
        std::string word;
        uint64_t firstNs = 0, lastNs = 0;
        boundsLine >> word >> firstNs >> lastNs;
        ASSERT_EQ(word, "bounds") << check.out;

        // The trace engine finds every thread by its id, the scripted complete events on each and the
        // bounds from the first start to the last end.
        const auto micro = [](uint64_t ns) {
            std::string text = std::to_string(ns / 1000) + ".";
            const std::string fraction = std::to_string(ns % 1000);
            return text + std::string(3 - fraction.size(), '0') + fraction;
        };
        std::string engineExpected = "thread 1 \"Workload main\"\nthread 2 \"Render\\tworker\"\nthread 3 \"\"\n"
                                     "thread 4 \"Upload \\\"copy\\\" é\"\nthread 4294967294 \"RE64 GPU samples\"\n";
        uint64_t gpuDurations = 0;
        for (size_t t = 0; t < profiler_test::kWorkloadThreads.size(); t++) {
            const profiler_test::WorkloadThread& thread = profiler_test::kWorkloadThreads[t];
            engineExpected += "complete " + std::to_string(t + 1) + " " +
                              std::to_string(thread.scopes + thread.drawEvents * (keepDraws ? 2 : 1)) + "\n";
            gpuDurations += gpu ? thread.gpuDurations : 0;
        }
        if (gpuDurations > 0) {
            engineExpected += "complete 4294967294 " + std::to_string(gpuDurations) + "\n";
        }
        engineExpected += "bounds " + micro(firstNs) + " " + micro(lastNs) + "\n";
        const dwg::test::ProgramResult engine = dwg::test::run_program({DWG_NODE, DWG_TRACE_ENGINE_CHECK, output.string()});
        EXPECT_EQ(engine.out, engineExpected) << engine.err << "(tools/setup-deps installs the trace engine)";
    }
}

// A record of the tests' own and one producer slot holding the given events in one block.
struct HandBuffer {
    std::vector<RE64::Event> events = std::vector<RE64::Event>(RE64::kArenaBlockEvents);
    RE64::ThreadBuffer buffer;

    explicit HandBuffer(const std::vector<RE64::Event>& chosen) {
        std::copy(chosen.begin(), chosen.end(), events.begin());
        buffer.number = 1;
        buffer.blocks = {events.data()};
        buffer.blockCount = 1;
        buffer.retainedCount.store(chosen.size());
    }
};

RE64::Event traceEvent(const char* name, RE64::EventKind kind, uint64_t timestampNs, uint64_t durationNs) {
    RE64::Event event = RE64::makeEvent(RE64::PerformanceCategory::Cpu, kind);
    std::strncpy(event.name, name, sizeof(event.name) - 1);
    event.timestampNs = timestampNs;
    event.durationNs = durationNs;
    event.correlationId = 11;
    event.argument0 = 12;
    event.argument1 = 13;
    event.osThreadId = 4242;
    event.producerThreadId = 3;
    event.producerSequence = 9;
    return event;
}

// The event lines of a trace, each without the comma that separates it from the next.
std::vector<std::string> eventLinesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::string line : profiler_test::linesOf(text)) {
        if (line.rfind("    {\"name\":", 0) == 0) {
            if (line.back() == ',') {
                line.pop_back();
            }
            lines.push_back(line);
        }
    }
    return lines;
}

std::string writtenTrace(RE64::ProfilerState& record, std::vector<RE64::ThreadBuffer*> buffers, const fs::path& path) {
    RE64::ProfilerDetail::ContentDigest digest;
    std::lock_guard lock(record.metadataMutex);
    EXPECT_TRUE(RE64::writeTrace(record, buffers, path, digest));
    const std::string text = dwg::test::read_file_text(path);
    EXPECT_EQ(digest.bytes, text.size());
    EXPECT_EQ(digest.sha256, sha256sumOf(path));
    EXPECT_TRUE(digest.written);
    return text;
}

TEST(ProfilerTrace, EdgeCaseEventsAreWrittenAsTheseExactLines) {
    using RE64::EventKind;
    std::vector<RE64::Event> events = {
        traceEvent("Frame.Start", EventKind::Instant, 1'234'567, 0),
        traceEvent("Tiny", EventKind::Duration, 5, 1'000'000),
        traceEvent("Queue.Depth", EventKind::Counter, 2'000, 0),
        traceEvent("Queue.Overflow", EventKind::Counter, 3'000, 0),
        traceEvent("GPU.Pass", EventKind::Duration, 4'000, 250),
        traceEvent("Tab\there\x01", EventKind::Instant, 0, 0),
        traceEvent("Odd.Kind", EventKind::Instant, 6'000, 0),
        traceEvent("GPU.Draw.ClearColor", EventKind::Duration, 7'000, 10),
        traceEvent("GPU.Draw", EventKind::Duration, 8'000, 10),
        traceEvent("GPU.Draw.", EventKind::Duration, 9'000, 10),
        traceEvent("GPU.DrawX", EventKind::Duration, 10'000, 10),
    };
    events[1].threadScope = 1;
    events[1].threadCpuMeasured = 1;
    events[1].threadCpuDurationNs = 777;
    events[2].value = 0.1;
    events[3].value = std::numeric_limits<double>::infinity();
    events[4].category = static_cast<uint8_t>(RE64::PerformanceCategory::Gpu);
    events[4].gpuClock = 1;
    events[4].gpuStartNs = 90'000;
    events[4].gpuEndNs = 90'250;
    events[6].kind = 7;
    events[6].category = 200;
    const std::string args = "\"correlation_id\":11,\"argument0\":12,\"argument1\":13,\"os_thread_id\":4242,"
                             "\"producer_thread_id\":3,\"producer_sequence\":9";
    const auto line = [&args](const std::string& head, const std::string& times, const std::string& tail) {
        return "    {" + head + ",\"args\":{" + args + "," + times + tail + "}}";
    };
    const std::vector<std::string> always = {
        line("\"name\":\"Frame.Start\",\"cat\":\"cpu\",\"pid\":1,\"tid\":3,\"ts\":1234.567,\"ph\":\"i\",\"s\":\"t\"",
             "\"timestamp_ns\":1234567,\"duration_ns\":0", ",\"thread_scope\":false"),
        line("\"name\":\"Tiny\",\"cat\":\"cpu\",\"pid\":1,\"tid\":3,\"ts\":0.005,\"ph\":\"X\",\"dur\":1000.000",
             "\"timestamp_ns\":5,\"duration_ns\":1000000", ",\"thread_scope\":true,\"thread_cpu_duration_ns\":777"),
        line("\"name\":\"Queue.Depth\",\"cat\":\"cpu\",\"pid\":1,\"tid\":3,\"ts\":2.000,\"ph\":\"C\"",
             "\"timestamp_ns\":2000,\"duration_ns\":0", ",\"thread_scope\":false,\"value\":0.10000000000000001"),
        line("\"name\":\"Queue.Overflow\",\"cat\":\"cpu\",\"pid\":1,\"tid\":3,\"ts\":3.000,\"ph\":\"C\"",
             "\"timestamp_ns\":3000,\"duration_ns\":0", ",\"thread_scope\":false,\"value\":null"),
        line("\"name\":\"GPU.Pass\",\"cat\":\"gpu\",\"pid\":1,\"tid\":4294967294,\"ts\":4.000,\"ph\":\"X\",\"dur\":0.250",
             "\"timestamp_ns\":4000,\"duration_ns\":250",
             ",\"thread_scope\":false,\"raw_gpu_start_ns\":90000,\"raw_gpu_end_ns\":90250,"
             "\"alignment\":\"fence_completion_estimate\""),
        line("\"name\":\"Tab\\there\\u0001\",\"cat\":\"cpu\",\"pid\":1,\"tid\":3,\"ts\":0.000,\"ph\":\"i\",\"s\":\"t\"",
             "\"timestamp_ns\":0,\"duration_ns\":0", ",\"thread_scope\":false"),
        line("\"name\":\"Odd.Kind\",\"cat\":\"unknown\",\"pid\":1,\"tid\":3,\"ts\":6.000", "\"timestamp_ns\":6000,\"duration_ns\":0",
             ",\"thread_scope\":false"),
    };
    const auto draw = [&line](const char* name, const char* ts, const char* timestamp) {
        return line(std::string("\"name\":\"") + name + "\",\"cat\":\"cpu\",\"pid\":1,\"tid\":3,\"ts\":" + ts +
                        ",\"ph\":\"X\",\"dur\":0.010",
                    std::string("\"timestamp_ns\":") + timestamp + ",\"duration_ns\":10", ",\"thread_scope\":false");
    };
    const std::string clearColor = draw("GPU.Draw.ClearColor", "7.000", "7000");
    const std::string drawSummary = draw("GPU.Draw", "8.000", "8000");
    const std::string drawPoint = draw("GPU.Draw.", "9.000", "9000");
    const std::string drawX = draw("GPU.DrawX", "10.000", "10000");

    const struct {
        const char* label;
        Settings settings;
        bool drawsOmitted;
    } modes[] = {
        {"detailed", {{"RE64_PROFILE_MODE", "detailed"}}, true},
        {"detailed keeping draw events", {{"RE64_PROFILE_MODE", "detailed"}, {"RE64_PROFILE_KEEP_DRAW_EVENTS", "1"}}, false},
        {"passive", {{"RE64_PROFILE_MODE", "passive"}}, false},
    };
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.label);
        dwg::test::TempFolder folder("profiler-trace-lines");
        profiler_test::StartedRecord record(folder, profiler_test::smallStores(mode.settings));
        ASSERT_TRUE(record->enabled);
        HandBuffer hand(events);
        const std::string text = writtenTrace(*record, {&hand.buffer}, folder.path() / "edge.json");
        std::vector<std::string> expected = always;
        if (!mode.drawsOmitted) {
            expected.push_back(clearColor);
        }
        expected.push_back(drawSummary);
        if (!mode.drawsOmitted) {
            expected.push_back(drawPoint);
        }
        expected.push_back(drawX);
        std::vector<std::string> gpuRecord = {
            "    {\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":1,\"tid\":4294967294,\"args\":{\"name\":\"RE64 GPU samples\"}}"};
        expected.insert(expected.begin(), gpuRecord.begin(), gpuRecord.end());
        EXPECT_EQ(eventLinesOf(text), expected) << text;
        EXPECT_EQ(RE64::omittedTraceEvents(*record, std::vector<RE64::ThreadBuffer*>{&hand.buffer}),
                  mode.drawsOmitted ? 2u : 0u);
        // The omitted events still count as retained.
        EXPECT_NE(text.find("\"recorded_events\": 11,\n    \"retained_events\": 11,\n"), std::string::npos) << text;
        EXPECT_EQ(dwg::test::run_program({"json_verify", "-q"}, text).status, 0) << text;
    }
}

TEST(ProfilerTrace, WithoutThreadsOrMetadataTheEventsStartWithTheGpuThreadAndTheTotalsFollowTheBrace) {
    dwg::test::TempFolder folder("profiler-trace-empty");
    profiler_test::StartedRecord record(folder, profiler_test::smallStores({{"RE64_PROFILE_MODE", "detailed"},
                                                                            {"RE64_PROFILE_BUDGET_MS", "16.6667"}}));
    ASSERT_TRUE(record->enabled);
    record->metadata.clear();
    record->droppedEvents.store(4);
    const std::string gpuThread =
        "    {\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":1,\"tid\":4294967294,\"args\":{\"name\":\"RE64 GPU samples\"}}";
    const std::string tail = "\n  ],\n  \"metadata\": {\n    \"budget_ms\": 16.6667,\n    \"recorded_events\": 0,\n"
                             "    \"retained_events\": 0,\n    \"streamed_only_events\": 0,\n    \"dropped_events\": 4\n  }\n}\n";
    const std::string empty = writtenTrace(*record, {}, folder.path() / "empty.json");
    EXPECT_NE(empty.find("  \"traceEvents\": [\n" + gpuThread + tail), std::string::npos) << empty;
    EXPECT_EQ(empty.rfind("{\n  \"schema\": \"z64ezoveriz-trace-v1\",\n  \"clock\": \"steady_clock_nanoseconds\",\n"
                          "  \"capture_mode\":\"detailed\",\n  \"gpu_clock_alignment\": \"fence_completion_estimate\",\n"
                          "  \"re64_event_vocabulary_revision\":62,\n",
                          0),
              0u)
        << empty;

    // A thread id handed out but never named gets a record with an empty name; metadata entries are
    // escaped, each followed by a comma.
    EXPECT_EQ(RE64::passiveThreadId(*record), 1u);
    record->metadata["a \"key\""] = "line\nbreak";
    const std::string named = writtenTrace(*record, {}, folder.path() / "named.json");
    EXPECT_NE(named.find("  \"traceEvents\": [\n{\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":1,\"tid\":1,\"args\":"
                         "{\"name\":\"\"}},\n" + gpuThread + "\n  ],\n  \"metadata\": {\n    \"a \\\"key\\\"\": "
                         "\"line\\nbreak\",\n    \"budget_ms\": 16.6667,\n"),
              std::string::npos)
        << named;
}

// The shared context block as one JSON object.
nlohmann::ordered_json contextOf(const RE64::ProfilerState& record, std::string& text) {
    std::ostringstream out;
    RE64::writeSharedContext(out, record);
    text = out.str();
    return nlohmann::ordered_json::parse("{\n" + text.substr(0, text.size() - 2) + "\n}");
}

TEST(ProfilerTrace, TheSharedContextNamesTheCountersWorkersAndStoresOfEachLayout) {
    const struct {
        const char* label;
        Settings settings;
        std::string storage;
        uint64_t gpuInterval;
    } layouts[] = {
        {"detailed", {{"RE64_PROFILE_MODE", "detailed"}},
         "  \"storage\":{\"maximum_named_threads\":128,\"registered_threads\":0,\"maximum_render_workers\":1024,"
         "\"registered_render_workers\":2,\"event_capacity\":1000,\"allocated_buffers\":2,\"reserved_bytes\":0,"
         "\"event_bytes\":184,\"reserved_bytes_scope\":\"PASSIVE_RING_ONLY_NOT_TOTAL_PROCESS_MEMORY\"},\n",
         0},
        {"passive", {{"RE64_PROFILE_MODE", "passive"}},
         "  \"storage\":{\"maximum_named_threads\":128,\"registered_threads\":0,\"maximum_render_workers\":1024,"
         "\"registered_render_workers\":2,\"event_capacity\":1024,\"allocated_buffers\":1,\"reserved_bytes\":204800,"
         "\"event_bytes\":200,\"reserved_bytes_scope\":\"PASSIVE_RING_ONLY_NOT_TOTAL_PROCESS_MEMORY\"},\n",
         0},
        {"gpu", {{"RE64_PROFILE_MODE", "gpu"}, {"RE64_PROFILE_GPU_INTERVAL", "8"}},
         "  \"storage\":{\"maximum_named_threads\":128,\"registered_threads\":0,\"maximum_render_workers\":1024,"
         "\"registered_render_workers\":2,\"event_capacity\":1024,\"allocated_buffers\":1,\"reserved_bytes\":204800,"
         "\"event_bytes\":200,\"reserved_bytes_scope\":\"PASSIVE_RING_ONLY_NOT_TOTAL_PROCESS_MEMORY\"},\n",
         8},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.label);
        dwg::test::TempFolder folder("profiler-context");
        profiler_test::Recording record(folder, layout.settings);
        ASSERT_TRUE(record->enabled);
        RE64::PerformanceProfiler::registerRenderWorker(7, "Graphics \"main\"", 1, 2, 1);
        RE64::PerformanceProfiler::registerRenderWorker(9, "Copy", 3, 4, 3);
        RE64::PerformanceProfiler::noteGPUQueryCommand(5);
        record->renderWorkerOverflow.store(6);
        std::string text;
        const nlohmann::ordered_json context = contextOf(*record, text);
        EXPECT_NE(text.find(layout.storage), std::string::npos) << text;
        EXPECT_NE(text.find("  \"render_workers\":[{\"worker_id\":7,\"name\":\"Graphics \\\"main\\\"\","
                            "\"logical_queue_id\":1,\"native_queue_id\":2,\"command_list_type\":1},{\"worker_id\":9,"
                            "\"name\":\"Copy\",\"logical_queue_id\":3,\"native_queue_id\":4,\"command_list_type\":3}],\n"
                            "  \"render_worker_metadata_dropped\":6,\n  \"observer_invariants\":{"
                            "\"secondary_graphics_devices\":0,\"gpu_query_commands\":5,\"backend_fence_status_queries\":0,"
                            "\"frame_path_allocations\":0,\"host_sampler\":false,\"external_display_sampler\":false,"
                            "\"control_thread_enabled\":false},\n"),
                  std::string::npos)
            << text;
        std::vector<std::string> keys;
        for (const auto& [key, value] : context.items()) {
            keys.push_back(key);
        }
        EXPECT_EQ(keys, (std::vector<std::string>{"re64_event_vocabulary_revision", "gpu_sample_interval", "render_workers",
                                                  "render_worker_metadata_dropped", "observer_invariants", "storage",
                                                  "sampled_frame_counters", "sampled_gpu_stage_counters",
                                                  "interpolation_batch_counters"}));
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9);
        EXPECT_EQ(context["gpu_sample_interval"], layout.gpuInterval);
        const auto frame = context["sampled_frame_counters"].get<std::vector<std::string>>();
        ASSERT_EQ(frame.size(), 202u);
        EXPECT_EQ(std::set<std::string>(frame.begin(), frame.end()).size(), 202u);
        EXPECT_EQ(frame[0], "Renderer.Context.Workloads");
        EXPECT_EQ(frame[1], "Renderer.SampledWorkload.SourceGameCalls");
        EXPECT_EQ(frame[22], "Renderer.Pair0.Valid");
        EXPECT_EQ(frame[105], "Renderer.Pair3.VertexTestDispatches");
        EXPECT_EQ(frame[106], "Renderer.Pair0.NativeWidth");
        EXPECT_EQ(frame[201], "Renderer.Pair3.TargetMisalignment");
        const auto stages = context["sampled_gpu_stage_counters"].get<std::vector<std::string>>();
        EXPECT_EQ(stages, (std::vector<std::string>{"Renderer.GPU.DurationMs", "Renderer.GPU.SetupMs",
                                                    "Renderer.GPU.FramebuffersMs", "Renderer.GPU.Pair0RasterMs",
                                                    "Renderer.GPU.Pair0PostMs", "Renderer.GPU.Pair1RasterMs",
                                                    "Renderer.GPU.Pair1PostMs", "Renderer.GPU.Pair2RasterMs",
                                                    "Renderer.GPU.Pair2PostMs", "Renderer.GPU.Pair3RasterMs",
                                                    "Renderer.GPU.Pair3PostMs", "Renderer.GPU.FramebufferRemainderMs"}));
        EXPECT_EQ(context["interpolation_batch_counters"].size(), 4u);
        EXPECT_EQ(context["interpolation_batch_counters"][3], "Workload.Interpolation.QueueSkipped");
    }
}

TEST(ProfilerEventCounts, RecordedRetainedStreamedDroppedAndOmittedOverABufferList) {
    dwg::test::TempFolder folder("profiler-counts");
    const auto named = [](const char* name) {
        RE64::Event event = RE64::makeEvent(RE64::PerformanceCategory::Gpu, RE64::EventKind::Duration);
        std::strncpy(event.name, name, sizeof(event.name) - 1);
        return event;
    };
    HandBuffer draws({named("GPU.Draw.Triangles"), named("GPU.Draw."), named("GPU.Draw"), named("GPU.DrawX"),
                      named("GPU.Draw-Rect"), named("Present.GPU.Draw.")});
    draws.buffer.streamedCount.store(3);
    draws.buffer.droppedCount.store(2);
    HandBuffer plain({named("GPU.Draw.Fill")});
    plain.buffer.droppedCount.store(1);
    const std::vector<RE64::ThreadBuffer*> both = {&draws.buffer, &plain.buffer};

    const struct {
        const char* label;
        Settings settings;
        std::vector<RE64::ThreadBuffer*> buffers;
        uint64_t recorded, retained, streamed, dropped, omitted;
    } cases[] = {
        {"an empty list", {{"RE64_PROFILE_MODE", "detailed"}}, {}, 0, 0, 0, 5, 0},
        {"detailed", {{"RE64_PROFILE_MODE", "detailed"}}, both, 10, 7, 3, 8, 3},
        {"detailed keeping draw events", {{"RE64_PROFILE_MODE", "detailed"}, {"RE64_PROFILE_KEEP_DRAW_EVENTS", "1"}},
         both, 10, 7, 3, 8, 0},
        {"passive", {{"RE64_PROFILE_MODE", "passive"}}, both, 10, 7, 3, 8, 0},
        {"gpu", {{"RE64_PROFILE_MODE", "gpu"}}, both, 10, 7, 3, 8, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        profiler_test::StartedRecord record(folder, profiler_test::smallStores(c.settings));
        ASSERT_TRUE(record->enabled);
        record->droppedEvents.store(5);
        EXPECT_EQ(RE64::recordedEventCount(c.buffers), c.recorded);
        EXPECT_EQ(RE64::retainedEventCount(c.buffers), c.retained);
        EXPECT_EQ(RE64::streamedOnlyEventCount(c.buffers), c.streamed);
        EXPECT_EQ(RE64::droppedEventCount(*record, c.buffers), c.dropped);
        EXPECT_EQ(RE64::omittedTraceEvents(*record, c.buffers), c.omitted);
    }
}

TEST(ProfilerTrace, NamesThatAreNotValidUTF8NeverReachTheTrace) {
    dwg::test::TempFolder folder("profiler-trace-utf8");
    profiler_test::Recording record(folder, {{"RE64_PROFILE_MODE", "detailed"}});
    ASSERT_TRUE(record->enabled);
    const uint64_t invalidBefore = record->invalidEvents.load();
    RE64::PerformanceProfiler::setThreadName("Bad\xC3");
    RE64::PerformanceProfiler::registerRenderWorker(1, "Bad\xED\xA0\x80", 0, 0, 1);
    RE64::PerformanceProfiler::setMetadata("key", "bad\xC0\x80");
    RE64::PerformanceProfiler::recordInstant(RE64::PerformanceCategory::Cpu, "Bad\xFF", 0, 0, 0);
    RE64::PerformanceProfiler::recordInstant(RE64::PerformanceCategory::Cpu, "Good\x1F", 0, 0, 0);
    EXPECT_EQ(record->invalidEvents.load() - invalidBefore, 4u);
    std::vector<RE64::ThreadBuffer*> buffers;
    for (const auto& buffer : record->threadBuffers) {
        buffers.push_back(buffer.get());
    }
    const std::string text = writtenTrace(*record, buffers, folder.path() / "utf8.json");
    EXPECT_EQ(text.find("Bad"), std::string::npos) << text;
    EXPECT_NE(text.find("\"name\":\"Good\\u001f\""), std::string::npos) << text;
    // json_verify checks the UTF-8 of every string.
    EXPECT_EQ(dwg::test::run_program({"json_verify", "-q"}, text).status, 0) << text;
}

TEST(ProfilerTrace, AFileOrALinkAlreadyAtThePathIsNeverWrittenThrough) {
    dwg::test::TempFolder folder("profiler-trace-taken");
    profiler_test::StartedRecord record(folder, profiler_test::smallStores({{"RE64_PROFILE_MODE", "detailed"}}));
    ASSERT_TRUE(record->enabled);
    const fs::path precious = folder.path() / "precious.txt";
    std::ofstream(precious) << "precious";
    const struct {
        const char* label;
        std::function<void(const fs::path&)> plant;
    } plants[] = {
        {"a file", [](const fs::path& path) { std::ofstream(path) << "old trace"; }},
        {"a link to a file", [&precious](const fs::path& path) { fs::create_symlink(precious, path); }},
        {"a dangling link", [&folder](const fs::path& path) { fs::create_symlink(folder.path() / "nowhere", path); }},
    };
    int run = 0;
    for (const auto& plant : plants) {
        SCOPED_TRACE(plant.label);
        const fs::path path = folder.path() / ("taken" + std::to_string(++run) + ".json");
        plant.plant(path);
        RE64::ProfilerDetail::ContentDigest digest;
        {
            std::lock_guard lock(record->metadataMutex);
            EXPECT_FALSE(RE64::writeTrace(*record, {}, path, digest));
        }
        EXPECT_EQ(digest.bytes, 0u);
        EXPECT_EQ(digest.sha256, "");
        EXPECT_FALSE(digest.written);
        EXPECT_EQ(dwg::test::read_file_text(precious), "precious");
        EXPECT_FALSE(fs::exists(folder.path() / "nowhere"));
    }
    EXPECT_EQ(dwg::test::read_file_text(folder.path() / "taken1.json"), "old trace");
}

} // namespace
