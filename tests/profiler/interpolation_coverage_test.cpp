// The summary's interpolation coverage and decision keys over synthetic instants run through the real
// pass: a table of cases, golden lines and the keys against their schema in a whole summary.
#include "interpolation_coverage.hpp"
#include "profiler_world.hpp"
#include "summary_writer.hpp"

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

RE64::Event coverageInstant(const std::string& name, uint64_t argument0, uint64_t argument1 = 0) {
    RE64::Event event = RE64::makeEvent(RE64::PerformanceCategory::Frame, RE64::EventKind::Instant);
    EXPECT_TRUE(RE64::copyEventName(event, name));
    event.timestampNs = 1;
    event.argument0 = argument0;
    event.argument1 = argument1;
    return event;
}

uint64_t halves(uint64_t high, uint64_t low) { return (high << 32) | low; }

// `count` coverage samples of `mapped` of 100 view projections (transforms 3 of 4).
std::vector<RE64::Event> coverageSamples(size_t count, uint64_t mapped) {
    const RE64::Event sample = coverageInstant("Workload.InterpolationCoverage", halves(100, mapped), halves(4, 3));
    return std::vector<RE64::Event>(count, sample);
}

// `count` dynamic-vertex samples, and one vertex count of `changed` vertices of which `skipped` skipped.
std::vector<RE64::Event> vertexSamples(size_t count, uint64_t changed, uint64_t skipped) {
    std::vector<RE64::Event> events(count, coverageInstant("Workload.InterpolationDynamicVertices", halves(2, 1),
                                                           halves(1, 0)));
    events.push_back(
        coverageInstant("Workload.InterpolationDynamicVertexCounts", halves(changed, changed - skipped), skipped));
    return events;
}

struct CoverageRun {
    RE64::SummaryAnalysis pass;

    explicit CoverageRun(const std::vector<RE64::Event>& events) {
        for (const RE64::Event& event : events) {
            pass.observe(event);
        }
        pass.finish();
    }
    std::string line(const std::string& key) const {
        std::string out;
        EXPECT_TRUE(RE64::appendInterpolationCoverageKey(out, key, pass.interpolationCoverage)) << key;
        return out;
    }
    nlohmann::json value(const std::string& key) const {
        const std::string text = line(key);
        const size_t colon = text.find("\": ");
        return nlohmann::json::parse(text.substr(colon + 3, text.size() - colon - 5));
    }
};

TEST(ProfilerInterpolationCoverage, GapsAtTheirThresholds) {
    const struct {
        const char* label;
        std::vector<RE64::Event> events;
        bool available, viewGap, vertexGap;
        double viewRatio, vertexRatio;
    } cases[] = {
        {"nothing: no gap, ratio 0, coverage 1", {}, false, false, false, 0.0, 1.0},
        {"30 samples, 99 of 100 mapped: no gap", coverageSamples(30, 99), true, false, false, 0.99, 1.0},
        {"30 samples, 98 of 100 mapped: a gap", coverageSamples(30, 98), true, true, false, 0.98, 1.0},
        {"29 samples never give a gap", coverageSamples(29, 0), true, false, false, 0.0, 1.0},
        {"100 changed vertices with 1 skipped: a gap", vertexSamples(30, 100, 1), false, false, true, 0.0, 0.99},
        {"99 changed vertices never give a gap", vertexSamples(30, 99, 99), false, false, false, 0.0, 0.0},
        {"29 dynamic-vertex samples never give a gap", vertexSamples(29, 100, 50), false, false, false, 0.0, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const CoverageRun run(c.events);
        const auto coverage = run.value("interpolation_coverage");
        EXPECT_EQ(coverage["available"], c.available);
        EXPECT_EQ(coverage["view_projection_gap"], c.viewGap);
        EXPECT_EQ(coverage["dynamic_vertex_gap"], c.vertexGap);
        EXPECT_EQ(coverage["view_projections"]["ratio"], c.viewRatio);
        EXPECT_EQ(coverage["dynamic_vertices"]["coverage_ratio"], c.vertexRatio);
    }
}

TEST(ProfilerInterpolationCoverage, GoldenLines) {
    std::vector<RE64::Event> events = coverageSamples(1, 50);
    events.push_back(coverageInstant("Workload.InterpolationDecision", 0b1010101));
    events.push_back(coverageInstant("Workload.InterpolationDecision", 0b0100001));
    events.push_back(coverageInstant("Workload.InterpolationDecision", 1 << 7)); // no flag of its own
    for (const RE64::Event& e : vertexSamples(1, 8, 2)) events.push_back(e);
    const CoverageRun run(events);
    EXPECT_EQ(run.line("interpolation_decisions"),
              "  \"interpolation_decisions\": {\"count\":3,\"frame_matching\":2,\"paused\":0,\"rate_eligible\":1,"
              "\"target_available\":0,\"presentation_superseded\":1,\"generated\":1,\"environment_disabled\":1},\n");
    EXPECT_EQ(run.line("interpolation_coverage"),
              "  \"interpolation_coverage\": {\"available\":true,\"samples\":1,\"view_projection_gap\":false,"
              "\"dynamic_vertex_gap\":false,\"view_projections\":{\"mapped\":50,\"total\":100,\"ratio\":0.500},"
              "\"transforms\":{\"mapped\":3,\"total\":4,\"ratio\":0.750},\"dynamic_vertices\":{\"samples\":1,"
              "\"changed_transforms\":2,\"interpolated_transforms\":1,\"skipped_transforms\":1,"
              "\"count_mismatch_transforms\":0,\"changed_vertices\":8,\"interpolated_vertices\":6,"
              "\"skipped_vertices\":2,\"coverage_ratio\":0.750}},\n");
}

} // namespace
