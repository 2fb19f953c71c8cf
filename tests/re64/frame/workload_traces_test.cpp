// The render thread's traces: record caps, the dumps' exact lines, the interpolation trace's
// cadence and line limit, and a dump that happens once.
#include "re64/frame/workload_traces.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using RE64::InterpolationTrace;
using RE64::WorkloadTraces;

// Collects what a FILE* receives.
class Capture {
public:
    Capture() : file(open_memstream(&buffer, &size)) {}
    ~Capture() {
        if (file != nullptr) {
            std::fclose(file);
        }
        std::free(buffer);
    }
    FILE* out() { return file; }
    std::vector<std::string> lines() {
        std::fflush(file);
        std::vector<std::string> result;
        std::istringstream stream(std::string(buffer, size));
        for (std::string line; std::getline(stream, line);) {
            result.push_back(line);
        }
        return result;
    }

private:
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = nullptr;
};

RE64::PhaseRecord phase(uint64_t workload) {
    RE64::PhaseRecord r;
    r.ordinal = 999; // replaced by the trace
    r.timestampNs = 1000 + workload;
    r.workload = workload;
    r.present = workload - 1;
    r.presentSubmissionWaitUs = 3;
    r.renderUs = 4;
    r.producerWaitUs = 5;
    r.submission = 6;
    r.frame = 1;
    r.frameCount = 2;
    r.target = 0xFFFFFFFFu;
    r.worker = 11;
    return r;
}

TEST(WorkloadTraces, PhaseRecordsStopAtTheCapacityAndDumpOnce) {
    auto traces = std::make_unique<WorkloadTraces>();
    traces->setup(true, false);
    for (uint64_t w = 1; w <= WorkloadTraces::RecordCapacity + 5; w++) {
        traces->recordPhase(phase(w));
    }
    EXPECT_EQ(traces->phaseCount(), WorkloadTraces::RecordCapacity);
    Capture capture;
    traces->dump(capture.out());
    const std::vector<std::string> lines = capture.lines();
    ASSERT_EQ(lines.size(), 8192u);
    EXPECT_EQ(lines.front(), "DWG_PHASE_WORKLOAD ordinal=1 timestamp_ns=1001 workload=1 present=0 frame=1 frame_count=2 "
                             "target=4294967295 worker=11 submission=6 present_submission_wait_us=3 render_us=4 "
                             "producer_wait_us=5");
    EXPECT_EQ(lines.back().substr(0, 63), "DWG_PHASE_WORKLOAD ordinal=8192 timestamp_ns=9192 workload=8192");

    Capture again;
    traces->dump(again.out());
    EXPECT_TRUE(again.lines().empty());
}

TEST(WorkloadTraces, SourceDumpShowsTheTrueTotalAndOverflow) {
    auto traces = std::make_unique<WorkloadTraces>();
    traces->setup(false, true);
    RE64::SourceRecord r;
    for (uint64_t w = 1; w <= WorkloadTraces::RecordCapacity + 1; w++) {
        r.workload = w;
        r.present = w + 100;
        r.triggerMessageEnqueue = 1;
        r.triggerMessageDequeue = 2;
        r.receiverScheduled = 3;
        r.gameThreadResumeSignal = 4;
        r.gameThreadResumeWake = 5;
        r.graphicsTaskSubmit = 6;
        r.displayListStart = 7;
        r.fullSyncStart = 8;
        r.producerCommit = 9;
        r.consumerDequeue = 10;
        r.threadMutex = 11;
        r.presentReady = 12;
        r.configuration = 13;
        r.matching = 14;
        r.slot = 15;
        r.firstSubmission = 16;
        r.firstSubmissionId = 17;
        r.displayFrames = 2;
        r.generated = 1;
        r.triggerMessageQueue = 18;
        r.triggerMessageValue = 19;
        traces->recordSource(r);
    }
    Capture capture;
    traces->dump(capture.out());
    const std::vector<std::string> lines = capture.lines();
    ASSERT_EQ(lines.size(), 8192u + 2);
    EXPECT_EQ(lines.front(), "DWG_WORKLOAD_SOURCE_PHASE_BEGIN total=8193 retained=8192 overflow=1");
    EXPECT_EQ(lines[1], "DWG_WORKLOAD_SOURCE_PHASE_RECORD ordinal=1 workload=1 present=101 "
                        "trigger_message_enqueue_ns=1 trigger_message_dequeue_ns=2 receiver_scheduled_ns=3 "
                        "game_thread_resume_signal_ns=4 game_thread_resume_wake_ns=5 graphics_task_submit_ns=6 "
                        "display_list_start_ns=7 full_sync_start_ns=8 producer_commit_ns=9 consumer_dequeue_ns=10 "
                        "thread_mutex_ns=11 present_ready_ns=12 configuration_ns=13 matching_ns=14 slot_ns=15 "
                        "first_submission_ns=16 first_submission=17 trigger_message_queue=18 "
                        "trigger_message_value=19 display_frames=2 generated=1");
    EXPECT_EQ(lines.back(), "DWG_WORKLOAD_SOURCE_PHASE_END");
}

TEST(WorkloadTraces, ExactlyTheCapacityIsNoOverflowAndTracesOffPrintNothing) {
    auto traces = std::make_unique<WorkloadTraces>();
    traces->setup(false, true);
    for (uint32_t i = 0; i < WorkloadTraces::RecordCapacity; i++) {
        traces->recordSource({});
    }
    EXPECT_EQ(traces->source(8191).ordinal, 8192u);
    Capture capture;
    traces->dump(capture.out());
    EXPECT_EQ(capture.lines().front(), "DWG_WORKLOAD_SOURCE_PHASE_BEGIN total=8192 retained=8192 overflow=0");

    auto off = std::make_unique<WorkloadTraces>();
    off->recordPhase(phase(1));
    off->recordSource({});
    EXPECT_EQ(off->diagnosticSourceTimestampNanoseconds(), 0u);
    Capture none;
    off->dump(none.out());
    EXPECT_TRUE(none.lines().empty());
    EXPECT_EQ(off->phaseCount(), 0u);
    EXPECT_EQ(off->sourceTotal(), 0u);
}

TEST(WorkloadTraces, SwitchesComeFromTheEnvironmentWhateverTheirValue) {
    setenv("DWG_PRESENT_PHASE_TRACE", "", 1);
    unsetenv("DWG_WORKLOAD_SOURCE_PHASE_TRACE");
    auto traces = std::make_unique<WorkloadTraces>();
    traces->setupFromEnvironment();
    EXPECT_TRUE(traces->phaseEnabled());
    EXPECT_FALSE(traces->sourceEnabled());
    unsetenv("DWG_PRESENT_PHASE_TRACE");
    setenv("DWG_WORKLOAD_SOURCE_PHASE_TRACE", "0", 1);
    traces->setupFromEnvironment();
    EXPECT_FALSE(traces->phaseEnabled());
    EXPECT_TRUE(traces->sourceEnabled());
    EXPECT_GT(traces->diagnosticSourceTimestampNanoseconds(), 0u);
    unsetenv("DWG_WORKLOAD_SOURCE_PHASE_TRACE");
}

TEST(InterpolationTrace, EveryHundredAndTwentiethWorkloadWithoutInterpolationAtMostSixtyFourLines) {
    InterpolationTrace trace(true);
    RE64::InterpolationTraceLine line;
    line.displayFrames = 1;
    line.targetHz = 60;
    line.viHz = 30;
    line.interpolationHz = 60;
    line.pairs = 2;
    line.candidates = 3;
    line.framebuffers = 4;
    line.enabled = 1;
    Capture capture;
    std::vector<uint32_t> written;
    for (uint32_t w = 1; w <= 120 * 70; w++) {
        if (trace.record(line, capture.out())) {
            written.push_back(w);
        }
    }
    const std::vector<std::string> lines = capture.lines();
    ASSERT_EQ(lines.size(), 64u);
    ASSERT_EQ(written.size(), 64u);
    EXPECT_EQ(written.front(), 120u);
    EXPECT_EQ(written.back(), 120u * 64);
    EXPECT_EQ(lines.front(), "DWG_INTERPOLATION target=0 generated=0 display_frames=1 target_hz=60 vi_hz=30 "
                             "interpolation_hz=60 pairs=2 candidates=3 framebuffers=4 enabled=1 paused=0");
    EXPECT_EQ(trace.workloadCount(), 120u * 70);
}

TEST(InterpolationTrace, BatchesOfSeveralFramesAlwaysWriteAndAnOffTraceOnlyCounts) {
    InterpolationTrace trace(true);
    RE64::InterpolationTraceLine line;
    line.displayFrames = 2;
    line.target = line.generated = 1;
    Capture capture;
    for (int i = 0; i < 3; i++) {
        EXPECT_TRUE(trace.record(line, capture.out()));
    }
    EXPECT_EQ(capture.lines().size(), 3u);

    InterpolationTrace off(false);
    Capture none;
    for (int i = 0; i < 240; i++) {
        EXPECT_FALSE(off.record(line, none.out()));
    }
    EXPECT_TRUE(none.lines().empty());
    EXPECT_EQ(off.workloadCount(), 240u);
}

} // namespace
