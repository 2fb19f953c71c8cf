// The world-submission collapse detector fed sequences of submissions, pass by pass, as the journal
// hands them over: when a run of small submissions counts as a collapse, and what resets it.
#include "submission_integrity.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace submission_integrity_test {

using RE64::Event;
using RE64::SubmissionIntegrityDetector;
using RE64::SubmissionIntegritySample;

struct Submission {
    double drawCalls, triangles, worldPipelines;
};

constexpr Submission kPeak{2000, 50000, 1};
constexpr Submission kCollapsed{10, 100, 1};

// What a sequence feeds the detector, in order.
struct Step {
    enum Kind {
        Sample,     // one submission's three counters
        FirstTwo,   // its draw-call and triangle counters only
        LastOne,    // the world-pipeline counter of the submission FirstTwo left open
        Pass,       // the batch so far goes to the detector; the next starts empty
        WorldEnds,  // the world context ends, and becomes active again right after
    } kind;
    Submission submission{};
    int repeat = 1;
};

Step sample(Submission s, int repeat = 1) {
    return {Step::Sample, s, repeat};
}

// Feeds the steps in passes (with the world context active first); returns the timestamps of every
// complete sample in order.
std::vector<uint64_t> feed(SubmissionIntegrityDetector& detector, std::atomic<uint64_t>& invalid,
                           const std::vector<Step>& steps) {
    std::vector<Event> batch;
    uint64_t clock = 1000, correlation = 0, open = 0;
    std::vector<uint64_t> completed;
    const auto instant = [&](uint64_t active) {
        Event event = RE64::makeEvent(RE64::PerformanceCategory::Cpu, RE64::EventKind::Instant);
        RE64::copyEventName(event, "Host.Context.World");
        event.timestampNs = clock++;
        event.argument0 = active;
        batch.push_back(event);
    };
    const auto counter = [&](const char* name, double value, uint64_t id) {
        Event event = RE64::makeEvent(RE64::PerformanceCategory::Counter, RE64::EventKind::Counter);
        RE64::copyEventName(event, name);
        event.timestampNs = clock++;
        event.correlationId = id;
        event.value = value;
        batch.push_back(event);
    };
    instant(1);
    for (const Step& step : steps) {
        for (int n = 0; n < step.repeat; n++) {
            switch (step.kind) {
            case Step::Sample:
                correlation++;
                counter("Work.DrawCalls", step.submission.drawCalls, correlation);
                counter("Work.Triangles", step.submission.triangles, correlation);
                counter("Work.SpecializedPipelines.World", step.submission.worldPipelines, correlation);
                completed.push_back(clock - 1);
                break;
            case Step::FirstTwo:
                open = ++correlation;
                counter("Work.DrawCalls", step.submission.drawCalls, open);
                counter("Work.Triangles", step.submission.triangles, open);
                break;
            case Step::LastOne:
                counter("Work.SpecializedPipelines.World", step.submission.worldPipelines, open);
                completed.push_back(clock - 1);
                break;
            case Step::Pass:
                detector.observe(batch, invalid);
                batch.clear();
                break;
            case Step::WorldEnds:
                instant(0);
                instant(1);
                break;
            }
        }
    }
    detector.observe(batch, invalid);
    return completed;
}

struct Case {
    const char* what;
    std::vector<Step> steps;
    bool detected;
    uint64_t collapsed, complete;
    int onsetSample; // index of the complete sample the collapse began with; -1 when none is detected
};

TEST(SubmissionIntegrity, RunsOfSmallSubmissionsCountAsACollapseOnlyAfterAGameplaySizedWorld) {
    const Case cases[] = {
        {"nothing observed", {}, false, 0, 0, -1},
        {"five collapsed, then a healthy one", {sample(kPeak), sample(kCollapsed, 5), sample(kPeak)}, false, 5, 7, -1},
        {"six collapsed", {sample(kPeak), sample(kCollapsed, 6)}, true, 6, 7, 1},
        {"later runs only add", {sample(kPeak), sample(kCollapsed, 6), sample(kPeak), sample(kCollapsed, 6)}, true, 12,
         14, 1},
        {"peak below 128 draw calls", {sample({127, 50000, 1}), sample({0, 0, 0}, 6)}, false, 0, 7, -1},
        {"peak below 1024 triangles", {sample({2000, 1023, 1}), sample({0, 0, 0}, 6)}, false, 0, 7, -1},
        {"two world pipelines", {sample(kPeak), sample({0, 0, 2}, 6)}, false, 0, 7, -1},
        {"100 draw calls after a peak of 2000", {sample(kPeak), sample({100, 2500, 1}, 6)}, true, 6, 7, 1},
        {"101 draw calls after a peak of 2000", {sample(kPeak), sample({101, 2500, 1}, 6)}, false, 0, 7, -1},
        {"2501 triangles after a peak of 50000", {sample(kPeak), sample({100, 2501, 1}, 6)}, false, 0, 7, -1},
        {"a 20-draw healthy sample resets the run",
         {sample(kPeak), sample(kCollapsed, 3), sample({20, 100000, 1}), sample(kCollapsed, 5)}, false, 8, 10, -1},
        {"a 20-draw healthy sample leaves the peaks",
         {sample(kPeak), sample({20, 100000, 1}), sample({10, 3000, 1}, 6)}, false, 0, 8, -1},
        {"counters split over two passes",
         {sample(kPeak), sample(kCollapsed, 5), {Step::FirstTwo, kCollapsed}, {Step::Pass}, {Step::LastOne, kCollapsed}},
         true, 6, 7, 1},
        {"the world context ends mid-run",
         {sample(kPeak), sample(kCollapsed, 3), {Step::WorldEnds}, sample(kCollapsed, 3)}, false, 6, 7, -1},
        {"the world context's end discards an open submission",
         {sample(kPeak), {Step::FirstTwo, kPeak}, {Step::WorldEnds}, {Step::LastOne, kPeak}}, false, 0, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SubmissionIntegrityDetector detector;
        std::atomic<uint64_t> invalid{0};
        std::vector<uint64_t> completed = feed(detector, invalid, c.steps);
        const RE64::SubmissionIntegrityStatus status = detector.status();
        EXPECT_EQ(status.detected, c.detected);
        EXPECT_EQ(status.collapsedSamples, c.collapsed);
        EXPECT_EQ(status.completeSamples, c.complete);
        EXPECT_EQ(status.onsetNs, c.onsetSample >= 0 ? completed[size_t(c.onsetSample)] : 0u);
        EXPECT_STREQ(status.text(), c.detected ? "WORLD_SUBMISSION_COLLAPSE"
                                    : c.complete > 0 ? "NO_SUSTAINED_GAMEPLAY_COLLAPSE"
                                                     : "UNOBSERVED_REQUIRED_PRODUCERS");
        EXPECT_EQ(invalid.load(), 0u);
    }
}

TEST(SubmissionIntegrity, TheDetectionKeepsTheLastHealthyAndTheFirstCollapsedSample) {
    SubmissionIntegrityDetector detector;
    std::atomic<uint64_t> invalid{0};
    EXPECT_EQ(detector.detectionSamples().first, SubmissionIntegritySample{});
    const std::vector<uint64_t> completed =
        feed(detector, invalid, {sample(kPeak), sample({40, 60000, 0}), sample({20, 100000, 1}), sample(kCollapsed, 6)});
    const auto [healthy, collapsed] = detector.detectionSamples();
    EXPECT_EQ(healthy, (SubmissionIntegritySample{completed[1], 2, 40, 60000, 0})) << "not the 20-draw one";
    EXPECT_EQ(collapsed, (SubmissionIntegritySample{completed[3], 4, 10, 100, 1}));
}

TEST(SubmissionIntegrity, ABatchIsTakenInTimeOrderAndPendingSamplesAreBounded) {
    SubmissionIntegrityDetector detector;
    std::atomic<uint64_t> invalid{0};
    // 4096 submissions left open, then a new one is refused while an open one still completes.
    std::vector<Step> steps = {{Step::FirstTwo, kPeak, 4096}, {Step::Sample, kPeak}, {Step::LastOne, kPeak}};
    feed(detector, invalid, steps);
    EXPECT_EQ(invalid.load(), 3u) << "the refused submission's three counters";
    EXPECT_EQ(detector.status().completeSamples, 1u);

    // Out of time order within a batch: the world context opened after the counters ignores them.
    SubmissionIntegrityDetector ordered;
    std::vector<Event> batch;
    for (const char* name : {"Work.DrawCalls", "Work.Triangles", "Work.SpecializedPipelines.World"}) {
        Event event = RE64::makeEvent(RE64::PerformanceCategory::Counter, RE64::EventKind::Counter);
        RE64::copyEventName(event, name);
        event.timestampNs = 10;
        event.correlationId = 1;
        event.value = 5;
        batch.push_back(event);
    }
    Event world = RE64::makeEvent(RE64::PerformanceCategory::Cpu, RE64::EventKind::Instant);
    RE64::copyEventName(world, "Host.Context.World");
    world.timestampNs = 20;
    world.argument0 = 1;
    batch.insert(batch.begin(), world);
    ordered.observe(batch, invalid);
    EXPECT_EQ(ordered.status().completeSamples, 0u);
    world.timestampNs = 5;
    batch[0] = world;
    SubmissionIntegrityDetector opened;
    opened.observe(batch, invalid);
    EXPECT_EQ(opened.status().completeSamples, 1u);
}

} // namespace submission_integrity_test
