// The summary's statistics in this process over hand-built events: the interval index against brute
// force, the quantile rule against NumPy, the stage, counter and whole-run scope keys and the GPU keys
// in their layouts, and all of them against their JSON Schema in a whole summary.
#include "gpu_stage_report.hpp"
#include "interval_index.hpp"
#include "profiler_world.hpp"
#include "sample_distribution.hpp"
#include "stage_statistics.hpp"
#include "summary_writer.hpp"

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using RE64::PerformanceCategory;
using RE64::ProfilerDetail::IntervalIndex;
using RE64::ProfilerDetail::SampleDistribution;
constexpr uint64_t kLargest = std::numeric_limits<uint64_t>::max();

RE64::Event statisticsSpan(const std::string& name, PerformanceCategory category, uint64_t durationNs,
                           uint64_t argument1 = 0) {
    RE64::Event event = RE64::makeEvent(category, RE64::EventKind::Duration);
    EXPECT_TRUE(RE64::copyEventName(event, name));
    event.timestampNs = 1000;
    event.durationNs = durationNs;
    event.argument1 = argument1;
    return event;
}

RE64::Event statisticsCounter(const std::string& name, double value) {
    RE64::Event event = RE64::makeEvent(PerformanceCategory::Counter, RE64::EventKind::Counter);
    EXPECT_TRUE(RE64::copyEventName(event, name));
    event.value = value;
    return event;
}

// The single pass over `events` (which must outlive the result) and its finish.
std::unique_ptr<RE64::SummaryAnalysis> analysedEvents(const std::vector<RE64::Event>& events) {
    auto analysis = std::make_unique<RE64::SummaryAnalysis>();
    for (const RE64::Event& event : events) {
        analysis->observe(event);
    }
    analysis->finish();
    return analysis;
}

std::string fixed3(double value) {
    std::string out;
    RE64::ProfilerDetail::appendSummaryFloat(out, value);
    return out;
}

// The value of a one-line top-level key: "  \"key\": VALUE,\n".
nlohmann::json valueOfLine(const std::string& line, const std::string& key) {
    const std::string opening = "  \"" + key + "\": ";
    EXPECT_EQ(line.rfind(opening, 0), 0u) << line;
    EXPECT_TRUE(line.ends_with(",\n")) << line;
    return nlohmann::json::parse(line.substr(opening.size(), line.size() - opening.size() - 2));
}

std::vector<uint64_t> bruteForce(const std::vector<IntervalIndex::Entry>& entries, uint64_t from, uint64_t to) {
    std::vector<uint64_t> ids;
    for (const IntervalIndex::Entry& entry : entries) {
        if (from <= to && entry.start <= to && entry.end >= from) {
            ids.push_back(entry.id);
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

void indexAgreesWithBruteForce(uint64_t seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 random(seed);
    for (int round = 0; round < 40; round++) {
        const uint64_t n = random() % 300;
        std::vector<uint64_t> ids(n);
        std::iota(ids.begin(), ids.end(), 0);
        std::shuffle(ids.begin(), ids.end(), random);
        IntervalIndex index;
        for (uint64_t i = 0; i < n; i++) {
            const uint64_t start = random() % 1000; // many equal starts
            const uint64_t pick = random() % 20;
            const uint64_t duration = pick < 4 ? 0 : pick == 4 ? kLargest - random() % 3 : random() % 120;
            index.addSpan(start, duration, ids[i]);
        }
        const std::vector<IntervalIndex::Entry> added = index.entries;
        index.finish();
        for (uint64_t i = 1; i < n; i++) {
            const auto& a = index.entries[i - 1];
            const auto& b = index.entries[i];
            ASSERT_TRUE(a.start < b.start || (a.start == b.start && a.id < b.id));
        }
        std::vector<uint64_t> out = {12345};
        for (int window = 0; window < 100; window++) {
            const uint64_t from = random() % 1200;
            const uint64_t to = window % 10 == 0 ? random() % 1200 : from + random() % 80;
            index.overlapping(from, to, out);
            ASSERT_EQ(out, bruteForce(added, from, to)) << "window [" << from << ", " << to << "]";
        }
    }
}

TEST(ProfilerStatistics, TheIntervalIndexAgreesWithBruteForce) {
    for (const uint64_t seed : {1u, 2u, 3u}) {
        indexAgreesWithBruteForce(seed);
    }
    const uint64_t seed = std::random_device{}();
    std::printf("interval index random seed %llu\n", static_cast<unsigned long long>(seed));
    indexAgreesWithBruteForce(seed);
}

TEST(ProfilerStatistics, TheIntervalIndexEdges) {
    IntervalIndex empty;
    empty.finish();
    std::vector<uint64_t> out = {4};
    empty.overlapping(0, kLargest, out);
    EXPECT_TRUE(out.empty());

    IntervalIndex index;
    index.addSpan(20, 10, 1);
    index.addSpan(10, 10, 0);
    index.addSpan(500, kLargest, 2); // saturates
    index.addSpan(40, 0, 3);          // zero length
    index.finish();
    EXPECT_EQ(index.entries[3].end, kLargest);
    const struct {
        uint64_t from, to;
        std::vector<uint64_t> ids;
    } cases[] = {
        {20, 20, {0, 1}}, {21, 25, {1}}, {30, 10, {}}, {40, 40, {3}}, {41, 499, {}}, {39, 41, {3}},
        {kLargest, kLargest, {2}}, {499, 500, {2}}, {0, kLargest, {0, 1, 2, 3}}, {31, 39, {}},
    };
    for (const auto& c : cases) {
        out = {99, 98};
        index.overlapping(c.from, c.to, out);
        EXPECT_EQ(out, c.ids) << "window [" << c.from << ", " << c.to << "]";
    }
}

// Random sample sets and fractions, each line "p v0 v1 ...", for NumPy.
TEST(ProfilerStatistics, PercentilesEqualNumPy) {
    const double fractions[] = {0, 0.05, 0.5, 0.95, 0.99, 1};
    const uint64_t seed = std::random_device{}();
    std::printf("percentile random seed %llu\n", static_cast<unsigned long long>(seed));
    std::vector<std::vector<double>> sets;
    for (const uint64_t s : {uint64_t(7), seed}) {
        std::mt19937_64 random(s);
        std::uniform_real_distribution<double> value(-1000.0, 1000.0);
        for (int i = 0; i < 40; i++) {
            std::vector<double> set(1 + random() % 60);
            for (double& v : set) {
                v = i % 4 == 0 ? double(random() % 5) : value(random); // duplicates too
            }
            sets.push_back(set);
        }
    }
    dwg::test::TempFolder folder("profiler-percentiles");
    const fs::path input = folder.path() / "sets.txt";
    std::vector<double> ours;
    {
        std::ofstream file(input);
        char text[40];
        for (const auto& set : sets) {
            SampleDistribution distribution;
            for (const double v : set) {
                distribution.add(v);
            }
            for (const double p : fractions) {
                std::snprintf(text, sizeof text, "%.17g", p);
                file << text;
                for (const double v : set) {
                    std::snprintf(text, sizeof text, " %.17g", v);
                    file << text;
                }
                file << '\n';
                const double free = RE64::ProfilerDetail::percentile(set, p);
                EXPECT_EQ(distribution.percentile(p), free);
                ours.push_back(free);
            }
            EXPECT_EQ(distribution.p95(), RE64::ProfilerDetail::percentile(set, 0.95));
            EXPECT_EQ(RE64::ProfilerDetail::percentile95(set), RE64::ProfilerDetail::percentile(set, 0.95));
            EXPECT_EQ(distribution.maximum(), *std::max_element(set.begin(), set.end()));
            EXPECT_EQ(RE64::ProfilerDetail::maximum(set), distribution.maximum());
        }
    }
    const dwg::test::ProgramResult numpy =
        dwg::test::run_program({DWG_PYTHON3, DWG_PERCENTILE_REFERENCE, input.string()});
    ASSERT_EQ(numpy.status, 0) << numpy.err;
    std::istringstream lines(numpy.out);
    std::string line;
    size_t at = 0;
    while (std::getline(lines, line)) {
        ASSERT_LT(at, ours.size());
        const double reference = std::stod(line);
        // NumPy interpolates as a + (b - a) t: the two differ in the last bits only.
        EXPECT_NEAR(ours[at], reference, 1e-12 * std::max(1.0, std::fabs(reference))) << "line " << at;
        at++;
    }
    EXPECT_EQ(at, ours.size());
}

TEST(ProfilerStatistics, PercentileEdgesAndTheCache) {
    for (const double p : {0.0, 0.05, 0.5, 0.95, 0.99, 1.0}) {
        EXPECT_EQ(RE64::ProfilerDetail::percentile({}, p), 0.0);
        EXPECT_EQ(SampleDistribution().percentile(p), 0.0);
        EXPECT_EQ(RE64::ProfilerDetail::percentile({5}, p), 5.0);
    }
    const std::vector<double> four = {4, 2, 3, 1};
    EXPECT_EQ(RE64::ProfilerDetail::percentile(four, 0.5), 2.5);
    EXPECT_EQ(RE64::ProfilerDetail::percentile(four, 0.95), (1.0 - (3 * 0.95 - 2)) * 3 + (3 * 0.95 - 2) * 4);
    EXPECT_EQ(fixed3(RE64::ProfilerDetail::percentile(four, 0.95)), "3.850");
    EXPECT_EQ(RE64::ProfilerDetail::percentile(four, 1.0), 4.0);

    SampleDistribution distribution;
    distribution.add(1);
    distribution.add(2);
    EXPECT_EQ(distribution.maximum(), 2.0);
    distribution.add(10);
    EXPECT_EQ(distribution.maximum(), 10.0);
    EXPECT_EQ(distribution.percentile(0.0), 1.0);
    // What is not finite never enters.
    distribution.add(std::nan(""));
    distribution.add(std::numeric_limits<double>::infinity());
    distribution.add(-std::numeric_limits<double>::infinity());
    EXPECT_EQ(distribution.size(), 3u);
    EXPECT_EQ(distribution.maximum(), 10.0);
}

TEST(ProfilerStatistics, RankedStagesAndCountersInTheirLayouts) {
    // Empty lists.
    {
        const std::vector<RE64::Event> none;
        const auto analysis = analysedEvents(none);
        std::string out;
        RE64::appendRankedStages(out, analysis->stages);
        RE64::appendCounters(out, analysis->counters);
        EXPECT_EQ(out, "  \"ranked_stages\": [\n\n  ],\n  \"counters\": [\n\n  ],\n");
    }
    // One stage of two durations, one counter of one value; a refused counter value and zero
    // durations and instants add nothing.
    {
        std::vector<RE64::Event> events = {
            statisticsSpan("Render.Frame", PerformanceCategory::Cpu, 1'000'000),
            statisticsSpan("Render.Frame", PerformanceCategory::Cpu, 3'000'000),
            statisticsSpan("Render.Frame", PerformanceCategory::Cpu, 0),
            statisticsCounter("Host.CpuPercent", 42.5),
            statisticsCounter("Host.Refused", std::nan("")),
        };
        RE64::Event instant = statisticsSpan("Render.Mark", PerformanceCategory::Cpu, 7);
        instant.kind = uint8_t(RE64::EventKind::Instant);
        events.push_back(instant);
        const auto analysis = analysedEvents(events);
        EXPECT_EQ(analysis->spans.size(), 2u);
        std::string out;
        RE64::appendRankedStages(out, analysis->stages);
        RE64::appendCounters(out, analysis->counters);
        const double total = 1'000'000 / 1e6 + 3'000'000 / 1e6;
        EXPECT_EQ(out, "  \"ranked_stages\": [\n"
                       "    {\"category\":\"cpu\",\"name\":\"Render.Frame\",\"count\":2,\"mean_ms\":" +
                           fixed3(total / 2) + ",\"p50_ms\":" + fixed3(0.5 * 1.0 + 0.5 * 3.0) +
                           ",\"p95_ms\":" + fixed3((1 - 0.95) * 1.0 + 0.95 * 3.0) + ",\"p99_ms\":" +
                           fixed3((1 - 0.99) * 1.0 + 0.99 * 3.0) + ",\"max_ms\":3.000}\n"
                       "  ],\n"
                       "  \"counters\": [\n"
                       "    {\"name\":\"Host.CpuPercent\",\"count\":1,\"mean\":42.500,\"min\":42.500,\"p95\":42.500,"
                       "\"max\":42.500,\"last\":42.500}\n"
                       "  ],\n");
    }
    // 41 stages, one name in two categories, two counters: the 40 highest p95s, two entries for the
    // shared name, counters in name order with their last value.
    {
        std::vector<RE64::Event> events;
        for (uint64_t i = 0; i < 41; i++) {
            events.push_back(statisticsSpan("Stage." + std::to_string(i), PerformanceCategory::Cpu, (i + 2) * 1000));
        }
        events.push_back(statisticsSpan("Stage.7", PerformanceCategory::Gpu, 500'000));
        events.push_back(statisticsCounter("Queue.Depth", 3));
        events.push_back(statisticsCounter("Queue.Depth", -1));
        events.push_back(statisticsCounter("Alpha", 1));
        const auto analysis = analysedEvents(events);
        ASSERT_EQ(analysis->stages.size(), 42u);
        std::string out;
        RE64::appendRankedStages(out, analysis->stages);
        RE64::appendCounters(out, analysis->counters);
        const std::vector<std::string> lines = profiler_test::linesOf(out);
        ASSERT_EQ(lines.size(), 1 + 40 + 1 + 1 + 2 + 1u) << out;
        std::vector<std::pair<std::string, std::string>> ranked;
        double previous = std::numeric_limits<double>::infinity();
        for (size_t i = 1; i <= 40; i++) {
            std::string line = lines[i].substr(4);
            if (line.back() == ',') {
                line.pop_back();
            }
            const nlohmann::json entry = nlohmann::json::parse(line);
            ranked.emplace_back(entry["category"], entry["name"]);
            EXPECT_LE(entry["p95_ms"].get<double>(), previous);
            previous = entry["p95_ms"].get<double>();
        }
        EXPECT_EQ(ranked.front(), (std::pair<std::string, std::string>{"gpu", "Stage.7"}));
        EXPECT_NE(std::find(ranked.begin(), ranked.end(), std::pair<std::string, std::string>{"cpu", "Stage.7"}),
                  ranked.end());
        // The lowest p95 (Stage.0 and Stage.1 at 0.002 and 0.003 ms) falls off.
        EXPECT_EQ(std::find(ranked.begin(), ranked.end(), std::pair<std::string, std::string>{"cpu", "Stage.0"}),
                  ranked.end());
        EXPECT_EQ(lines[43], "    {\"name\":\"Alpha\",\"count\":1,\"mean\":1.000,\"min\":1.000,\"p95\":1.000,"
                             "\"max\":1.000,\"last\":1.000},");
        EXPECT_EQ(lines[44], "    {\"name\":\"Queue.Depth\",\"count\":2,\"mean\":" + fixed3((3.0 + -1.0) / 2) +
                                 ",\"min\":-1.000,\"p95\":" + fixed3((1 - 0.95) * -1.0 + 0.95 * 3.0) +
                                 ",\"max\":3.000,\"last\":-1.000}");
        EXPECT_EQ(RE64::findStatistics(analysis->stages, uint8_t(PerformanceCategory::Gpu), "Stage.7"),
                  &analysis->stages.front());
        EXPECT_EQ(RE64::findStatistics(analysis->stages, uint8_t(PerformanceCategory::Gpu), "Stage.8"), nullptr);
        const RE64::Statistics* cpu =
            RE64::findStatistics(analysis->stages, uint8_t(PerformanceCategory::Cpu), "Stage.7");
        ASSERT_NE(cpu, nullptr);
        EXPECT_EQ(cpu->name, "Stage.7");
    }
}

using RE64::RecorderStorage::Aggregates;

struct SlotFill {
    uint32_t index;
    const char* name;
    PerformanceCategory category;
    bool published;
    uint32_t shard;
    uint64_t count, sum, min, max;
    uint32_t bucket;
};

void fillAggregateSlot(Aggregates& table, const SlotFill& fill) {
    Aggregates::Entry& entry = table.entry(fill.index);
    entry.header.key.store(fill.index + 1);
    std::strncpy(entry.header.name, fill.name, Aggregates::kNameBytes - 1);
    entry.header.category = uint8_t(fill.category);
    entry.header.published.store(fill.published ? 1 : 0);
    Aggregates::Shard& shard = entry.shards[fill.shard];
    shard.count.store(fill.count);
    shard.sum.store(fill.sum);
    shard.min.store(fill.min);
    shard.max.store(fill.max);
    shard.histogram[fill.bucket].store(fill.count);
}

const SlotFill kSlotFills[] = {
    {5, "Render.Frame", PerformanceCategory::Cpu, true, 0, 2, 300, 100, 200, 6},
    {5, "Render.Frame", PerformanceCategory::Cpu, true, 3, 1, 50, 50, 50, 5},
    {9, "Render.Frame", PerformanceCategory::Cpu, true, 7, 1, 1000, 1000, 1000, 9}, // a second slot, merged
    {10, "Render.Frame", PerformanceCategory::Gpu, true, 1, 1, 4, 4, 4, 2},
    {11, "Render.Frame", PerformanceCategory::Cpu, false, 0, 8, 800, 100, 100, 6}, // never read
    {12, "Render.Idle", PerformanceCategory::Cpu, true, 0, 0, 0, kLargest, 0, 0},
    {13, "Render.Huge", PerformanceCategory::Io, true, 0, 1, kLargest - 1, kLargest - 1, kLargest - 1, 63},
    {13, "Render.Huge", PerformanceCategory::Io, true, 1, 1, 5, 5, 5, 2},
};

std::string histogramText(const std::vector<std::pair<uint32_t, uint64_t>>& buckets) {
    std::vector<uint64_t> counts(64);
    for (const auto& [bucket, count] : buckets) {
        counts[bucket] += count;
    }
    std::string text = "[";
    for (size_t i = 0; i < counts.size(); i++) {
        text += (i == 0 ? "" : ",") + std::to_string(counts[i]);
    }
    return text + "]";
}

TEST(ProfilerStatistics, WholeSessionScopesFromAHandFilledTable) {
    const auto table = std::make_unique<Aggregates>();
    {
        std::string out;
        RE64::RecorderStorage::appendWholeSessionScopes(out, *table);
        EXPECT_EQ(out, "  \"whole_session_scopes\": {\"basis\":\"all_enabled_scope_calls_before_filtering_inclusive\","
                       "\"rejected_updates\":0,\"storage_bytes\":4849728,\"shards_per_stage\":8,\"stages\":[]},\n");
    }
    for (const SlotFill& fill : kSlotFills) {
        fillAggregateSlot(*table, fill);
    }
    table->observe("", 1, 5); // refused: no name
    std::string out;
    RE64::RecorderStorage::appendWholeSessionScopes(out, *table);
    const std::string expected =
        "  \"whole_session_scopes\": {\"basis\":\"all_enabled_scope_calls_before_filtering_inclusive\","
        "\"rejected_updates\":1,\"storage_bytes\":4849728,\"shards_per_stage\":8,\"stages\":["
        "{\"name\":\"Render.Frame\",\"category\":\"cpu\",\"count\":4,\"total_ns\":1350,\"min_ns\":50,\"max_ns\":1000,"
        "\"arithmetic_overflow\":false,\"log2_ns_histogram\":" + histogramText({{6, 2}, {5, 1}, {9, 1}}) + "},"
        "{\"name\":\"Render.Frame\",\"category\":\"gpu\",\"count\":1,\"total_ns\":4,\"min_ns\":4,\"max_ns\":4,"
        "\"arithmetic_overflow\":false,\"log2_ns_histogram\":" + histogramText({{2, 1}}) + "},"
        "{\"name\":\"Render.Huge\",\"category\":\"io\",\"count\":2,\"total_ns\":18446744073709551615,\"min_ns\":5,"
        "\"max_ns\":18446744073709551614,\"arithmetic_overflow\":true,\"log2_ns_histogram\":" +
        histogramText({{63, 1}, {2, 1}}) + "}]},\n";
    EXPECT_EQ(out, expected);
}

TEST(ProfilerStatistics, GpuHeadlinesAndTables) {
    // No GPU spans at all.
    {
        const std::vector<RE64::Event> events = {statisticsSpan("Render.Frame", PerformanceCategory::Cpu, 5'000'000)};
        const auto analysis = analysedEvents(events);
        std::string out;
        RE64::appendGpuHeadlines(out, analysis->stages);
        RE64::appendGpuTables(out, analysis->stages, analysis->drawHotspots);
        EXPECT_EQ(out, "  \"gpu_frame_p95_ms\": 0.000,\n  \"pacing_wait_p95_ms\": 0.000,\n"
                       "  \"gpu_stages\": {\"available\":false,\"entries\":[]},\n"
                       "  \"gpu_draw_breakdown\": {\"available\":false,\"entries\":[]},\n"
                       "  \"gpu_draw_hotspots\": {\"available\":false,\"entries\":[]},\n");
    }
    // The headline p95s: the GPU frame of category gpu only; the largest pacing wait, never a display
    // interval however large.
    {
        const std::vector<RE64::Event> events = {
            statisticsSpan("GPU.Frame", PerformanceCategory::Cpu, 90'000'000),
            statisticsSpan("GPU.Frame", PerformanceCategory::Gpu, 2'000'000),
            statisticsSpan("GPU.Frame", PerformanceCategory::Gpu, 4'000'000),
            statisticsSpan("Present.ActualScanoutInterval", PerformanceCategory::Pacing, 80'000'000),
            statisticsSpan("Present.DisplayVBlankInterval", PerformanceCategory::Pacing, 70'000'000),
            statisticsSpan("Present.SwapChainImageReleaseObservationInterval", PerformanceCategory::Pacing, 60'000'000),
            statisticsSpan("Present.Wait", PerformanceCategory::Pacing, 6'000'000),
            statisticsSpan("Present.Throttle", PerformanceCategory::Pacing, 6'000'000),
            statisticsSpan("Present.Sleep", PerformanceCategory::Pacing, 1'000'000),
            statisticsSpan("Render.Wait", PerformanceCategory::Wait, 9'000'000),
        };
        const auto analysis = analysedEvents(events);
        EXPECT_EQ(RE64::gpuFrameP95Ms(analysis->stages), (1 - 0.95) * 2.0 + 0.95 * 4.0);
        EXPECT_EQ(RE64::pacingWaitP95Ms(analysis->stages), 6.0);
        std::string out;
        RE64::appendGpuHeadlines(out, analysis->stages);
        EXPECT_EQ(out, "  \"gpu_frame_p95_ms\": " + fixed3((1 - 0.95) * 2.0 + 0.95 * 4.0) +
                           ",\n  \"pacing_wait_p95_ms\": 6.000,\n");
        const std::vector<RE64::Event> displayOnly = {
            statisticsSpan("Present.EstimatedDisplayedFrameInterval", PerformanceCategory::Pacing, 8'000'000),
            statisticsSpan("Present.DesktopOutputChangeInterval", PerformanceCategory::Pacing, 8'000'000),
            statisticsSpan("Present.PresentWaitCompletionInterval", PerformanceCategory::Pacing, 8'000'000),
        };
        EXPECT_EQ(RE64::pacingWaitP95Ms(analysedEvents(displayOnly)->stages), 0.0);
    }
    // 41 GPU stages, all draws: 40 in stage order, the breakdown unlimited by total; the hotspots by
    // (name, low 32 bits of argument1) with faces summed over the high 32.
    {
        std::vector<RE64::Event> events;
        for (uint64_t i = 0; i < 41; i++) {
            events.push_back(statisticsSpan("GPU.Draw.Kind" + std::to_string(i), PerformanceCategory::Gpu,
                                            (i + 1) * 100'000, (uint64_t(i) << 32) | 0xABCD));
        }
        events.push_back(
            statisticsSpan("GPU.Draw.Kind3", PerformanceCategory::Gpu, 50'000'000, (uint64_t(5) << 32) | 0xABCD));
        events.push_back(statisticsSpan("GPU.Draw.Kind3", PerformanceCategory::Gpu, 40'000'000, 0x1234));
        events.push_back(statisticsSpan("GPU.Draw.", PerformanceCategory::Cpu, 30'000'000, 0));
        events.push_back(statisticsSpan("GPU.Draw.", PerformanceCategory::Gpu, 20'000'000, 0));
        events.push_back(statisticsSpan("GPU.Draw.Kind9", PerformanceCategory::Gpu, 0, 0x77));
        events.push_back(statisticsSpan("GPU.Dra", PerformanceCategory::Gpu, 10'000'000, 0x88));
        const auto analysis = analysedEvents(events);
        std::string out;
        RE64::appendGpuTables(out, analysis->stages, analysis->drawHotspots);
        const std::vector<std::string> lines = profiler_test::linesOf(out);
        ASSERT_EQ(lines.size(), 3u);
        const nlohmann::json stages = valueOfLine(lines[0] + "\n", "gpu_stages");
        const nlohmann::json breakdown = valueOfLine(lines[1] + "\n", "gpu_draw_breakdown");
        const nlohmann::json hotspots = valueOfLine(lines[2] + "\n", "gpu_draw_hotspots");
        std::vector<std::string> gpuOrder;
        for (const RE64::Statistics& stage : analysis->stages) {
            if (stage.category == uint8_t(PerformanceCategory::Gpu)) {
                gpuOrder.push_back(stage.name);
            }
        }
        ASSERT_EQ(gpuOrder.size(), 43u);
        EXPECT_TRUE(stages["available"]);
        ASSERT_EQ(stages["entries"].size(), 40u);
        for (size_t i = 0; i < 40; i++) {
            EXPECT_EQ(stages["entries"][i]["name"], gpuOrder[i]);
        }
        // Every gpu draw stage ("GPU.Draw." included, "GPU.Dra" not), largest total first.
        ASSERT_EQ(breakdown["entries"].size(), 42u);
        EXPECT_EQ(breakdown["entries"][0]["name"], "GPU.Draw.Kind3");
        EXPECT_EQ(breakdown["entries"][0]["count"], 3);
        EXPECT_EQ(breakdown["entries"][1]["name"], "GPU.Draw.");
        for (size_t i = 1; i < 42; i++) {
            EXPECT_GE(breakdown["entries"][i - 1]["total_ms"].get<double>(),
                      breakdown["entries"][i]["total_ms"].get<double>());
        }
        ASSERT_EQ(hotspots["entries"].size(), 40u);
        const auto& top = hotspots["entries"];
        EXPECT_EQ(top[0], nlohmann::json::parse(
                              "{\"name\":\"GPU.Draw.Kind3\",\"shader_hash_low32\":\"0000ABCD\",\"samples\":2,"
                              "\"faces\":8,"
                              "\"total_ms\":50.400,\"mean_ms\":25.200,\"p95_ms\":" +
                              fixed3((1 - 0.95) * 0.4 + 0.95 * 50.0) + ",\"max_ms\":50.000}"));
        // "GPU.Draw." of both categories is one hotspot, argument1 0 under eight zero digits.
        EXPECT_EQ(top[1], nlohmann::json::parse("{\"name\":\"GPU.Draw.\",\"shader_hash_low32\":\"00000000\","
                                                "\"samples\":2,\"faces\":0,\"total_ms\":50.000,\"mean_ms\":25.000,"
                                                "\"p95_ms\":" + fixed3((1 - 0.95) * 20.0 + 0.95 * 30.0) +
                                                ",\"max_ms\":30.000}"));
        EXPECT_EQ(top[2]["name"], "GPU.Draw.Kind3");
        EXPECT_EQ(top[2]["shader_hash_low32"], "00001234");
        EXPECT_EQ(top[2]["faces"], 0);
        // 41 kinds, the second hash of Kind3 and "GPU.Draw."; a zero duration and "GPU.Dra" are none.
        EXPECT_EQ(analysis->drawHotspots.size(), 43u);
    }
}

// A whole summary over hand-built events and a hand-filled table: the keys in order, three
// decimals, and the statistics keys against their JSON Schema.
struct StatisticsBuffer {
    std::vector<RE64::Event> events = std::vector<RE64::Event>(RE64::kArenaBlockEvents);
    RE64::ThreadBuffer buffer;

    explicit StatisticsBuffer(const std::vector<RE64::Event>& chosen) {
        std::copy(chosen.begin(), chosen.end(), events.begin());
        buffer.number = 1;
        buffer.blocks = {events.data()};
        buffer.blockCount = 1;
        buffer.retainedCount.store(chosen.size());
    }
};

TEST(ProfilerStatistics, AWholeSummarysStatisticsPassTheirSchema) {
    dwg::test::TempFolder folder("profiler-statistics-schema");
    profiler_test::StartedRecord record(folder, profiler_test::smallStores({{"RE64_PROFILE_MODE", "detailed"}}));
    ASSERT_TRUE(record->enabled);
    for (const SlotFill& fill : kSlotFills) {
        fillAggregateSlot(record->aggregates, fill);
    }
    std::vector<RE64::Event> events = {
        statisticsSpan("GPU.Frame", PerformanceCategory::Gpu, 4'000'000),
        statisticsSpan("GPU.Draw.Opaque", PerformanceCategory::Gpu, 1'000'000, (uint64_t(12) << 32) | 0xBEEF),
        statisticsSpan("Present.Wait", PerformanceCategory::Pacing, 2'000'000),
        statisticsSpan("Render.Frame", PerformanceCategory::Cpu, 8'000'000),
        statisticsCounter("Host.CpuPercent", 12.25),
    };
    for (uint64_t i = 0; i < 45; i++) {
        events.push_back(statisticsSpan("GPU.Stage" + std::to_string(i), PerformanceCategory::Gpu, 1000 + i));
    }
    StatisticsBuffer hand(events);
    const fs::path path = folder.path() / "summary.json";
    RE64::ProfilerDetail::ContentDigest digest;
    {
        std::lock_guard lock(record->metadataMutex);
        ASSERT_TRUE(RE64::writeSummary(*record, std::vector<RE64::ThreadBuffer*>{&hand.buffer}, path, digest));
    }
    const dwg::test::ProgramResult check = dwg::test::run_program(
        {DWG_PYTHON3, DWG_REPORTS_CHECKER, "summary", path.string(), "keys", path.string(), DWG_STATISTICS_SCHEMA});
    EXPECT_EQ(check.out, "ok\nALL_RECORDED_EVENTS\nok\n") << check.err << dwg::test::read_file_text(path);
    const nlohmann::json summary = nlohmann::json::parse(dwg::test::read_file_text(path));
    EXPECT_EQ(summary["gpu_frame_p95_ms"], 4.0);
    EXPECT_EQ(summary["pacing_wait_p95_ms"], 2.0);
    EXPECT_EQ(summary["ranked_stages"].size(), 40u);
    EXPECT_EQ(summary["whole_session_scopes"]["stages"].size(), 3u);
    EXPECT_EQ(summary["counters"][0]["last"], 12.25);
}

} // namespace
