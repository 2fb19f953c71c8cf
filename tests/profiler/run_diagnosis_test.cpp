// The summary's verdict over synthetic event streams run through the real pass and every analysis it
// reads: one scenario per verdict and the chain's boundaries in one table, the partial forms, the
// world-submission status and the census of names as golden lines, and a whole summary against the
// keys' JSON Schema.
#include "profiler_settings.hpp"
#include "profiler_world.hpp"
#include "run_diagnosis.hpp"
#include "submission_integrity.hpp"
#include "summary_writer.hpp"

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Category = RE64::PerformanceCategory;
using Kind = RE64::EventKind;

uint64_t verdictNs(double ms) { return uint64_t(std::llround(ms * 1e6)); }

// Events that outlive the pass that points at them; times in ms.
struct VerdictStream {
    std::deque<RE64::Event> events;
    std::vector<RE64::Event> integrity; // what the checkpoint thread would hand the collapse detector
    double clock = 1000.0;              // the last submission
    bool started = false;

    RE64::Event& add(const std::string& name, Category category, Kind kind, double ms, double durationMs = 0.0) {
        RE64::Event event = RE64::makeEvent(category, kind);
        EXPECT_TRUE(RE64::copyEventName(event, name)) << name;
        event.timestampNs = verdictNs(ms);
        event.durationNs = verdictNs(durationMs);
        events.push_back(event);
        return events.back();
    }
    RE64::Event& span(const std::string& name, Category category, double ms, double durationMs) {
        return add(name, category, Kind::Duration, ms, durationMs);
    }
    RE64::Event& instant(const std::string& name, double ms, uint64_t argument0 = 0, uint64_t argument1 = 0) {
        RE64::Event& event = add(name, Category::Frame, Kind::Instant, ms);
        event.argument0 = argument0;
        event.argument1 = argument1;
        return event;
    }
    // Submissions `intervals` ms apart from the clock; returns the start of each interval.
    std::vector<double> frames(const std::vector<double>& intervals) {
        std::vector<double> starts;
        if (!started) {
            started = true;
            add("Present.Submitted", Category::Frame, Kind::Instant, clock);
        }
        for (const double interval : intervals) {
            starts.push_back(clock);
            clock += interval;
            add("Present.Submitted", Category::Frame, Kind::Instant, clock);
        }
        return starts;
    }
    void steady(size_t count, double interval = 16.0) { frames(std::vector<double>(count, interval)); }
    // One slow frame of `interval` ms whose whole length a span of `stage` covers (none: a stall).
    void slow(double interval, const std::string& stage = "", Category category = Category::Cpu,
              double stageMs = 0.0) {
        const double start = frames({interval})[0];
        if (!stage.empty()) {
            span(stage, category, start, stageMs != 0.0 ? stageMs : interval - 10.0);
        }
    }
    // Display intervals of one series, the last `slowCount` of them `slowMs` long.
    void series(const std::string& name, size_t count, double intervalMs, size_t slowCount = 0, double slowMs = 0) {
        for (size_t i = 0; i < count + slowCount; i++) {
            span(name, Category::Frame, 500.0 + 20.0 * double(i), i < count ? intervalMs : slowMs);
        }
    }
    void alternating(const std::string& name, size_t count) {
        for (size_t i = 0; i < count; i++) {
            span(name, Category::Frame, 500.0 + 20.0 * double(i), i % 2 == 0 ? 15.5 : 17.5);
        }
    }
    // An interpolation batch from 50 Hz to 60 Hz (deadline 20 ms) of workload `workload`.
    void batch(uint64_t workload, double wallMs, double at) {
        RE64::Event& event = span("Workload.InterpolationBatch", Category::Cpu, at, wallMs);
        event.argument0 = 2;
        event.argument1 = (uint64_t(50) << 32) | 60;
        event.correlationId = workload;
    }
    // The three manual pacing overshoots of 5 ms past the tolerance, inside the submissions' window.
    void overshoots() {
        for (int i = 0; i < 3; i++) {
            add("Present.ManualPacingResult", Category::Pacing, Kind::Instant, 1100.0 + 50.0 * i).argument1 =
                verdictNs(5.0);
        }
    }
    // A measured scope 30 times, 10 ms of 12 off the CPU: the pacing signal with the overshoots.
    void offCpu() {
        for (int i = 0; i < 30; i++) {
            RE64::Event& event = span("Renderer.Present", Category::Cpu, 3000.0 + 20.0 * i, 12.0);
            event.threadCpuMeasured = 1;
            event.threadCpuDurationNs = verdictNs(2.0);
        }
    }
    // 30 VI intervals, one past the deadline, a 3 ms wake miss that skipped a retrace and a FullSync
    // descheduled over it: the VI wake signal.
    void viWake() {
        for (int i = 0; i < 30; i++) {
            span("FrameProduction.RuntimeVIInterval", Category::Frame, 84.0 + 17.0 * i, 16.0);
        }
        span("FrameProduction.RuntimeVIInterval", Category::Frame, 1460.0, 40.0);
        span("FrameProduction.RuntimeVIWakeDeadlineMiss", Category::Frame, 1497.0, 3.0).argument0 = 1;
        RE64::Event& sync = span("State.FullSync", Category::Cpu, 1480.0, 15.0);
        sync.threadCpuMeasured = 1;
        sync.threadCpuDurationNs = verdictNs(2.0);
    }
    // A host sample whose external CPU of 50 % is pressure.
    void pressure() {
        const char* names[] = {"Host.SystemCPUPercent", "Host.ExternalCPUPercent", "Host.ExternalGPUPercent",
                               "Host.AvailableMemoryMiB"};
        const double values[] = {20.0, 50.0, 0.0, 8192.0};
        for (int i = 0; i < 4; i++) {
            RE64::Event& event = add(names[i], Category::Counter, Kind::Counter, 2000.0);
            event.correlationId = 1;
            event.value = values[i];
        }
    }
    // Depth observations inside the submissions' window; a depth of 0 is an underflow.
    void depths(size_t count, uint64_t depth) {
        for (size_t i = 0; i < count; i++) {
            instant("Present.PendingDepthChanged", 1001.0 + double(i), 0, depth);
        }
    }
    // A world of 2000 draws, then six submissions of 10: the collapse detector's evidence.
    void collapse() {
        uint64_t t = 1, id = 0;
        RE64::Event world = RE64::makeEvent(Category::Cpu, Kind::Instant);
        RE64::copyEventName(world, "Host.Context.World");
        world.timestampNs = t++;
        world.argument0 = 1;
        integrity.push_back(world);
        const auto submission = [&](double draws, double triangles) {
            id++;
            for (const auto& [name, value] : {std::pair<const char*, double>{"Work.DrawCalls", draws},
                                              {"Work.Triangles", triangles},
                                              {"Work.SpecializedPipelines.World", 1.0}}) {
                RE64::Event counter = RE64::makeEvent(Category::Counter, Kind::Counter);
                RE64::copyEventName(counter, name);
                counter.timestampNs = t++;
                counter.correlationId = id;
                counter.value = value;
                integrity.push_back(counter);
            }
        };
        submission(2000, 50000);
        for (int i = 0; i < 6; i++) {
            submission(10, 100);
        }
    }
};

// The pass, every analysis and the verdict, as the summary runs them.
struct VerdictRun {
    RE64::SummaryAnalysis pass;
    RE64::SummaryFigures figures;

    VerdictRun(const VerdictStream& stream, double budgetMs, const std::map<std::string, std::string>& metadata) {
        for (const RE64::Event& event : stream.events) {
            pass.observe(event);
        }
        pass.finish();
        RE64::ProfilerSettings settings;
        settings.warmupFrames = 0;
        settings.cooldownFrames = 0;
        settings.budgetMs = budgetMs;
        RE64::SubmissionIntegrityDetector detector;
        std::atomic<uint64_t> invalid{0};
        detector.observe(stream.integrity, invalid);
        figures = RE64::computeSummaryFigures({settings, metadata, detector.report()}, pass);
    }
};

struct VerdictCase {
    const char* label;
    std::function<void(VerdictStream&)> events;
    const char* diagnosis;
    const char* confidence = "high";
    const char* stage = "";
    double p95 = 0.0;
    double budgetMs = 16.667;
    std::map<std::string, std::string> metadata = {};
};

constexpr const char* kBatchMiss = "INTERPOLATION_BATCH_DEADLINE_MISS";

// 40 steady frames with two slow ones of 40 ms, each covered 30 ms by `stage`.
void twoSlow(VerdictStream& s, const std::string& stage, Category category) {
    s.steady(20);
    s.slow(40, stage, category);
    s.steady(20);
    s.slow(40, stage, category);
}

// Three batches over their 20 ms deadline among 40 frames at 60 Hz.
void batchMisses(VerdictStream& s) {
    s.steady(40);
    for (uint64_t w = 1; w <= 3; w++) {
        s.batch(w, 25, 1000.0 + 100.0 * double(w));
    }
}

const std::vector<VerdictCase>& verdictCases() {
    using S = VerdictStream;
    static const std::vector<VerdictCase> cases = {
        {.label = "29 intervals, even with long ones: nothing to judge",
         .events = [](S& s) { s.frames({16, 16, 80, 90}); s.steady(25); },
         .diagnosis = "INSUFFICIENT_DATA", .confidence = "low"},
        {.label = "30 steady intervals out of tolerance and inside 1.1 x budget",
         .events = [](S& s) {
             for (int i = 0; i < 20; i++) {
                 s.frames({15.5, 17.5});
             }
         },
         .diagnosis = "WITHIN_FRAME_BUDGET"},
        {.label = "observed p95 exactly 1.1 x budget is within it",
         .events = [](S& s) {
             s.steady(35, 20.0);
             s.steady(5, 22.0);
         },
         .diagnosis = "WITHIN_FRAME_BUDGET", .budgetMs = 20.0},
        {.label = "steady 20 ms frames on a 16.667 ms budget",
         .events = [](S& s) { s.steady(40, 20.0); },
         .diagnosis = "SUSTAINED_FRAME_TIME_VARIANCE"},
        {.label = "every slow frame one cause: share 1",
         .events = [](S& s) { twoSlow(s, "Renderer.RecordCommands", Category::Cpu); },
         .diagnosis = "CPU_BOUND", .stage = "Renderer.RecordCommands", .p95 = 30.0},
        {.label = "equal excess: the byte-wise first cause's stage, mixed and high",
         .events = [](S& s) {
             s.steady(20);
             s.slow(40, "GPU.Scene", Category::Gpu);
             s.steady(20);
             s.slow(40, "Renderer.RecordCommands", Category::Cpu);
         },
         .diagnosis = "MIXED_STUTTER_CAUSES", .stage = "Renderer.RecordCommands", .p95 = 30.0},
        {.label = "share exactly 0.6 is the cause, medium",
         .events = [](S& s) {
             s.steady(20);
             s.slow(40, "Renderer.RecordCommands", Category::Cpu); // excess 24
             s.steady(20);
             s.slow(32); // a stall, excess 16
         },
         .diagnosis = "CPU_BOUND", .confidence = "medium", .stage = "Renderer.RecordCommands", .p95 = 30.0},
        {.label = "share exactly 0.75 is high",
         .events = [](S& s) {
             s.steady(20);
             s.slow(40, "Renderer.RecordCommands", Category::Cpu); // excess 24
             s.steady(20);
             s.slow(24); // excess 8
         },
         .diagnosis = "CPU_BOUND", .stage = "Renderer.RecordCommands", .p95 = 30.0},
        {.label = "excess 5, 3 and 2 ms: mixed, with the 5 ms cause's stage",
         .events = [](S& s) {
             s.steady(20, 17.0);
             s.slow(22, "GPU.Scene", Category::Gpu, 15.0);
             s.steady(10, 17.0);
             s.slow(20, "Renderer.RecordCommands", Category::Cpu, 12.0);
             s.steady(10, 17.0);
             s.slow(19);
         },
         .diagnosis = "MIXED_STUTTER_CAUSES", .stage = "GPU.Scene", .p95 = 15.0},
        {.label = "a present naming a slot past its set's count",
         .events = [](S& s) { s.instant("Present.InterpolationBlocked", 1000, 0, (uint64_t(2) << 32) | (uint64_t(2) << 40)); },
         .diagnosis = "INTERPOLATION_COUNTER_SLOT_REUSED_WHILE_CONSUMED", .stage = "Present.InterpolationBlocked"},
        {.label = "workload and present blocked within 150 ms of each other",
         .events = [](S& s) {
             s.instant("Workload.InterpolationReuseBlocked", 1000);
             s.instant("Present.InterpolationBlocked", 1100, 0, uint64_t(2) << 32);
         },
         .diagnosis = "INTERPOLATION_COUNTER_OWNERSHIP_CYCLE", .stage = "Present.InterpolationBlocked"},
        {.label = "a batch's two GPU frames past its deadline",
         .events = [](S& s) {
             s.batch(7, 10, 1000);
             for (uint64_t i = 0; i < 2; i++) {
                 RE64::Event& gpu = s.span("GPU.Frame", Category::Gpu, 1000 + double(i), 11);
                 gpu.argument0 = 7;
                 gpu.argument1 = i;
             }
         },
         .diagnosis = "INTERPOLATION_GPU_TRANSACTION_DEADLINE_MISS", .stage = "GPU.InterpolationTransaction",
         .p95 = 22.0},
        {.label = "three batch misses of three",
         .events = batchMisses,
         .diagnosis = kBatchMiss, .stage = "Workload.InterpolationBatch", .p95 = 25.0},
        {.label = "batch misses 2 at ratio 0.5: no interpolation verdict",
         .events = [](S& s) {
             s.batch(1, 25, 1000);
             s.batch(2, 25, 1100);
             s.batch(3, 10, 1200);
             s.batch(4, 10, 1300);
         },
         .diagnosis = "INSUFFICIENT_DATA", .confidence = "low"},
        {.label = "batches past the deadline only by their reuse wait",
         .events = [](S& s) {
             for (uint64_t w = 1; w <= 3; w++) {
                 s.batch(w, 30, 1000.0 + 100.0 * double(w));
                 s.span("Workload.InterpolationReuseWait", Category::Wait, 1001.0 + 100.0 * double(w), 15)
                     .correlationId = w;
             }
         },
         .diagnosis = "INTERPOLATION_PRESENTATION_BACKPRESSURE", .stage = "Workload.InterpolationReuseWait",
         .p95 = 15.0},
        {.label = "a deadline verdict survives clean scanout evidence",
         .events = [](S& s) {
             batchMisses(s);
             s.series("Present.ActualScanoutInterval", 30, 16.0);
         },
         .diagnosis = kBatchMiss, .stage = "Workload.InterpolationBatch", .p95 = 25.0},
        {.label = "scanout without stutter out of tolerance",
         .events = [](S& s) { s.alternating("Present.ActualScanoutInterval", 30); },
         .diagnosis = "WITHIN_OBSERVED_OUTPUT_BUDGET"},
        {.label = "a scanout stutter replaces a window-safe verdict",
         .events = [](S& s) { s.series("Present.ActualScanoutInterval", 30, 16.0, 1, 40.0); },
         .diagnosis = "DISPLAYED_OUTPUT_STUTTER"},
        {.label = "a desktop stutter replaces a window-safe verdict",
         .events = [](S& s) { s.series("Present.DesktopOutputChangeInterval", 30, 16.0, 1, 40.0); },
         .diagnosis = "DISPLAYED_OUTPUT_STUTTER"},
        {.label = "a scanout stutter never replaces a slow-frame cause",
         .events = [](S& s) {
             twoSlow(s, "Renderer.RecordCommands", Category::Cpu);
             s.series("Present.ActualScanoutInterval", 30, 16.0, 1, 40.0);
         },
         .diagnosis = "CPU_BOUND", .stage = "Renderer.RecordCommands", .p95 = 30.0},
        {.label = "a modeled displayed stutter",
         .events = [](S& s) {
             s.series("Present.DisplayVBlankInterval", 30, 16.0);
             s.series("Present.EstimatedDisplayedFrameInterval", 30, 16.0, 1, 40.0);
         },
         .diagnosis = "DISPLAY_QUEUE_UNDERRUN"},
        {.label = "a modeled queue without underrun out of tolerance",
         .events = [](S& s) {
             s.series("Present.DisplayVBlankInterval", 30, 16.0);
             s.alternating("Present.EstimatedDisplayedFrameInterval", 30);
         },
         .diagnosis = "WITHIN_MODELED_DISPLAY_QUEUE_BUDGET"},
        {.label = "a modeled underrun in steady cadence: the cadence rule leaves it",
         .events = [](S& s) {
             s.series("Present.DisplayVBlankInterval", 30, 16.0);
             s.events.back().argument1 = 1; // one underrun counted at a vblank
             s.series("Present.EstimatedDisplayedFrameInterval", 30, 16.0);
         },
         .diagnosis = "DISPLAY_QUEUE_UNDERRUN"},
        {.label = "an interpolation verdict goes before host contention",
         .events = [](S& s) {
             for (uint64_t w = 1; w <= 3; w++) {
                 s.batch(w, 25, 1000.0 + 100.0 * double(w));
             }
             s.overshoots();
             s.offCpu();
             s.pressure();
         },
         .diagnosis = kBatchMiss, .stage = "Workload.InterpolationBatch", .p95 = 25.0},
        {.label = "a blank capture wins over every other capture and ownership rule",
         .events = [](S& s) {
             s.instant("Host.DiagnosticCaptureContent", 1000, 100); // 0 of 100 pixels lit
             s.instant("Present.DiagnosticCaptureQueued", 1000);
             s.instant("Present.InterpolationResolved", 1000, 0x10);
         },
         .diagnosis = "DIAGNOSTIC_CAPTURE_BLANK_OUTPUT", .stage = "Host.DiagnosticCaptureContent"},
        {.label = "a blank capture is left by the cadence rule",
         .events = [](S& s) {
             s.steady(40);
             s.instant("Host.DiagnosticCaptureContent", 1000, 100);
         },
         .diagnosis = "DIAGNOSTIC_CAPTURE_BLANK_OUTPUT", .stage = "Host.DiagnosticCaptureContent"},
        {.label = "a blank capture is overwritten by a FIFO underflow",
         .events = [](S& s) {
             s.steady(40);
             s.instant("Host.DiagnosticCaptureContent", 1000, 100);
             s.depths(1, 0);
         },
         .diagnosis = "FIFO_PRESENTATION_QUEUE_UNDERRUN", .stage = "Present.PendingDepthChanged",
         .metadata = {{"swapchain_present_mode", "fifo"}}},
        {.label = "a blank capture is overwritten by a world collapse",
         .events = [](S& s) {
             s.instant("Host.DiagnosticCaptureContent", 1000, 100);
             s.collapse();
         },
         .diagnosis = "WORLD_SUBMISSION_COLLAPSE", .stage = "Work.DrawCalls"},
        {.label = "a queued capture never completed",
         .events = [](S& s) { s.instant("Present.DiagnosticCaptureQueued", 1000); },
         .diagnosis = "DIAGNOSTIC_CAPTURE_COMPLETION_MISSING", .stage = "Present.DiagnosticCaptureCompleted"},
        {.label = "a presented framebuffer with an inventory and no owner",
         .events = [](S& s) { s.instant("Present.InterpolationResolved", 1000, 0x10); },
         .diagnosis = "PRESENT_FRAMEBUFFER_WORKLOAD_OWNERSHIP_MISSING", .stage = "Present.InterpolationResolved"},
        {.label = "a consumed framebuffer of the wrong identity",
         .events = [](S& s) { s.instant("Present.InterpolationResolved", 1000, 0x0C); },
         .diagnosis = "PRESENTED_INTERPOLATION_FRAMEBUFFER_IDENTITY_MISMATCH",
         .stage = "Present.InterpolationResolved"},
        {.label = "idle GPU: real work suppressed, acquire and slot completion past their bounds",
         .events = [](S& s) {
             s.span("Present.SwapChainAcquire", Category::Pacing, 1000, 30);
             s.span("Present.PresentationSlotGPUCompletion", Category::Wait, 1100, 20);
         },
         .diagnosis = "GPU_IDLE_CLOCK_MAINTENANCE_STARVATION", .stage = "Present.PresentationSlotGPUCompletion",
         .p95 = 20.0, .metadata = {{"idle_gpu_submissions", "0"}, {"idle_gpu_suppressed_real_work", "1000"}}},
        {.label = "idle GPU needs more than 999 suppressed submissions",
         .events = [](S& s) {
             s.span("Present.SwapChainAcquire", Category::Pacing, 1000, 30);
             s.span("Present.PresentationSlotGPUCompletion", Category::Wait, 1100, 20);
         },
         .diagnosis = "INSUFFICIENT_DATA", .confidence = "low",
         .metadata = {{"idle_gpu_suppressed_real_work", "999"}}},
        {.label = "a value without a leading number zeroes both counters",
         .events = [](S& s) {
             s.span("Present.SwapChainAcquire", Category::Pacing, 1000, 30);
             s.span("Present.PresentationSlotGPUCompletion", Category::Wait, 1100, 20);
         },
         .diagnosis = "INSUFFICIENT_DATA", .confidence = "low",
         .metadata = {{"idle_gpu_submissions", "x"}, {"idle_gpu_suppressed_real_work", "5000"}}},
        {.label = "acquire backed up while 30 GPU frames stay in budget",
         .events = [](S& s) {
             for (int i = 0; i < 30; i++) {
                 s.span("GPU.Frame", Category::Gpu, 1000 + 20.0 * i, 10);
             }
             s.span("Present.SwapChainAcquire", Category::Pacing, 1000, 30);
         },
         .diagnosis = "SWAPCHAIN_ACQUISITION_BACKPRESSURE_GPU_IN_BUDGET", .stage = "Present.SwapChainAcquire",
         .p95 = 30.0},
        {.label = "the same with the VI wake signal",
         .events = [](S& s) {
             for (int i = 0; i < 30; i++) {
                 s.span("GPU.Frame", Category::Gpu, 1000 + 20.0 * i, 10);
             }
             s.span("Present.SwapChainAcquire", Category::Pacing, 1000, 30);
             s.viWake();
         },
         .diagnosis = "THREAD_SCHEDULING_AND_SWAPCHAIN_BACKPRESSURE", .stage = "Present.SwapChainAcquire",
         .p95 = 30.0},
        {.label = "pacing slow frames with manual overshoots",
         .events = [](S& s) {
             twoSlow(s, "Present.PacingSleep", Category::Pacing);
             s.overshoots();
         },
         .diagnosis = "MANUAL_PACING_DEADLINE_OVERSHOOT", .stage = "Present.ManualPacingResult", .p95 = 5.0},
        {.label = "the pacing signal under host pressure",
         .events = [](S& s) {
             s.overshoots();
             s.offCpu();
             s.pressure();
         },
         .diagnosis = "HOST_RESOURCE_CONTENTION_CORRELATED_WITH_DEADLINE_MISS", .confidence = "medium"},
        {.label = "the pacing signal without pressure",
         .events = [](S& s) {
             s.overshoots();
             s.offCpu();
         },
         .diagnosis = "THREAD_SCHEDULING_DEADLINE_MISS", .stage = "Present.ManualPacingResult", .p95 = 5.0},
        {.label = "the VI wake signal without pressure",
         .events = [](S& s) { s.viWake(); },
         .diagnosis = "THREAD_SCHEDULING_DEADLINE_MISS", .stage = "FrameProduction.RuntimeVIWakeDeadlineMiss",
         .p95 = 3.0},
        {.label = "cadence within tolerance with dynamic vertices skipped",
         .events = [](S& s) {
             s.steady(40);
             for (int i = 0; i < 30; i++) {
                 s.instant("Workload.InterpolationDynamicVertices", 1000 + i);
             }
             s.instant("Workload.InterpolationDynamicVertexCounts", 1000, uint64_t(100) << 32, 1);
         },
         .diagnosis = "INTERPOLATION_DYNAMIC_VERTEX_COVERAGE_GAP", .stage = "Workload.InterpolationDynamicVertices"},
        {.label = "cadence within tolerance with 98 of 100 view projections mapped",
         .events = [](S& s) {
             s.steady(40);
             for (int i = 0; i < 30; i++) {
                 s.instant("Workload.InterpolationCoverage", 1000 + i, (uint64_t(100) << 32) | 98);
             }
         },
         .diagnosis = "INTERPOLATION_VIEW_PROJECTION_COVERAGE_GAP", .stage = "Workload.InterpolationCoverage"},
        {.label = "steady frames within the cadence tolerance",
         .events = [](S& s) { s.steady(40); },
         .diagnosis = "WITHIN_OBSERVED_CADENCE_TOLERANCE"},
        {.label = "FIFO depth never under the backlog, output unobserved",
         .events = [](S& s) {
             s.steady(40);
             s.depths(30, 2);
         },
         .diagnosis = "FIFO_SATURATED_ENGINE_CADENCE_HEALTHY_OUTPUT_UNOBSERVED",
         .metadata = {{"swapchain_present_mode", "fifo"}}},
        {.label = "the collapse is last: it wins over a slow-frame cause",
         .events = [](S& s) {
             twoSlow(s, "Renderer.RecordCommands", Category::Cpu);
             s.collapse();
         },
         .diagnosis = "WORLD_SUBMISSION_COLLAPSE", .stage = "Work.DrawCalls"},
        {.label = "fewer than 30 intervals and a collapse",
         .events = [](S& s) { s.collapse(); },
         .diagnosis = "WORLD_SUBMISSION_COLLAPSE", .stage = "Work.DrawCalls"},
    };
    return cases;
}

TEST(ProfilerDiagnosis, VerdictScenarios) {
    for (const VerdictCase& c : verdictCases()) {
        SCOPED_TRACE(c.label);
        VerdictStream stream;
        c.events(stream);
        const VerdictRun run(stream, c.budgetMs, c.metadata);
        const RE64::RunVerdict& v = run.figures.verdict;
        EXPECT_EQ(v.diagnosis, c.diagnosis);
        EXPECT_EQ(v.confidence, c.confidence);
        EXPECT_EQ(v.primaryStage, c.stage);
        EXPECT_NEAR(v.primaryStageP95Ms, c.p95, 1e-9);
    }
}

TEST(ProfilerDiagnosis, MetadataCountersReadTheirLeadingDigits) {
    const std::map<std::string, std::string> metadata = {
        {"plain", "1000"}, {"suffix", "12 frames"}, {"sign", "-3"}, {"space", " 4"}, {"huge", "18446744073709551616"}};
    const struct {
        const char* key;
        uint64_t value;
        bool valid;
    } cases[] = {{"plain", 1000, true}, {"suffix", 12, true}, {"absent", 0, true},
                 {"sign", 0, false},    {"space", 0, false},  {"huge", 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        bool valid = true;
        EXPECT_EQ(RE64::metadataCounter(metadata, c.key, valid), c.value);
        EXPECT_EQ(valid, c.valid);
    }
}

// The verdict's keys in both forms: the partial forms replace only "diagnosis" and "confidence".
TEST(ProfilerDiagnosis, PartialFormsKeepTheAnalysedVerdict) {
    VerdictStream stream;
    twoSlow(stream, "Renderer.RecordCommands", Category::Cpu);
    const VerdictRun run(stream, 16.667, {});
    const auto lines = [&run](bool complete, bool rolling) {
        std::string out;
        RE64::appendVerdictKeys(out, run.figures.verdict, complete, rolling);
        return out;
    };
    const std::string tail = "  \"primary_stage\": \"Renderer.RecordCommands\",\n"
                             "  \"primary_stage_p95_ms\": 30.000,\n";
    EXPECT_EQ(lines(true, false), "  \"retained_prefix_diagnosis\": \"CPU_BOUND\",\n"
                                  "  \"diagnosis\": \"CPU_BOUND\",\n"
                                  "  \"confidence\": \"high\",\n" + tail);
    EXPECT_EQ(lines(false, false), "  \"retained_prefix_diagnosis\": \"CPU_BOUND\",\n"
                                   "  \"diagnosis\": \"INCOMPLETE_SUMMARY_USE_DURABLE_JOURNAL\",\n"
                                   "  \"confidence\": \"partial\",\n" + tail);
    EXPECT_EQ(lines(false, true), "  \"retained_prefix_diagnosis\": \"CPU_BOUND\",\n"
                                  "  \"diagnosis\": \"PARTIAL_ROLLING_WINDOW\",\n"
                                  "  \"confidence\": \"partial\",\n" + tail);
}

TEST(ProfilerDiagnosis, SubmissionIntegrityLines) {
    std::atomic<uint64_t> invalid{0};
    const auto line = [](const RE64::SubmissionIntegrityDetector& detector, bool complete) {
        std::string out;
        RE64::appendSubmissionIntegrity(out, detector.report(), complete);
        return out;
    };
    RE64::SubmissionIntegrityDetector unobserved;
    EXPECT_EQ(line(unobserved, true),
              "  \"submission_integrity\": {\"status\":\"UNOBSERVED_REQUIRED_PRODUCERS\",\"detected\":false,"
              "\"required_consecutive_samples\":6,\"collapsed_sample_count\":0,\"onset_timestamp_ns\":0,"
              "\"healthy_draw_calls\":-1.000,\"collapsed_draw_calls\":-1.000,\"healthy_triangles\":-1.000,"
              "\"collapsed_triangles\":-1.000,\"healthy_world_pipelines\":-1.000,"
              "\"collapsed_world_pipelines\":-1.000},\n");

    VerdictStream healthyOnly;
    healthyOnly.collapse();
    healthyOnly.integrity.resize(4); // the world context and the healthy submission only
    RE64::SubmissionIntegrityDetector healthy;
    healthy.observe(healthyOnly.integrity, invalid);
    EXPECT_NE(line(healthy, true).find("\"status\":\"NO_SUSTAINED_GAMEPLAY_COLLAPSE\",\"detected\":false"),
              std::string::npos);
    EXPECT_NE(line(healthy, false).find("\"status\":\"RETAINED_PREFIX_ONLY\""), std::string::npos);

    VerdictStream collapsing;
    collapsing.collapse();
    RE64::SubmissionIntegrityDetector collapsed;
    collapsed.observe(collapsing.integrity, invalid);
    EXPECT_EQ(line(collapsed, false),
              "  \"submission_integrity\": {\"status\":\"WORLD_SUBMISSION_COLLAPSE\",\"detected\":true,"
              "\"required_consecutive_samples\":6,\"collapsed_sample_count\":6,\"onset_timestamp_ns\":7,"
              "\"healthy_draw_calls\":2000.000,\"collapsed_draw_calls\":10.000,\"healthy_triangles\":50000.000,"
              "\"collapsed_triangles\":100.000,\"healthy_world_pipelines\":1.000,"
              "\"collapsed_world_pipelines\":1.000},\n");
    EXPECT_EQ(invalid.load(), 0u);
}

TEST(ProfilerDiagnosis, ProducerEvidenceCountsEveryNameEscapedInByteOrder) {
    VerdictStream stream;
    stream.steady(2);
    stream.instant("Zeta", 1);
    stream.instant("Alpha \"quoted\"", 2);
    stream.instant("Zeta", 3);
    stream.span("alpha", Category::Cpu, 4, 0); // no duration: still a retained event
    RE64::SummaryAnalysis pass;
    for (const RE64::Event& event : stream.events) {
        pass.observe(event);
    }
    pass.finish();
    std::string out;
    RE64::appendProducerEvidence(out, pass.nameCensus);
    EXPECT_EQ(out, "  \"producer_evidence\": {\"scope\":\"retained_events\",\"validated\":false,\"event_counts\":"
                   "{\"Alpha \\\"quoted\\\"\":1,\"Present.Submitted\":3,\"Zeta\":2,\"alpha\":1}},\n");
    RE64::SummaryAnalysis empty;
    empty.finish();
    out.clear();
    RE64::appendProducerEvidence(out, empty.nameCensus);
    EXPECT_EQ(out, "  \"producer_evidence\": {\"scope\":\"retained_events\",\"validated\":false,\"event_counts\":{}},\n");
}

// A rich run in one summary: slow frames of two causes, display series, interpolation batches with their
// GPU frames and waits, manual pacing, a host sample, coverage and depth observations, names to escape
// and a collapse. The file is strict JSON with every key in order and three decimals, its keys pass
// every schema of the summary, no key is left empty, and an incomplete run keeps the analysed verdict.
TEST(ProfilerDiagnosis, ARichRunsWholeSummaryPassesEverySchema) {
    VerdictStream stream;
    twoSlow(stream, "Renderer.RecordCommands", Category::Cpu);
    stream.steady(10);
    stream.slow(40, "GPU.Scene", Category::Gpu);
    stream.series("Present.ActualScanoutInterval", 30, 16.0, 1, 40.0);
    stream.series("Present.DisplayVBlankInterval", 30, 16.0);
    stream.series("Present.EstimatedDisplayedFrameInterval", 30, 16.0);
    for (uint64_t w = 1; w <= 4; w++) {
        stream.batch(w, w == 4 ? 25 : 12, 1000.0 + 100.0 * double(w));
        RE64::Event& gpu = stream.span("GPU.Frame", Category::Gpu, 1000.0 + 100.0 * double(w), 6);
        gpu.argument0 = w;
        stream.span("Workload.InterpolationReuseWait", Category::Wait, 1001.0 + 100.0 * double(w), 2).correlationId = w;
    }
    stream.overshoots();
    stream.offCpu();
    stream.pressure();
    stream.viWake();
    for (int i = 0; i < 30; i++) {
        stream.instant("Workload.InterpolationCoverage", 1000 + i, (uint64_t(100) << 32) | 99);
    }
    stream.depths(30, 2);
    stream.instant("Odd \"name\"\n", 1000);
    stream.collapse();

    std::vector<RE64::Event> events(RE64::kArenaBlockEvents);
    ASSERT_LE(stream.events.size(), events.size());
    std::copy(stream.events.begin(), stream.events.end(), events.begin());
    RE64::ThreadBuffer buffer;
    buffer.number = 1;
    buffer.blocks = {events.data()};
    buffer.blockCount = 1;
    buffer.retainedCount.store(stream.events.size());

    dwg::test::TempFolder folder("profiler-diagnosis-summary");
    profiler_test::StartedRecord record(
        folder, profiler_test::smallStores({{"RE64_PROFILE_MODE", "detailed"}, {"RE64_PROFILE_WARMUP_FRAMES", "0"},
                                            {"RE64_PROFILE_COOLDOWN_FRAMES", "0"}}));
    ASSERT_TRUE(record->enabled);
    const auto write = [&](const std::string& name) {
        const std::filesystem::path path = folder.path() / name;
        RE64::ProfilerDetail::ContentDigest digest;
        std::lock_guard lock(record->metadataMutex);
        record->metadata["swapchain_present_mode"] = "fifo";
        EXPECT_TRUE(RE64::writeSummary(*record, std::vector<RE64::ThreadBuffer*>{&buffer}, path, digest));
        return path;
    };
    const std::filesystem::path whole = write("summary.json");
    std::vector<std::string> check = {DWG_PYTHON3, DWG_REPORTS_CHECKER, "summary", whole.string()};
    for (const char* schema : {DWG_DIAGNOSIS_SCHEMA, DWG_PRESENTATION_SCHEMA, DWG_VI_PACING_SCHEMA,
                               DWG_INTERPOLATION_SCHEMA, DWG_HOST_CORRELATION_SCHEMA, DWG_SLOW_FRAMES_SCHEMA,
                               DWG_STATISTICS_SCHEMA}) {
        check.insert(check.end(), {"keys", whole.string(), schema});
    }
    const std::string text = dwg::test::read_file_text(whole);
    EXPECT_EQ(dwg::test::run_program(check).out, "ok\nALL_RECORDED_EVENTS\nok\nok\nok\nok\nok\nok\nok\n") << text;
    EXPECT_EQ(dwg::test::run_program({"json_verify", "-q"}, text).status, 0);
    // Every key is an analysis' own: none is null or an empty object.
    EXPECT_EQ(text.find(": null"), std::string::npos);
    EXPECT_EQ(text.find(": {}"), std::string::npos);
    // The verdict's lines as written, between "analysis_scope" and "budget_ms".
    const size_t first = text.find("  \"retained_prefix_diagnosis\"");
    const size_t last = text.find("  \"budget_ms\"");
    ASSERT_LT(first, last);
    EXPECT_EQ(text.substr(first, last - first),
              "  \"retained_prefix_diagnosis\": \"HOST_RESOURCE_CONTENTION_CORRELATED_WITH_DEADLINE_MISS\",\n"
              "  \"diagnosis\": \"HOST_RESOURCE_CONTENTION_CORRELATED_WITH_DEADLINE_MISS\",\n"
              "  \"confidence\": \"medium\",\n"
              "  \"primary_stage\": \"\",\n"
              "  \"primary_stage_p95_ms\": 0.000,\n"
              "  \"submission_integrity\": {\"status\":\"UNOBSERVED_REQUIRED_PRODUCERS\",\"detected\":false,"
              "\"required_consecutive_samples\":6,\"collapsed_sample_count\":0,\"onset_timestamp_ns\":0,"
              "\"healthy_draw_calls\":-1.000,\"collapsed_draw_calls\":-1.000,\"healthy_triangles\":-1.000,"
              "\"collapsed_triangles\":-1.000,\"healthy_world_pipelines\":-1.000,"
              "\"collapsed_world_pipelines\":-1.000},\n");
    const nlohmann::json summary = nlohmann::json::parse(text);
    EXPECT_EQ(summary["diagnosis"], summary["retained_prefix_diagnosis"]);
    // The slow frames' cause gives way to the pacing signal under host pressure.
    EXPECT_EQ(summary["diagnosis"], "HOST_RESOURCE_CONTENTION_CORRELATED_WITH_DEADLINE_MISS");
    EXPECT_EQ(summary["confidence"], "medium");
    EXPECT_EQ(summary["primary_stage"], "");
    EXPECT_EQ(summary["submission_integrity"]["status"], "UNOBSERVED_REQUIRED_PRODUCERS");
    EXPECT_EQ(summary["producer_evidence"]["event_counts"]["Odd \"name\"\n"], 1);
    EXPECT_EQ(summary["producer_evidence"]["event_counts"]["Present.Submitted"], 54);

    // The checkpoint thread's collapse and an invalid event: the partial forms, the analysed verdict kept.
    std::atomic<uint64_t> invalid{0};
    record->integrity.observe(stream.integrity, invalid);
    record->invalidEvents.store(1);
    const std::filesystem::path partial = write("partial.json");
    const std::string partialText = dwg::test::read_file_text(partial);
    EXPECT_EQ(dwg::test::run_program({DWG_PYTHON3, DWG_REPORTS_CHECKER, "summary", partial.string(), "keys",
                                      partial.string(), DWG_DIAGNOSIS_SCHEMA})
                  .out,
              "ok\nRETAINED_EVENT_PREFIX_ONLY\nok\n")
        << partialText;
    const nlohmann::json cut = nlohmann::json::parse(partialText);
    EXPECT_EQ(cut["diagnosis"], "INCOMPLETE_SUMMARY_USE_DURABLE_JOURNAL");
    EXPECT_EQ(cut["confidence"], "partial");
    EXPECT_EQ(cut["retained_prefix_diagnosis"], "WORLD_SUBMISSION_COLLAPSE");
    EXPECT_EQ(cut["primary_stage"], "Work.DrawCalls");
    EXPECT_EQ(cut["submission_integrity"]["status"], "WORLD_SUBMISSION_COLLAPSE");
    EXPECT_EQ(cut["submission_integrity"]["collapsed_sample_count"], 6);
}

} // namespace
