#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dazaredovir/message_queues.hpp"
#include "recorder_double.hpp"
#include "re64/performance_profiler.hpp"

namespace {

using RE64::PerformanceCategory;
using RE64::PerformanceProfiler;
using Lines = std::vector<std::string>;

void call_every_record() {
    PerformanceProfiler::setMetadata("game", "test");
    PerformanceProfiler::recordCriticalInstant(PerformanceCategory::Wait, "Instant", 1, 2, 3);
    PerformanceProfiler::recordDuration(PerformanceCategory::Cpu, "Work", 10, 20, 0xA, 0xB, 0xC);
    PerformanceProfiler::recordRuntimeGraphicsTaskSubmitted(4, 0x80100000);
    PerformanceProfiler::recordRuntimeGraphicsTaskStarted(4, 0x80100000);
    PerformanceProfiler::recordRuntimeGraphicsTaskCompleted(4, 0x80100000);
    PerformanceProfiler::recordRuntimeGraphicsActionDequeued(true, 100, 250, 6);
    PerformanceProfiler::recordRuntimeGraphicsActionCompleted(false, 300, 700, 6);
    PerformanceProfiler::recordRuntimeVI(0, 0, false);
    RE64::ProfilerGuestVI::observe(dazaredovir::diagnostic_vi::Event::Delivered, 9, 0x80300000, 0x80100100, 0x80300400);
    PerformanceProfiler::recordCounter("Audio.Native.RemainingFrames", 1.5, 7, 32000, 48000);
    RE64::AudioProfile::start(1, 48000, 2);
    RE64::AudioProfile::phase(1, RE64::AudioProfile::Phase::Paused);
    RE64::AudioProfile::produced(1, 500, 750);
    RE64::AudioProfile::callbackBegin(1, 4, 512, 300);
    RE64::AudioProfile::callbackEnd(1, 4, 212);
    RE64::AudioProfile::stop(1);
    PerformanceProfiler::registerRenderWorker(3, "Present Graphics", 2, 1, 1);
    PerformanceProfiler::noteBackendFenceStatusQuery();
    PerformanceProfiler::recordGPUDuration("GPU.Frame", 100, 250, 9, 1, 0x20, 3);
}

class Profiler : public testing::Test {
protected:
    void TearDown() override { PerformanceProfiler::installRecorder(nullptr); }
};

TEST_F(Profiler, OffWithoutARecorder) {
    EXPECT_EQ(PerformanceProfiler::mode(), 0u);
    EXPECT_FALSE(PerformanceProfiler::enabled());
    EXPECT_EQ(PerformanceProfiler::nowNanoseconds(), 0u);
    call_every_record(); // dropped: nothing to observe but that nothing fails
    { RE64::PerformanceScope scope(PerformanceCategory::Wait, "Nothing", 0, 0, 0); }
}

TEST_F(Profiler, EveryCallReachesTheInstalledRecorder) {
    RecorderDouble recorder(2, true);
    PerformanceProfiler::installRecorder(&recorder);
    EXPECT_EQ(PerformanceProfiler::mode(), 2u);
    EXPECT_TRUE(PerformanceProfiler::enabled());
    EXPECT_EQ(PerformanceProfiler::nowNanoseconds(), 1000u);
    call_every_record();
    EXPECT_EQ(recorder.lines(), (Lines{"metadata game=test", "instant 3 Instant 1 2 3", "duration 1 Work 10..20 A B C",
                                       "task submitted 4 80100000", "task started 4 80100000",
                                       "task completed 4 80100000", "action dequeued screen 100..250 6",
                                       "action completed task 300..700 6", "vi 0 0 false",
                                       "guest vi 2 9 80300000 80100100 80300400",
                                       "counter Audio.Native.RemainingFrames 1.5 7 32000 48000",
                                       "audio start 1 48000 2", "audio phase 1 2", "audio produced 1 500 750",
                                       "audio callback begin 1 4 512 300", "audio callback end 1 4 212",
                                       "audio stop 1", "render worker 3 Present Graphics 2 1 1",
                                       "fence status query", "gpu duration GPU.Frame 100..250 9 1 20 3"}));
}

TEST_F(Profiler, GpuInstrumentationIsOffUnlessTheRecorderRecordsIt) {
    EXPECT_FALSE(PerformanceProfiler::gpuInstrumentationEnabled());
    EXPECT_EQ(PerformanceProfiler::gpuFrameSampleInterval(), 0u);

    struct Case {
        bool recording;
        bool instrumented;
        uint32_t interval;
        bool expected;
    };
    EXPECT_FALSE(PerformanceProfiler::gpuInstrumentationConfigured());
    for (const Case& c : {Case{true, true, 4, true}, Case{true, false, 4, false}, Case{false, true, 0, false}}) {
        SCOPED_TRACE(testing::Message() << "recording " << c.recording << " instrumented " << c.instrumented);
        RecorderDouble recorder(1, c.recording);
        recorder.setGpuInstrumentation(c.instrumented, c.interval);
        PerformanceProfiler::installRecorder(&recorder);
        EXPECT_EQ(PerformanceProfiler::gpuInstrumentationEnabled(), c.expected);
        // Configured says only that it was asked for, recording or not.
        EXPECT_EQ(PerformanceProfiler::gpuInstrumentationConfigured(), c.instrumented);
        EXPECT_EQ(PerformanceProfiler::gpuFrameSampleInterval(), c.interval);
        PerformanceProfiler::installRecorder(nullptr);
    }
}

TEST_F(Profiler, AScopeRecordsItsDurationOnlyWhenRecordingAtItsStart) {
    RecorderDouble recording(1, true);
    PerformanceProfiler::installRecorder(&recording);
    { RE64::PerformanceScope scope(PerformanceCategory::Wait, "Guest.Wait", 5, 6, 7); }
    EXPECT_EQ(recording.lines(), (Lines{"duration 3 Guest.Wait 1000..2000 5 6 7"}));

    RecorderDouble idle(1, false);
    PerformanceProfiler::installRecorder(&idle);
    { RE64::PerformanceScope scope(PerformanceCategory::Cpu, "Guest.Idle", 0, 0, 0); }
    EXPECT_TRUE(idle.lines().empty());
    EXPECT_EQ(PerformanceProfiler::nowNanoseconds(), 1000u) << "the scope did not read the clock";
}

TEST_F(Profiler, InstantsThreadNamesAndScopeEnds) {
    RE64::PerformanceScope before(PerformanceCategory::Cpu, "Before", 0, 0, 0); // opened while off
    PerformanceProfiler::recordInstant(PerformanceCategory::Frame, "Dropped", 1, 2, 3);
    PerformanceProfiler::setThreadName("Dropped");

    RecorderDouble recorder(1, true);
    PerformanceProfiler::installRecorder(&recorder);
    PerformanceProfiler::recordInstant(PerformanceCategory::Frame, "Present.HostRedraw", 0x10, 0x20, 0x30);
    PerformanceProfiler::setThreadName("RE64 Present");
    {
        RE64::PerformanceScope scope(PerformanceCategory::Wait, "Ended", 1, 2, 3);
        scope.end();
        scope.end(); // a second end records nothing
    }
    before.end();
    EXPECT_EQ(recorder.lines(), (Lines{"sampled instant 0 Present.HostRedraw 10 20 30", "thread name RE64 Present",
                                       "duration 3 Ended 1000..2000 1 2 3"}))
        << "the destructor after end and a scope opened while off record nothing";
}

} // namespace
