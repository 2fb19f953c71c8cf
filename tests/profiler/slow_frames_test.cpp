// The summary's slow frames and their causes over synthetic event streams run through the real pass:
// one table of attribution scenarios, one of slow-frame searches, golden lines, and the keys of a whole
// summary against their schema.
#include "presentation_analysis.hpp"
#include "profiler_settings.hpp"
#include "profiler_world.hpp"
#include "slow_frame_attribution.hpp"
#include "slow_frames.hpp"
#include "summary_text.hpp"
#include "summary_writer.hpp"

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using Category = RE64::PerformanceCategory;

uint64_t slowNs(double ms) { return uint64_t(std::llround(ms * 1e6)); }

// Events that outlive the pass that points at them; times in ms.
struct SlowStream {
    std::deque<RE64::Event> events;

    RE64::Event& add(const std::string& name, Category category, RE64::EventKind kind, uint64_t timestampNs,
                     uint64_t durationNs = 0) {
        RE64::Event event = RE64::makeEvent(category, kind);
        EXPECT_TRUE(RE64::copyEventName(event, name));
        event.timestampNs = timestampNs;
        event.durationNs = durationNs;
        events.push_back(event);
        return events.back();
    }
    RE64::Event& span(const std::string& name, Category category, double startMs, double durationMs) {
        return add(name, category, RE64::EventKind::Duration, slowNs(startMs), slowNs(durationMs));
    }
    RE64::Event& submitted(double ms, uint64_t present = 0, uint64_t workload = 0, uint64_t set = 0) {
        RE64::Event& event = add("Present.Submitted", Category::Frame, RE64::EventKind::Instant, slowNs(ms));
        event.correlationId = present;
        event.argument0 = workload;
        event.argument1 = set;
        return event;
    }
    // An interpolation batch of `frames` frames from `source` Hz to `target` Hz.
    RE64::Event& batch(double startMs, double durationMs, uint64_t frames, uint32_t source, uint32_t target,
                       uint64_t workload = 0) {
        RE64::Event& event = span("Workload.InterpolationBatch", Category::Frame, startMs, durationMs);
        event.argument0 = frames;
        event.argument1 = (uint64_t(source) << 32) | target;
        event.correlationId = workload;
        return event;
    }
};

RE64::SummaryAnalysis slowPass(const SlowStream& stream) {
    RE64::SummaryAnalysis pass;
    for (const RE64::Event& event : stream.events) {
        pass.observe(event);
    }
    pass.finish();
    return pass;
}

// Every attributed frame runs from 1000 ms; its later submission carries present 41 and workload 77.
constexpr double kFrameStartMs = 1000.0;
constexpr uint64_t kFramePresent = 41;
constexpr uint64_t kFrameWorkload = 77;

struct AttributionCase {
    const char* label;
    double intervalMs = 40.0;
    uint32_t sourceHz = 0;
    std::function<void(SlowStream&, double start)> spans;
    const char* diagnosis;
    const char* stage = "";
    double stageMs = 0.0, overlapMs = 0.0, evidenceMs = 0.0;
    const char* basis = "temporal_overlap";
    const char* confidence = "high";
    double pacingMs = 0.0;
    const char* background = "";
    double backgroundMs = 0.0;
};

constexpr const char* kStall = "EXTERNAL_OR_UNINSTRUMENTED_STALL";

const std::vector<AttributionCase>& attributionCases() {
    using S = SlowStream;
    static const std::vector<AttributionCase> cases = {
        {.label = "cpu 30 against gpu 35 on a 40 ms frame",
         .spans = [](S& s, double t) {
             s.span("Renderer.RecordCommands", Category::Cpu, t, 30);
             s.span("GPU.Scene", Category::Gpu, t + 2, 35);
         },
         .diagnosis = "GPU_BOUND", .stage = "GPU.Scene", .stageMs = 35, .overlapMs = 35, .evidenceMs = 35},
        {.label = "a wait leader of 30 against gpu 24: the gpu (24 >= 0.75 x 30)",
         .spans = [](S& s, double t) {
             s.span("Renderer.FenceWait", Category::Wait, t, 30);
             s.span("GPU.Scene", Category::Gpu, t, 24);
         },
         .diagnosis = "GPU_BOUND", .stage = "GPU.Scene", .stageMs = 24, .overlapMs = 24, .evidenceMs = 24},
        {.label = "a wait leader of 30 against gpu 22.5: the gpu, at exactly three quarters",
         .spans = [](S& s, double t) {
             s.span("Renderer.FenceWait", Category::Wait, t, 30);
             s.span("GPU.Scene", Category::Gpu, t, 22.5);
         },
         .diagnosis = "GPU_BOUND", .stage = "GPU.Scene", .stageMs = 22.5, .overlapMs = 22.5, .evidenceMs = 22.5},
        {.label = "a wait leader of 30 against gpu 22: the wait",
         .spans = [](S& s, double t) {
             s.span("Renderer.FenceWait", Category::Wait, t, 30);
             s.span("GPU.Scene", Category::Gpu, t, 22);
         },
         .diagnosis = "SYNCHRONIZATION_OR_QUEUE_WAIT", .stage = "Renderer.FenceWait", .stageMs = 30, .overlapMs = 30,
         .evidenceMs = 30},
        {.label = "a pacing span beats cpu and a smaller gpu span",
         .spans = [](S& s, double t) {
             s.span("Renderer.RecordCommands", Category::Cpu, t, 30);
             s.span("GPU.Scene", Category::Gpu, t, 31);
             s.span("Present.PacingSleep", Category::Pacing, t, 32);
         },
         .diagnosis = "DISPLAY_PACING_OR_BACKPRESSURE", .stage = "Present.PacingSleep", .stageMs = 32,
         .overlapMs = 32, .evidenceMs = 32, .pacingMs = 32},
        {.label = "a pacing span beaten only by a larger gpu span",
         .spans = [](S& s, double t) {
             s.span("Present.PacingSleep", Category::Pacing, t, 32);
             s.span("GPU.Scene", Category::Gpu, t, 33);
         },
         .diagnosis = "GPU_BOUND", .stage = "GPU.Scene", .stageMs = 33, .overlapMs = 33, .evidenceMs = 33,
         .pacingMs = 32},
        {.label = "frame production at exactly twice the leader does not replace it",
         .spans = [](S& s, double t) {
             s.span("Renderer.RecordCommands", Category::Cpu, t, 10);
             s.span("FrameProduction.WorkloadProducerBackpressure", Category::Wait, t, 20);
         },
         .diagnosis = "CPU_BOUND", .stage = "Renderer.RecordCommands", .stageMs = 10, .overlapMs = 10,
         .evidenceMs = 10, .confidence = "medium"},
        {.label = "frame production past twice the leader replaces it",
         .spans = [](S& s, double t) {
             s.span("Renderer.RecordCommands", Category::Cpu, t, 10);
             s.span("FrameProduction.WorkloadProducerBackpressure", Category::Wait, t, 21);
         },
         .diagnosis = "FRAME_PRODUCTION_BACKPRESSURE", .stage = "FrameProduction.WorkloadProducerBackpressure",
         .stageMs = 21, .overlapMs = 21, .evidenceMs = 21},
        {.label = "a frame-production stage without backpressure in its name is starvation",
         .spans = [](S& s, double t) { s.span("FrameProduction.WorkloadIdleWait", Category::Wait, t - 5, 30); },
         .diagnosis = "FRAME_PRODUCTION_STARVATION", .stage = "FrameProduction.WorkloadIdleWait", .stageMs = 30,
         .overlapMs = 25, .evidenceMs = 25},
        {.label = "a wake miss of 0.8 ms is ignored",
         .intervalMs = 12,
         .spans = [](S& s, double t) { s.span("FrameProduction.RuntimeVIWakeDeadlineMiss", Category::Frame, t, 0.8); },
         .diagnosis = kStall, .basis = "none", .confidence = "medium"},
        {.label = "a wake miss of 3 ms covering 3 ms of a 12 ms interval",
         .intervalMs = 12,
         .spans = [](S& s, double t) {
             s.span("FrameProduction.RuntimeVIWakeDeadlineMiss", Category::Frame, t + 4, 3);
             s.span("Renderer.RecordCommands", Category::Cpu, t, 2.5);
         },
         .diagnosis = "RUNTIME_VI_TIMER_DEADLINE_MISS", .stage = "FrameProduction.RuntimeVIWakeDeadlineMiss",
         .stageMs = 3, .overlapMs = 3, .evidenceMs = 3, .confidence = "medium"},
        {.label = "a VI interval at the 25 ms deadline counts, one just under it does not",
         .spans = [](S& s, double t) {
             s.span("FrameProduction.RuntimeVIInterval", Category::Frame, t, 24.999);
             s.span("FrameProduction.RuntimeVIInterval", Category::Frame, t + 10, 25);
             s.span("Renderer.RecordCommands", Category::Cpu, t, 24.999);
         },
         .diagnosis = "RUNTIME_VI_SCHEDULER_STALL", .stage = "FrameProduction.RuntimeVIInterval", .stageMs = 25,
         .overlapMs = 25, .evidenceMs = 25},
        {.label = "guest task interval under 1500 / 30 Hz = 50 ms does not count",
         .sourceHz = 30,
         .spans = [](S& s, double t) { s.span("FrameProduction.GuestGraphicsTaskInterval", Category::Frame, t, 45); },
         .diagnosis = kStall, .basis = "none", .confidence = "medium"},
        {.label = "guest task interval past 1500 / 40 Hz = 37.5 ms counts",
         .sourceHz = 40,
         .spans = [](S& s, double t) { s.span("FrameProduction.GuestGraphicsTaskInterval", Category::Frame, t, 45); },
         .diagnosis = "FRAME_PRODUCTION_STARVATION", .stage = "FrameProduction.GuestGraphicsTaskInterval",
         .stageMs = 45, .overlapMs = 40, .evidenceMs = 40},
        {.label = "source rate 0: the guest task threshold is 50 ms",
         .spans = [](S& s, double t) { s.span("FrameProduction.GuestGraphicsTaskInterval", Category::Frame, t, 50); },
         .diagnosis = "FRAME_PRODUCTION_STARVATION", .stage = "FrameProduction.GuestGraphicsTaskInterval",
         .stageMs = 50, .overlapMs = 40, .evidenceMs = 40},
        {.label = "burst override: a quarter-interval burst replaces a frame-production cadence span",
         .spans = [](S& s, double t) {
             s.span("FrameProduction.GuestGraphicsWaitAfterCompletion", Category::Wait, t, 60);
             s.batch(t + 5, 10, 4, 30, 60); // expects 2 frames, holds 4
         },
         .diagnosis = "INTERPOLATION_BURST_BACKPRESSURE", .stage = "Workload.InterpolationBatch", .stageMs = 10,
         .overlapMs = 10, .evidenceMs = 10, .confidence = "medium"},
        {.label = "a burst just under a quarter leaves the cadence span",
         .spans = [](S& s, double t) {
             s.span("FrameProduction.GuestGraphicsWaitAfterCompletion", Category::Wait, t, 60);
             s.batch(t + 5, 9.999, 4, 30, 60);
         },
         .diagnosis = "FRAME_PRODUCTION_STARVATION", .stage = "FrameProduction.GuestGraphicsWaitAfterCompletion",
         .stageMs = 60, .overlapMs = 40, .evidenceMs = 40},
        {.label = "a batch of its expected size is no burst",
         .spans = [](S& s, double t) { s.batch(t, 30, 2, 30, 60); },
         .diagnosis = kStall, .basis = "none", .confidence = "medium"},
        {.label = "a burst replaces a workload-ready wait leader but not a cpu leader",
         .spans = [](S& s, double t) {
             s.span("Present.WorkloadReadyWait", Category::Wait, t, 20);
             s.batch(t, 12, 3, 30, 60);
         },
         .diagnosis = "INTERPOLATION_BURST_BACKPRESSURE", .stage = "Workload.InterpolationBatch", .stageMs = 12,
         .overlapMs = 12, .evidenceMs = 12, .confidence = "medium"},
        {.label = "a burst does not replace a cpu leader",
         .spans = [](S& s, double t) {
             s.span("Renderer.RecordCommands", Category::Cpu, t, 20);
             s.batch(t, 12, 3, 30, 60);
         },
         .diagnosis = "CPU_BOUND", .stage = "Renderer.RecordCommands", .stageMs = 20, .overlapMs = 20,
         .evidenceMs = 20},
        {.label = "identity backpressure of 10 ms against a leader of 12 (budget 16.667)",
         .spans = [](S& s, double t) {
             s.span("Renderer.RecordCommands", Category::Cpu, t, 12);
             s.span("FrameProduction.WorkloadProducerBackpressure", Category::Wait, t - 500, 10).correlationId =
                 kFrameWorkload;
             s.span("FrameProduction.WorkloadProducerBackpressure", Category::Wait, t - 400, 20).correlationId =
                 kFrameWorkload + 1;
         },
         .diagnosis = "FRAME_PRODUCTION_BACKPRESSURE", .stage = "FrameProduction.WorkloadProducerBackpressure",
         .stageMs = 10, .overlapMs = 0, .evidenceMs = 10, .basis = "workload_or_present_id", .confidence = "medium"},
        {.label = "identity by present id: the longer span, the first of equal ones",
         .spans = [](S& s, double t) {
             s.span("FrameProduction.PresentProducerBackpressure", Category::Pacing, t - 300, 20).correlationId =
                 kFramePresent;
             s.span("FrameProduction.WorkloadProducerBackpressure", Category::Wait, t - 200, 20).correlationId =
                 kFrameWorkload;
         },
         .diagnosis = "FRAME_PRODUCTION_BACKPRESSURE", .stage = "FrameProduction.PresentProducerBackpressure",
         .stageMs = 20, .overlapMs = 0, .evidenceMs = 20, .basis = "workload_or_present_id", .confidence = "high"},
        {.label = "identity of 8.9 ms under 0.75 x 12 leaves the leader",
         .spans = [](S& s, double t) {
             s.span("Renderer.RecordCommands", Category::Cpu, t, 12);
             s.span("FrameProduction.WorkloadProducerBackpressure", Category::Wait, t - 500, 8.9).correlationId =
                 kFrameWorkload;
         },
         .diagnosis = "CPU_BOUND", .stage = "Renderer.RecordCommands", .stageMs = 12, .overlapMs = 12,
         .evidenceMs = 12, .confidence = "medium"},
        {.label = "1.9 ms on 15 ms is too little evidence",
         .intervalMs = 15,
         .spans = [](S& s, double t) {
             s.span("Renderer.RecordCommands", Category::Cpu, t, 1.9);
             s.span("Shader.Compile", Category::Compile, t, 4);
         },
         .diagnosis = kStall, .basis = "none", .confidence = "medium", .background = "Shader.Compile",
         .backgroundMs = 4},
        {.label = "evidence of exactly half the interval is high",
         .spans = [](S& s, double t) { s.span("Renderer.RecordCommands", Category::Cpu, t + 20, 20); },
         .diagnosis = "CPU_BOUND", .stage = "Renderer.RecordCommands", .stageMs = 20, .overlapMs = 20,
         .evidenceMs = 20},
        {.label = "a span running past the frame's end counts its overlap",
         .spans = [](S& s, double t) { s.span("Renderer.RecordCommands", Category::Cpu, t + 35, 10); },
         .diagnosis = "CPU_BOUND", .stage = "Renderer.RecordCommands", .stageMs = 10, .overlapMs = 5,
         .evidenceMs = 5, .confidence = "low"},
        {.label = "evidence just under a quarter is low",
         .spans = [](S& s, double t) { s.span("Renderer.RecordCommands", Category::Cpu, t, 9.999); },
         .diagnosis = "CPU_BOUND", .stage = "Renderer.RecordCommands", .stageMs = 9.999, .overlapMs = 9.999,
         .evidenceMs = 9.999, .confidence = "low"},
        {.label = "a quarter exactly",
         .spans = [](S& s, double t) { s.span("Renderer.RecordCommands", Category::Cpu, t, 10); },
         .diagnosis = "CPU_BOUND", .stage = "Renderer.RecordCommands", .stageMs = 10, .overlapMs = 10,
         .evidenceMs = 10, .confidence = "medium"},
        {.label = "the slot GPU completion is background even in category wait",
         .spans = [](S& s, double t) {
             s.span("Present.PresentationSlotGPUCompletion", Category::Wait, t, 30);
             s.span("Renderer.RecordCommands", Category::Cpu, t, 5);
         },
         .diagnosis = "CPU_BOUND", .stage = "Renderer.RecordCommands", .stageMs = 5, .overlapMs = 5,
         .evidenceMs = 5, .confidence = "low", .background = "Present.PresentationSlotGPUCompletion",
         .backgroundMs = 30},
        {.label = "the upload wait is the only upload stage on the critical path",
         .spans = [](S& s, double t) {
             s.span("Renderer.TextureUpload", Category::Upload, t, 30);
             s.span("Renderer.UploadWait", Category::Upload, t, 20);
             s.span("Renderer.RecordCommands", Category::Cpu, t, 15);
         },
         .diagnosis = "RESOURCE_UPLOAD_BLOCKING_RENDERER", .stage = "Renderer.UploadWait", .stageMs = 20,
         .overlapMs = 20, .evidenceMs = 20, .background = "Renderer.TextureUpload", .backgroundMs = 30},
        {.label = "queue starvation, frame containers and render workers never attribute",
         .spans = [](S& s, double t) {
             s.span("FrameProduction.PresentQueueStarvation", Category::Wait, t, 35);
             s.span("FrameProduction.WorkloadQueueStarvation", Category::Wait, t, 36);
             s.span("Renderer.Frame", Category::Cpu, t, 40);
             s.span("GPU.Frame", Category::Gpu, t, 40);
             s.span("RenderWorker.Draw", Category::Cpu, t, 40);
             s.span("Present.Misc", Category::Frame, t, 40);
         },
         .diagnosis = kStall, .basis = "none", .confidence = "medium"},
        {.label = "spans touching the frame only at its bounds, or without duration, are ignored",
         .spans = [](S& s, double t) {
             s.span("Renderer.RecordCommands", Category::Cpu, t - 10, 10);
             s.span("Renderer.Submit", Category::Cpu, t + 40, 10);
             s.span("Renderer.Empty", Category::Cpu, t + 5, 0);
             s.span("Shader.Compile", Category::Compile, t + 40, 5);
         },
         .diagnosis = kStall, .basis = "none", .confidence = "medium"},
        {.label = "equal overlaps keep the earlier span; the stage's whole duration is shown",
         .spans = [](S& s, double t) {
             s.span("Renderer.First", Category::Cpu, t - 10, 30);
             s.span("Renderer.Second", Category::Cpu, t + 20, 20);
         },
         .diagnosis = "CPU_BOUND", .stage = "Renderer.First", .stageMs = 30, .overlapMs = 20, .evidenceMs = 20},
        {.label = "a span whose end passes the 64-bit range covers the rest of the frame",
         .spans = [](S& s, double t) {
             s.add("Renderer.Forever", Category::Cpu, RE64::EventKind::Duration, slowNs(t + 10),
                   std::numeric_limits<uint64_t>::max() - 5);
         },
         .diagnosis = "CPU_BOUND", .stage = "Renderer.Forever",
         .stageMs = double(std::numeric_limits<uint64_t>::max() - 5) / 1e6,
         .overlapMs = 30, .evidenceMs = 30, .confidence = "high"},
    };
    return cases;
}

constexpr double kAttributionBudgetMs = 16.667;

TEST(ProfilerSlowFrames, AttributionScenarios) {
    for (const AttributionCase& c : attributionCases()) {
        SCOPED_TRACE(c.label);
        SlowStream stream;
        const RE64::Event& earlier = stream.submitted(kFrameStartMs, kFramePresent - 1, kFrameWorkload - 1);
        const RE64::Event& later = stream.submitted(kFrameStartMs + c.intervalMs, kFramePresent, kFrameWorkload);
        c.spans(stream, kFrameStartMs);
        const RE64::SummaryAnalysis pass = slowPass(stream);
        RE64::SlowFrameAttributor attributor({pass.spans, pass.spanIndex, pass.producerSpans},
                                             {kAttributionBudgetMs, c.sourceHz, 25.0, kAttributionBudgetMs});
        const RE64::SlowFrameAttribution a = attributor.attribute(earlier, later, c.intervalMs);
        EXPECT_EQ(a.diagnosis, c.diagnosis);
        EXPECT_EQ(a.stage != nullptr ? RE64::eventName(*a.stage) : "", c.stage);
        EXPECT_NEAR(a.stageMs, c.stageMs, 1e-9);
        EXPECT_NEAR(a.overlapMs, c.overlapMs, 1e-9);
        EXPECT_NEAR(a.evidenceMs, c.evidenceMs, 1e-9);
        EXPECT_EQ(a.basis, c.basis);
        EXPECT_EQ(a.confidence, c.confidence);
        EXPECT_NEAR(a.pacingOverlapMs, c.pacingMs, 1e-9);
        EXPECT_EQ(a.background != nullptr ? RE64::eventName(*a.background) : "", c.background);
        EXPECT_NEAR(a.backgroundOverlapMs, c.backgroundMs, 1e-9);
        // The frame's excess over the observed p50 goes to its cause, its evidence to (cause, stage).
        ASSERT_EQ(attributor.causes.excessMs.size(), 1u);
        EXPECT_EQ(attributor.causes.excessMs.begin()->first, c.diagnosis);
        EXPECT_NEAR(attributor.causes.excessMs.begin()->second, std::max(c.intervalMs - kAttributionBudgetMs, 0.0),
                    1e-9);
        ASSERT_EQ(attributor.causes.evidenceMs.size(), 1u);
        EXPECT_EQ(attributor.causes.evidenceMs.begin()->first,
                  std::make_pair(std::string(c.diagnosis), std::string(c.stage)));
        EXPECT_NEAR(attributor.causes.evidenceMs.begin()->second, c.evidenceMs, 1e-9);
    }
}

TEST(ProfilerSlowFrames, ExcessAndEvidenceSumPerCauseAndStage) {
    SlowStream stream;
    std::vector<const RE64::Event*> frames;
    for (int i = 0; i < 4; i++) {
        frames.push_back(&stream.submitted(1000.0 + 100.0 * i));
    }
    stream.span("Renderer.RecordCommands", Category::Cpu, 1000, 30); // frame 0
    stream.span("GPU.Scene", Category::Gpu, 1100, 35);               // frame 1
    stream.span("Renderer.RecordCommands", Category::Cpu, 1200, 25); // frame 2
    const RE64::SummaryAnalysis pass = slowPass(stream);
    RE64::SlowFrameAttributor attributor({pass.spans, pass.spanIndex, pass.producerSpans}, {16.667, 0, 25.0, 16.667});
    // The pairs 100 ms apart, taken as 40 ms frames: 40 - 16.667 each.
    for (int i = 0; i < 3; i++) {
        attributor.attribute(*frames[i], *frames[i + 1], 40.0);
    }
    ASSERT_EQ(attributor.causes.excessMs.size(), 2u);
    EXPECT_NEAR(attributor.causes.excessMs.at("CPU_BOUND"), 2 * 23.333, 1e-9);
    EXPECT_NEAR(attributor.causes.excessMs.at("GPU_BOUND"), 23.333, 1e-9);
    std::string line;
    RE64::ProfilerDetail::appendSummaryFloat(line, attributor.causes.excessMs.at("GPU_BOUND"));
    EXPECT_EQ(line, "23.333");
    EXPECT_NEAR(attributor.causes.evidenceMs.at({"CPU_BOUND", "Renderer.RecordCommands"}), 55, 1e-9);
    EXPECT_NEAR(attributor.causes.evidenceMs.at({"GPU_BOUND", "GPU.Scene"}), 35, 1e-9);
}

// The pass, the presentation analysis and the slow frames, as the summary runs them.
struct SlowRun {
    RE64::SummaryAnalysis pass;
    RE64::PresentationAnalysis presentation;
    RE64::SlowFrames slow;

    explicit SlowRun(const SlowStream& stream) : pass(slowPass(stream)) {
        RE64::ProfilerSettings settings;
        settings.warmupFrames = 0;
        settings.cooldownFrames = 0;
        settings.budgetMs = 16.667;
        presentation = RE64::analysePresentation(pass.presentationEvents, settings, {});
        rerun();
    }
    void rerun() {
        slow = RE64::analyseSlowFrames(pass.presentationEvents, presentation,
                                       {pass.spans, pass.spanIndex, pass.producerSpans});
    }
    std::string line(const std::string& key) const {
        std::string out;
        EXPECT_TRUE(RE64::appendSlowFramesKey(out, key, slow)) << key;
        return out;
    }
    nlohmann::json value(const std::string& key) const {
        const std::string text = line(key);
        const size_t colon = text.find("\": ");
        return nlohmann::json::parse(text.substr(colon + 3, text.size() - colon - 5));
    }
};

// Frames `intervals` ms apart from 1000 ms, present ids from 1, workload ids from 100.
void slowSubmissions(SlowStream& s, const std::vector<double>& intervals, uint64_t set = 0) {
    double t = 1000.0;
    s.submitted(t, 1, 100, set);
    for (size_t i = 0; i < intervals.size(); i++) {
        t += intervals[i];
        s.submitted(t, i + 2, 101 + i, set);
    }
}

std::vector<double> slowIntervals(size_t steady, std::vector<double> slow) {
    std::vector<double> all(steady, 16.0);
    all.insert(all.begin() + std::ptrdiff_t(steady / 2), slow.begin(), slow.end());
    return all;
}

struct SlowSearchCase {
    const char* label;
    std::function<void(SlowStream&)> events;
    std::function<void(SlowRun&)> check;
};

const std::vector<SlowSearchCase>& slowSearchCases() {
    static const std::vector<SlowSearchCase> cases = {
        {"29 dominant intervals: no slow frame even with long ones",
         [](SlowStream& s) { slowSubmissions(s, slowIntervals(27, {100, 200})); },
         [](SlowRun& run) {
             ASSERT_EQ(run.presentation.dominantSubmissionIntervals.size(), 29u);
             EXPECT_TRUE(run.slow.frames.empty());
             EXPECT_EQ(run.line("slow_frames"), "  \"slow_frames\": [\n\n  ],\n");
             EXPECT_EQ(run.value("stutter_analysis")["count"], 0);
             EXPECT_EQ(run.value("stutter_analysis")["causes"], nlohmann::json::object());
         }},
        {"30 dominant intervals: the long ones are slow",
         [](SlowStream& s) { slowSubmissions(s, slowIntervals(28, {100, 200})); },
         [](SlowRun& run) {
             ASSERT_EQ(run.slow.frames.size(), 2u);
             EXPECT_EQ(run.slow.frames[0].intervalMs, 200.0);
             EXPECT_EQ(run.slow.frames[0].presentId, 17u);
             EXPECT_EQ(run.slow.frames[0].workloadId, 116u);
         }},
        {"an interval equal to the threshold is not slow; the next double up is",
         [](SlowStream& s) { slowSubmissions(s, slowIntervals(30, {21.5})); },
         [](SlowRun& run) {
             ASSERT_EQ(run.slow.frames.size(), 1u); // 21.5 > 1.1 x 16.667
             run.presentation.microStutterThresholdMs = 21.5;
             run.rerun();
             EXPECT_TRUE(run.slow.frames.empty());
             run.presentation.microStutterThresholdMs = std::nextafter(21.5, 0.0);
             run.rerun();
             EXPECT_EQ(run.slow.frames.size(), 1u);
         }},
        {"the target-set filter: a long interval leaving the dominant sets is not slow",
         [](SlowStream& s) {
             double t = 1000.0;
             for (uint64_t i = 0; i < 40; i++) {
                 // Frame 20 belongs to no dominant workload and carries target set 9; 50 ms follow it.
                 const bool stray = i == 20;
                 s.submitted(t, i + 1, stray ? 999 : i + 1, stray ? 9 : 5);
                 if (!stray) {
                     s.batch(t - 5, 4, 2, 30, 60, i + 1);
                 }
                 t += stray ? 50.0 : i == 30 ? 45.0 : 16.0;
             }
         },
         [](SlowRun& run) {
             ASSERT_TRUE(run.presentation.targetSetFilter);
             ASSERT_EQ(run.slow.frames.size(), 1u);
             EXPECT_NEAR(run.slow.frames[0].intervalMs, 45.0, 1e-9);
             EXPECT_EQ(run.slow.frames[0].targetSetId, 5u);
         }},
        {"equal timestamps and frames outside the window are never slow",
         [](SlowStream& s) {
             std::vector<double> intervals = slowIntervals(40, {0.0, 90.0});
             intervals.insert(intervals.begin(), 500.0); // before the window with a warmup of 1
             slowSubmissions(s, intervals);
         },
         [](SlowRun& run) {
             ASSERT_EQ(run.slow.frames.size(), 2u);
             run.presentation.warmup = 2;
             run.rerun();
             ASSERT_EQ(run.slow.frames.size(), 1u);
             EXPECT_NEAR(run.slow.frames[0].intervalMs, 90.0, 1e-9);
         }},
        {"25 slow frames: the 20 longest listed, longest first, all 25 counted",
         [](SlowStream& s) {
             std::vector<double> slow;
             for (int i = 0; i < 25; i++) {
                 slow.push_back(40.0 + (i * 7) % 25); // 40..64 ms, out of order
             }
             slowSubmissions(s, slowIntervals(35, slow));
         },
         [](SlowRun& run) {
             const auto listed = run.value("slow_frames");
             ASSERT_EQ(listed.size(), 20u);
             for (size_t i = 0; i < listed.size(); i++) {
                 EXPECT_EQ(listed[i]["interval_ms"], 64.0 - double(i));
             }
             const auto analysis = run.value("stutter_analysis");
             EXPECT_EQ(analysis["count"], 25);
             // 16 is the observed p50: excess (40 + ... + 64) - 25 x 16 = 900.
             EXPECT_EQ(analysis["causes"][kStall]["excess_frame_time_ms"], 900.0);
             EXPECT_EQ(run.line("stutter_analysis"),
                       "  \"stutter_analysis\": {\"threshold_ms\": 18.334, \"count\": 25, \"causes\": "
                       "{\"EXTERNAL_OR_UNINSTRUMENTED_STALL\":{\"excess_frame_time_ms\":900.000}}},\n");
         }},
    };
    return cases;
}

TEST(ProfilerSlowFrames, SlowFrameSearch) {
    for (const SlowSearchCase& c : slowSearchCases()) {
        SCOPED_TRACE(c.label);
        SlowStream stream;
        c.events(stream);
        SlowRun run(stream);
        c.check(run);
    }
}

TEST(ProfilerSlowFrames, GoldenLines) {
    SlowStream stream;
    slowSubmissions(stream, slowIntervals(30, {64.0, 40.0}), 3);
    // The 64 ms frame runs from 1000 + 15 x 16 = 1240 ms.
    stream.span("Renderer.RecordCommands", Category::Cpu, 1230, 50);
    stream.span("Shader \"Compile\"", Category::Compile, 1250, 4.5);
    const SlowRun run(stream);
    EXPECT_EQ(run.line("stutter_analysis"),
              "  \"stutter_analysis\": {\"threshold_ms\": 18.334, \"count\": 2, \"causes\": "
              "{\"CPU_BOUND\":{\"excess_frame_time_ms\":48.000},"
              "\"EXTERNAL_OR_UNINSTRUMENTED_STALL\":{\"excess_frame_time_ms\":24.000}}},\n");
    EXPECT_EQ(run.line("slow_frames"),
              "  \"slow_frames\": [\n"
              "    {\"timestamp_ns\":1304000000,\"present_id\":17,\"workload_id\":116,\"target_set_id\":3,"
              "\"interval_ms\":64.000,\"diagnosis\":\"CPU_BOUND\",\"primary_stage\":\"Renderer.RecordCommands\","
              "\"primary_stage_ms\":50.000,\"primary_overlap_ms\":40.000,\"primary_evidence_ms\":40.000,"
              "\"primary_evidence_basis\":\"temporal_overlap\",\"pacing_overlap_ms\":0.000,"
              "\"concurrent_background_stage\":\"Shader \\\"Compile\\\"\",\"concurrent_background_overlap_ms\":4.500,"
              "\"confidence\":\"high\"},\n"
              "    {\"timestamp_ns\":1344000000,\"present_id\":18,\"workload_id\":117,\"target_set_id\":3,"
              "\"interval_ms\":40.000,\"diagnosis\":\"EXTERNAL_OR_UNINSTRUMENTED_STALL\",\"primary_stage\":\"\","
              "\"primary_stage_ms\":0.000,\"primary_overlap_ms\":0.000,\"primary_evidence_ms\":0.000,"
              "\"primary_evidence_basis\":\"none\",\"pacing_overlap_ms\":0.000,\"concurrent_background_stage\":\"\","
              "\"concurrent_background_overlap_ms\":0.000,\"confidence\":\"medium\"}\n"
              "  ],\n");
}

// A whole summary with slow frames, bad spans and a batch without a source rate: every key in its place,
// three decimals, no NaN or infinity, these keys against their JSON Schema.
TEST(ProfilerSlowFrames, AWholeSummarysKeysPassTheirSchema) {
    SlowStream stream;
    std::vector<double> slow;
    for (int i = 0; i < 25; i++) {
        slow.push_back(40.0 + i);
    }
    slowSubmissions(stream, slowIntervals(40, slow));
    stream.span("Renderer.RecordCommands", Category::Cpu, 1650, 30);
    stream.span("GPU.Scene", Category::Gpu, 1700, 0);
    stream.add("Renderer.Forever", Category::Cpu, RE64::EventKind::Duration, slowNs(1800),
               std::numeric_limits<uint64_t>::max());
    stream.batch(1100, 20, 4, 0, 60, 101); // no source rate
    stream.span("FrameProduction.GuestGraphicsTaskInterval", Category::Frame, 1400, 60);
    stream.span("FrameProduction.WorkloadProducerBackpressure", Category::Wait, 10, 30).correlationId = 130;

    std::vector<RE64::Event> events(RE64::kArenaBlockEvents);
    ASSERT_LE(stream.events.size(), events.size());
    std::copy(stream.events.begin(), stream.events.end(), events.begin());
    RE64::ThreadBuffer buffer;
    buffer.number = 1;
    buffer.blocks = {events.data()};
    buffer.blockCount = 1;
    buffer.retainedCount.store(stream.events.size());

    dwg::test::TempFolder folder("profiler-slow-frames-schema");
    profiler_test::StartedRecord record(
        folder, profiler_test::smallStores({{"RE64_PROFILE_MODE", "detailed"}, {"RE64_PROFILE_WARMUP_FRAMES", "0"},
                                            {"RE64_PROFILE_COOLDOWN_FRAMES", "0"}}));
    ASSERT_TRUE(record->enabled);
    const std::filesystem::path path = folder.path() / "summary.json";
    RE64::ProfilerDetail::ContentDigest digest;
    {
        std::lock_guard lock(record->metadataMutex);
        ASSERT_TRUE(RE64::writeSummary(*record, std::vector<RE64::ThreadBuffer*>{&buffer}, path, digest));
    }
    const dwg::test::ProgramResult check = dwg::test::run_program({DWG_PYTHON3, DWG_REPORTS_CHECKER, "summary",
                                                                   path.string(), "keys", path.string(),
                                                                   DWG_SLOW_FRAMES_SCHEMA});
    EXPECT_EQ(check.out, "ok\nALL_RECORDED_EVENTS\nok\n") << check.err << dwg::test::read_file_text(path);
    const nlohmann::json summary = nlohmann::json::parse(dwg::test::read_file_text(path));
    EXPECT_EQ(summary["stutter_analysis"]["count"], 25);
    ASSERT_EQ(summary["slow_frames"].size(), 20u);
    EXPECT_EQ(summary["slow_frames"][0]["interval_ms"], 64.0);
    std::set<std::string> listed, causes;
    for (const auto& frame : summary["slow_frames"]) {
        listed.insert(frame["diagnosis"].get<std::string>());
    }
    for (const auto& [cause, excess] : summary["stutter_analysis"]["causes"].items()) {
        causes.insert(cause);
    }
    EXPECT_EQ(listed, (std::set<std::string>{"CPU_BOUND", "FRAME_PRODUCTION_BACKPRESSURE", kStall}));
    EXPECT_EQ(causes, (std::set<std::string>{"CPU_BOUND", "FRAME_PRODUCTION_BACKPRESSURE",
                                             "FRAME_PRODUCTION_STARVATION", kStall}));
}

} // namespace
