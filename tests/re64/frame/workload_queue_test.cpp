// The workload queue's render-side state: its initial state, the GPU query check and frame span,
// the clock pairs, worker retirement and the per-workload configuration.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "re64/frame/profiler_gpu.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/state/workload_queue.hpp"
#include "recorder_double.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_queue.hpp"
#include "recording/recording_resources.hpp"
#include "texture_cache_map_double.hpp"

namespace {

using Lines = std::vector<std::string>;
using RE64::PerformanceProfiler;
using RE64::ProfilerGpuQueries;
using RE64::UserConfiguration;
using RE64::WorkloadQueue;

// The render side's waits are not under test here.
class QueueUnderTest final : public WorkloadQueue {
public:
    bool waitForWorkloadSlot(uint64_t) override { return true; }
    void waitForWorkloadId(uint64_t) override {}
};

rhi::RecordingDevice& queueTestDevice() {
    static rhi::RecordingDevice made{rhi::RecordingDeviceReport{}};
    return made;
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string word; in >> word;) {
        out.push_back(word);
    }
    return out;
}

// Lines of the recorder starting with `prefix`, with the recording time of GPU durations dropped
// (the recorder's clock moves with every reading).
Lines linesWith(const RecorderDouble& recorder, const std::string& prefix) {
    Lines out;
    for (const std::string& line : recorder.lines()) {
        if (line.rfind(prefix, 0) != 0) {
            continue;
        }
        if (line.rfind("gpu duration ", 0) == 0) {
            std::istringstream words(line);
            std::string a, b, name, range, time, rest;
            words >> a >> b >> name >> range >> time;
            std::getline(words, rest);
            out.push_back(a + " " + b + " " + name + " " + range + rest);
        } else {
            out.push_back(line);
        }
    }
    return out;
}

class WorkloadQueueTest : public testing::Test {
protected:
    WorkloadQueueTest() : recorder(1, true) {
        recorder.setGpuInstrumentation(false, 0);
        PerformanceProfiler::installRecorder(&recorder);
    }
    ~WorkloadQueueTest() override { PerformanceProfiler::installRecorder(nullptr); }

    // A pool whose last read covered every query, holding `values`.
    rhi::RecordingQueryPool* pool(std::vector<uint64_t> values) {
        pools.push_back(std::make_unique<rhi::RecordingQueryPool>(&queueTestDevice(), uint32_t(values.size())));
        pools.back()->setValues(0, values);
        pools.back()->queryResults(0, uint32_t(values.size()));
        return pools.back().get();
    }

    RecorderDouble recorder;
    std::vector<std::unique_ptr<rhi::RecordingQueryPool>> pools;
};

TEST_F(WorkloadQueueTest, ConstructionAndResetLeaveTheInitialState) {
    QueueUnderTest queue;
    const auto expectInitial = [&queue] {
        EXPECT_EQ(queue.threadCursor, 0);
        EXPECT_EQ(queue.writeCursor, 0);
        EXPECT_EQ(queue.barrierCursor, 3);
        EXPECT_EQ(queue.previousFrameIndex, 1u);
        EXPECT_EQ(queue.currentFrameIndex, 0u);
        EXPECT_EQ(queue.lastFinishedWorkloadId, 0u);
        EXPECT_EQ(queue.outputSlotPresentId, 0u);
        for (const WorkloadQueue::SlotSubmission& slot : queue.slotSubmissions) {
            EXPECT_EQ(slot.worker, nullptr);
            EXPECT_EQ(slot.submissionId, 0u);
        }
    };
    expectInitial();
    EXPECT_FALSE(queue.running.load());
    EXPECT_FALSE(queue.idleThread.joinable());
    EXPECT_FALSE(queue.renderThread.joinable());
    EXPECT_FALSE(queue.idleWorkActive);
    EXPECT_EQ(queue.workloads.size(), 6u);
    EXPECT_EQ(queue.workerDrawRecords.size(), 12u * 1024u);
    EXPECT_EQ(queue.cpuTimer.size(), 120u);
    EXPECT_EQ(queue.drawDetailInterval, 512u);
    for (const WorkloadQueue::WorkerGpuFrame& frame : queue.workerGpuFrames) {
        EXPECT_TRUE(frame.orderValid);
        EXPECT_EQ(frame.partCount, 0u);
    }

    queue.threadCursor = 2;
    queue.writeCursor = 3;
    queue.barrierCursor = 1;
    queue.previousFrameIndex = 0;
    queue.currentFrameIndex = 1;
    queue.lastFinishedWorkloadId = 9;
    queue.outputSlotPresentId = 4;
    queue.slotSubmissions[2] = {nullptr, 17};
    queue.workloads[5].submissionCounter = 8;
    queue.reset();
    expectInitial();
    EXPECT_EQ(queue.workloads[5].submissionCounter, 0u);
}

TEST_F(WorkloadQueueTest, QueryReadsAreCheckedBeforeTheirValuesAreUsed) {
    struct Case {
        const char* name;
        std::vector<uint64_t> values; // empty: no pool
        uint32_t readFirst, readCount; // the pool's last read
        uint32_t first, count;
        bool everyQuery;
        bool valid;
        Lines lines;
    };
    const Case cases[] = {
        {"count 0", {5, 6}, 0, 2, 0, 0, true, false, {"instant 2 Recorder.GPUQueryReadUnavailable 2A 0 0"}},
        {"no pool", {}, 0, 0, 0, 15, true, false, {"instant 2 Recorder.GPUQueryReadUnavailable 2A 0 F"}},
        {"read starts after first", {1, 2, 3, 4}, 1, 3, 0, 2, true, false,
         {"instant 2 Recorder.GPUQueryReadUnavailable 2A 0 2"}},
        {"read ends before the range", {1, 2, 3, 4}, 0, 3, 1, 3, true, false,
         {"instant 2 Recorder.GPUQueryReadUnavailable 2A 1 3"}},
        {"count 1", {9, 1}, 0, 2, 1, 1, true, true, {}},
        {"equal neighbours", {7, 7, 7, 8}, 0, 4, 0, 4, true, true, {}},
        {"odd count, pairs only", {1, 2, 1, 4, 0}, 0, 5, 0, 5, false, true, {}},
        {"pairs only still checks each pair", {1, 2, 4, 3}, 0, 4, 0, 4, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderDouble local(1, true);
        PerformanceProfiler::installRecorder(&local);
        const rhi::RecordingQueryPool* target = nullptr;
        if (!c.values.empty()) {
            rhi::RecordingQueryPool* made = pool(c.values);
            made->queryResults(c.readFirst, c.readCount);
            target = made;
        }
        EXPECT_EQ(ProfilerGpuQueries::validRead(target, c.first, c.count, 0x2A, c.everyQuery), c.valid);
        if (c.valid || !c.lines.empty()) {
            EXPECT_EQ(local.lines(), c.lines);
        }
    }
    PerformanceProfiler::installRecorder(&recorder);
}

TEST_F(WorkloadQueueTest, AValueBelowItsPredecessorReportsThreeInstantsUnderAFreshIdentity) {
    const rhi::RecordingQueryPool* values = pool({10, 20, 19, 30});
    const uint64_t identity = ProfilerGpuQueries::nextFailureIdentity() + 1;
    EXPECT_FALSE(ProfilerGpuQueries::validRead(values, 0, 4, 0x77, true));
    EXPECT_FALSE(ProfilerGpuQueries::validRead(values, 0, 4, 0x77, true));
    std::ostringstream first, second;
    first << std::hex << std::uppercase << identity;
    second << std::hex << std::uppercase << identity + 1;
    EXPECT_EQ(recorder.lines(),
              (Lines{"instant 2 GPU.QueryOrderFailureOwner " + first.str() + " 77 100000002",
                     "instant 2 GPU.QueryOrderFailureValues " + first.str() + " 14 13",
                     "instant 2 Recorder.GPUQueryTimestampOrderInvalid 77 1 2",
                     "instant 2 GPU.QueryOrderFailureOwner " + second.str() + " 77 100000002",
                     "instant 2 GPU.QueryOrderFailureValues " + second.str() + " 14 13",
                     "instant 2 Recorder.GPUQueryTimestampOrderInvalid 77 1 2"}));
}

// Fifteen timestamps from `start`: each query 1 ms after the one before, the end at `end`.
std::vector<uint64_t> timestamps(uint64_t start, uint64_t end) {
    std::vector<uint64_t> values(15);
    for (uint32_t i = 0; i < 14; i++) {
        values[i] = start + i * 1000000ull;
    }
    values[14] = end;
    return values;
}

class SpanTest : public WorkloadQueueTest {
protected:
    // Worker 3 renders a sampled frame of three workloads (ids 40, 41, 42; frame 9).
    void runFrame(const std::vector<std::vector<uint64_t>>& parts) {
        auto made = std::make_unique<rhi::RecordingQueryPool>(&queueTestDevice(), 15);
        rhi::RecordingQueryPool* timestampPool = made.get();
        queue.workerTimestampPools[3] = std::move(made);
        for (size_t part = 0; part + 1 < parts.size(); part++) {
            timestampPool->setValues(0, parts[part]);
            queue.readNonFinalPartTimestamps(3, true, 9, 42, 40 + part);
        }
        timestampPool->setValues(0, parts.back());
        queue.workerPending[3] = true;
        queue.workerGpuSampled[3] = true;
        queue.workerWorkloadIds[3] = 42;
        queue.workerFrameIds[3] = 9;
        queue.retireInterpolationWorker(3);
    }

    QueueUnderTest queue;
};

TEST_F(SpanTest, ThreePartsMakeOneGpuFrameFromTheFirstStartToTheLastEnd) {
    runFrame({timestamps(100000000, 120000000), timestamps(130000000, 150000000), timestamps(150000000, 190000000)});
    EXPECT_EQ(linesWith(recorder, "gpu duration"),
              (Lines{"gpu duration GPU.WorkloadPart 100000000..120000000 9 28 1",
                     "gpu duration GPU.WorkloadPart 130000000..150000000 9 29 2",
                     "gpu duration GPU.WorkloadPart 150000000..190000000 9 2A 3",
                     "gpu duration GPU.Frame 100000000..190000000 9 2A 3"}));
    EXPECT_TRUE(linesWith(recorder, "instant").empty());
    EXPECT_EQ(queue.workerGpuFrames[3].partCount, 3u);
}

TEST_F(SpanTest, APartOutOfOrderEndsTheSpanForItAndEveryLaterPart) {
    runFrame({timestamps(100000000, 120000000), timestamps(110000000, 150000000), timestamps(160000000, 190000000)});
    EXPECT_EQ(linesWith(recorder, "gpu duration"),
              (Lines{"gpu duration GPU.WorkloadPart 100000000..120000000 9 28 1",
                     "gpu duration GPU.WorkloadPart 110000000..150000000 9 29 1",
                     "gpu duration GPU.WorkloadPart 160000000..190000000 9 2A 2"}));
    EXPECT_EQ(linesWith(recorder, "instant"), (Lines{"instant 2 Recorder.GPUQueryTimestampOrderInvalid 2A 0 0",
                                                    "instant 2 Recorder.GPUQueryTimestampOrderInvalid 2A 0 0"}));
    EXPECT_FALSE(queue.workerGpuFrames[3].orderValid);
}

TEST_F(SpanTest, RetiringASampledFrameReportsItsCountersAndReleasesItsTextureRead) {
    queue.profileInterval = 60;
    re64_test::TextureCacheMapDouble textures;
    queue.external.textureCache = &textures;
    queue.workerTextureReads[3] = textures.acquireTextureRead();
    ASSERT_EQ(textures.openReads(), 1u);
    queue.workerPairCounts[3] = 2;
    // Setup 1 ms; pair 0: raster 2 ms, post 1 ms; pair 1: raster 3 ms, post 2 ms; the end 20 ms in.
    std::vector<uint64_t> ts(15, 0);
    const uint64_t ms = 1000000;
    const uint64_t t[15] = {0, 1, 2, 4, 5, 6, 9, 11, 11, 11, 11, 11, 11, 11, 20};
    for (int i = 0; i < 15; i++) {
        ts[i] = 500 * ms + t[i] * ms;
    }
    queue.workerDrawCounts[3] = 4;
    runFrame({ts});
    EXPECT_EQ(linesWith(recorder, "counter"),
              (Lines{"counter Renderer.GPU.DurationMs 20 42 3 9", "counter Renderer.GPU.SetupMs 1 42 3 9",
                     "counter Renderer.GPU.FramebuffersMs 19 42 3 9", "counter Renderer.GPU.Pair0RasterMs 2 42 3 9",
                     "counter Renderer.GPU.Pair0PostMs 1 42 3 9", "counter Renderer.GPU.Pair1RasterMs 3 42 3 9",
                     "counter Renderer.GPU.Pair1PostMs 2 42 3 9", "counter Renderer.GPU.Pair2RasterMs 0 42 3 9",
                     "counter Renderer.GPU.Pair2PostMs 0 42 3 9", "counter Renderer.GPU.Pair3RasterMs 0 42 3 9",
                     "counter Renderer.GPU.Pair3PostMs 0 42 3 9",
                     "counter Renderer.GPU.FramebufferRemainderMs 11 42 3 9"}));
    EXPECT_EQ(linesWith(recorder, "duration 3 Renderer.SlotRetirementWait").size(), 1u);
    EXPECT_EQ(textures.openReads(), 0u);
    EXPECT_EQ(queue.workerTextureReads[3], 0u);
    EXPECT_FALSE(queue.workerPending[3]);
    EXPECT_FALSE(queue.workerGpuSampled[3]);
    EXPECT_EQ(queue.workerWorkloadIds[3], 0u);
    EXPECT_EQ(queue.workerPairCounts[3], 0u);
    EXPECT_EQ(queue.workerDrawCounts[3], 0u);
    EXPECT_EQ(queue.gpuTimer.index(), 1u) << "the GPU timer took the frame's duration";
}

TEST_F(SpanTest, DrawDetailForwardsEachProfiledDraw) {
    auto draws = std::make_unique<rhi::RecordingQueryPool>(&queueTestDevice(), 1024);
    // Draw 0 from 1 ms to 3 ms (queries 0, 1); draw 1 from 3 ms to 4 ms (queries 2, 3).
    draws->setValues(0, {1000000, 3000000, 3000000, 4000000});
    queue.workerDrawQueryPools[3] = std::move(draws);
    queue.workerDrawDetail[3] = true;
    queue.workerDrawQueryCounts[3] = 4;
    queue.workerDrawCounts[3] = 2;
    queue.workerDrawTotals[3] = 5;
    RE64::PerformanceDrawQueryRecord* records = &queue.workerDrawRecords[3 * 1024];
    records[0].workloadIdentity = 42;
    records[0].name = "Renderer.GPU.Draw.RasterMs";
    records[0].queryIndex = 0;
    records[0].instanceIndex = 6;
    records[0].profile.ownerIdentity = 77;
    records[1] = records[0];
    records[1].queryIndex = 2;
    records[1].instanceIndex = 7;
    records[1].shaderHash = 0x1234;
    records[1].scissor[0] = 1;
    records[1].scissor[1] = 2;
    records[1].scissor[2] = 300;
    records[1].scissor[3] = 200;
    records[1].targetWidth = 640;
    records[1].targetHeight = 480;
    records[1].drawFlags = 9;
    records[1].descriptionWords[0] = 0x10;
    records[1].descriptionWords[1] = 0x20;
    records[1].descriptionWords[2] = 0x30;
    records[1].descriptionWords[3] = 0x40;
    records[1].descriptionWords[4] = 0x50;
    records[1].profile.textureCount = 1;
    records[1].profile.textures[0] = {0xAB, 3, 32, 16, 64, 32};
    runFrame({timestamps(100000000, 120000000)});
    Lines draw;
    for (const std::string& line : linesWith(recorder, "counter Renderer.GPU.Draw.")) {
        draw.push_back(line);
    }
    const std::string first = " 9 6 ";                              // frame 9, draw 0, call 6
    const std::string second = " 9 " + std::to_string((1ull << 32) + 7) + " "; // draw 1, call 7
    EXPECT_EQ(draw, (Lines{
                        "counter Renderer.GPU.Draw.OwnerWorkload 42" + first + "42",
                        "counter Renderer.GPU.Draw.OwnerCall 77" + first + "77",
                        "counter Renderer.GPU.Draw.RasterMs 2" + first + "0",
                        "counter Renderer.GPU.Draw.OwnerWorkload 42" + second + "42",
                        "counter Renderer.GPU.Draw.OwnerCall 77" + second + "77",
                        "counter Renderer.GPU.Draw.RasterMs 1" + second + "0",
                        "counter Renderer.GPU.Draw.ScissorLT 4.29497e+09" + second + "4294967298",
                        "counter Renderer.GPU.Draw.ScissorRB 1.28849e+12" + second + "1288490189000",
                        "counter Renderer.GPU.Draw.OtherMode 2.74878e+11" + second + "274877906992",
                        "counter Renderer.GPU.Draw.Flags 9" + second + "9",
                        "counter Renderer.GPU.Draw.TargetExtent 2.74878e+12" + second + "2748779069920",
                        "counter Renderer.GPU.Draw.ColorCombiner 1.37439e+11" + second + "137438953488",
                        "counter Renderer.GPU.Draw.ShaderFeatures 80" + second + "80",
                        "counter Renderer.GPU.Draw.SourceCall 7" + second + "7",
                        "counter Renderer.GPU.Draw.TextureCount 1" + second + "1",
                        "counter Renderer.GPU.Draw.Texture0.Hash 171" + second + "171",
                        "counter Renderer.GPU.Draw.Texture0.Flags 3" + second + "3",
                        "counter Renderer.GPU.Draw.Texture0.SampleExtent 1.37439e+11" + second + "137438953488",
                        "counter Renderer.GPU.Draw.Texture0.ResolvedExtent 2.74878e+11" + second + "274877906976",
                        "counter Renderer.GPU.Draw.Texture1.Hash 0" + second + "0",
                        "counter Renderer.GPU.Draw.Texture1.Flags 0" + second + "0",
                        "counter Renderer.GPU.Draw.Texture1.SampleExtent 0" + second + "0",
                        "counter Renderer.GPU.Draw.Texture1.ResolvedExtent 0" + second + "0",
                        "counter Renderer.GPU.Draw.ProfiledOperations 2 42 3 9",
                        "counter Renderer.GPU.Draw.UnprofiledOperations 3 42 3 9",
                        "counter Renderer.GPU.Draw.QueryCommands 5 42 3 9",
                    }));
}

TEST_F(SpanTest, AnUnsampledNonFinalPartOnlyFeedsTheGpuTimer) {
    queue.profileInterval = 60;
    auto made = std::make_unique<rhi::RecordingQueryPool>(&queueTestDevice(), 15);
    made->setValues(0, timestamps(100000000, 125000000));
    queue.workerTimestampPools[3] = std::move(made);
    queue.readNonFinalPartTimestamps(3, false, 9, 42, 40);
    EXPECT_TRUE(recorder.lines().empty());
    EXPECT_EQ(queue.workerGpuFrames[3].partCount, 0u);
    ASSERT_EQ(queue.gpuTimer.index(), 1u);
    EXPECT_DOUBLE_EQ(queue.gpuTimer.data()[0], 25.0);

    // A sampled part whose read fails ends the span without a duration of its own.
    rhi::RecordingQueryPool* pool = static_cast<rhi::RecordingQueryPool*>(queue.workerTimestampPools[3].get());
    pool->ready = false;
    queue.readNonFinalPartTimestamps(3, true, 9, 42, 41);
    EXPECT_FALSE(queue.workerGpuFrames[3].orderValid);
    EXPECT_EQ(recorder.lines(), (Lines{"instant 2 Recorder.GPUQueryReadUnavailable 2A 0 F"}));
}

TEST_F(WorkloadQueueTest, AMultisamplingUpdateRetiresEveryWorkerFirst) {
    QueueUnderTest queue;
    re64_test::TextureCacheMapDouble textures;
    queue.external.textureCache = &textures;
    for (uint32_t worker : {0u, 11u}) {
        queue.workerPending[worker] = true;
        queue.workerTextureReads[worker] = textures.acquireTextureRead();
    }
    queue.updateMultisampling();
    EXPECT_FALSE(queue.workerPending[0]);
    EXPECT_FALSE(queue.workerPending[11]);
    EXPECT_EQ(textures.openReads(), 0u);
    EXPECT_EQ(linesWith(recorder, "duration 3 Renderer.SlotRetirementWait").size(), 2u);
}

TEST_F(WorkloadQueueTest, RetiringAWorkerWithNothingPendingDoesNothing) {
    QueueUnderTest queue;
    queue.profileInterval = 60;
    queue.workerGpuSampled[5] = true;
    queue.workerWorkloadIds[5] = 3;
    queue.retireInterpolationWorkers();
    EXPECT_TRUE(recorder.lines().empty());
    EXPECT_EQ(queue.workerWorkloadIds[5], 3u) << "an idle worker's records are left as they are";
}

TEST(WorkloadQueueSettings, DrawDetailIntervalAcceptsOnlyDecimalsFromOneToAMillion) {
    const std::pair<const char*, uint64_t> cases[] = {
        {nullptr, 512}, {"", 512}, {"0", 512}, {"abc", 512}, {"2000000", 512}, {"1000001", 512},
        {"-5", 512},    {"12a", 512}, {"1", 1}, {"64", 64},  {"1000000", 1000000},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text == nullptr ? "(unset)" : text);
        EXPECT_EQ(WorkloadQueue::drawDetailIntervalFrom(text), expected);
    }
}

// A queue whose clock calibration answers what the test scripts.
class CalibratingQueue final : public rhi::RecordingCommandQueue {
public:
    CalibratingQueue() : rhi::RecordingCommandQueue(&queueTestDevice(), rhi::RenderCommandListType::DIRECT) {}
    bool getProfileClockCalibration(rhi::ProfileClockCalibration& out) override {
        out = calibration;
        return available;
    }
    rhi::ProfileClockCalibration calibration;
    bool available = true;
};

uint64_t monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
}

TEST_F(WorkloadQueueTest, ClockPairsAndTheReasonsThereAreNone) {
    CalibratingQueue queue;
    // Without GPU instrumentation nothing is recorded at all.
    RE64::ProfilerGpuClocks::recordQueueFrame(&queue, 7, 1, 2);
    RE64::ProfilerGpuClocks::recordFrame(nullptr, 1, 2);
    EXPECT_TRUE(recorder.lines().empty());

    recorder.setGpuInstrumentation(true, 0);
    struct Case {
        const char* name;
        bool available;
        uint32_t domain;
        int64_t hostOffset; // ns from the monotonic clock now
        uint64_t nativeQueue;
        uint64_t reason;
    };
    const Case cases[] = {
        {"no calibration", false, 2, 0, 7, 0},
        {"no native queue", true, 2, 0, 0, 0},
        {"another host clock", true, 1, 0, 7, 1},
        {"a minute and a second away", true, 2, -61000000000ll, 7, 2},
        {"a minute and a second ahead", true, 2, 61000000000ll, 7, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderDouble local(1, true);
        local.setGpuInstrumentation(true, 0);
        local.useMonotonicClock(true);
        PerformanceProfiler::installRecorder(&local);
        queue.available = c.available;
        queue.calibration = {};
        queue.calibration.hostTimeDomain = c.domain;
        queue.calibration.hostFrequency = 1000000000;
        queue.calibration.hostTimestamp = uint64_t(int64_t(monotonicNow()) + c.hostOffset);
        RE64::ProfilerGpuClocks::recordQueueFrame(&queue, c.nativeQueue, 5, 6);
        const Lines instants = linesWith(local, "instant");
        ASSERT_EQ(instants.size(), 2u);
        EXPECT_EQ(instants[0], "instant 2 GPU.FrameQueue 5 6 " + std::to_string(c.nativeQueue));
        EXPECT_EQ(instants[1], "instant 2 GPU.ClockCalibrationUnavailable " + std::to_string(c.nativeQueue) + " " +
                                   std::to_string(c.reason) + " 0");
        EXPECT_EQ(linesWith(local, "duration 1 Recorder.GPUClockCalibration").size(), 1u);
    }

    // A good calibration without a known deviation: one pair, the uncertainty unbounded.
    RecorderDouble local(1, true);
    local.setGpuInstrumentation(true, 0);
    local.useMonotonicClock(true);
    PerformanceProfiler::installRecorder(&local);
    queue.available = true;
    queue.calibration = {};
    queue.calibration.gpuTimestamp = 0xABC;
    queue.calibration.hostTimeDomain = 2;
    queue.calibration.hostFrequency = 1000000000;
    queue.calibration.timestampValidBits = 64;
    queue.calibration.periodError = 2.5;
    queue.calibration.wrapPeriod = 0x99;
    queue.calibration.hostTimestamp = monotonicNow();
    RE64::ProfilerGpuClocks::recordQueueFrame(&queue, 7, 5, 6);
    const Lines instants = linesWith(local, "instant");
    ASSERT_EQ(instants.size(), 5u);
    const std::vector<std::string> pair = words(instants[1]);
    const std::vector<std::string> queueLine = words(instants[2]);
    const std::vector<std::string> quality = words(instants[3]);
    const std::vector<std::string> wrap = words(instants[4]);
    ASSERT_EQ(pair.size(), 6u);
    EXPECT_EQ(pair[2], "GPU.ClockPair");
    EXPECT_EQ(pair[4], "ABC");
    for (const std::vector<std::string>* line : {&queueLine, &quality, &wrap}) {
        ASSERT_EQ(line->size(), 6u);
        EXPECT_EQ((*line)[3], pair[3]) << "one identity for the four records";
    }
    EXPECT_EQ(queueLine[2] + " " + queueLine[4] + " " + queueLine[5], "GPU.ClockQueue 7 200000040");
    EXPECT_EQ(quality[2] + " " + quality[4] + " " + quality[5], "GPU.ClockQuality FFFFFFFFFFFFFFFF 3");
    EXPECT_EQ(wrap[2] + " " + wrap[4] + " " + wrap[5], "GPU.ClockWrap 99 0");
    PerformanceProfiler::installRecorder(&recorder);
}

// Counts the metadata lines of three calls in a fresh process.
void declareThreeTimes() {
    RecorderDouble local(1, true);
    local.setGpuInstrumentation(true, 0);
    PerformanceProfiler::installRecorder(&local);
    CalibratingQueue queue;
    queue.available = false;
    for (int i = 0; i < 3; i++) {
        RE64::ProfilerGpuClocks::recordQueueFrame(&queue, 7, 1, 1);
    }
    const Lines metadata = linesWith(local, "metadata");
    for (const std::string& line : metadata) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    std::exit(int(metadata.size()));
}

TEST(WorkloadQueueClocks, TheCalibrationMetadataIsSetOnceInTheProcess) {
    EXPECT_EXIT(declareThreeTimes(), testing::ExitedWithCode(2),
                "metadata producer.gpu_clock_calibration.supported=1\nmetadata "
                "producer.gpu_clock_calibration.enabled=1\n");
}

class ConfigurationTest : public testing::Test {
protected:
    ConfigurationTest() {
        queue.external.sharedResources = &shared;
        queue.running = true;
        shared.discardFramebuffers = false;
        shared.userConfigChanged = false;
        shared.swapChainWidth = 1920;
        shared.swapChainHeight = 1080;
        shared.displayRate = 60;
    }
    ~ConfigurationTest() override { queue.running = false; }

    RE64::SharedQueueResources shared;
    QueueUnderTest queue;
    WorkloadQueue::WorkloadConfiguration configuration;
};

TEST_F(ConfigurationTest, ScalesAspectsAndRatesFollowTheUserModes) {
    using Res = UserConfiguration::Resolution;
    using Aspect = UserConfiguration::AspectRatio;
    using Rate = UserConfiguration::RefreshRate;
    struct Case {
        const char* name;
        std::array<uint32_t, 2> vi;
        uint32_t width, height, displayRate;
        Res resolution;
        Aspect aspect;
        Rate rate;
        int32_t rateTarget;
        float source, target, extension, multiplier;
        uint32_t targetRate;
    };
    const float fourThirds = 4.0f / 3.0f;
    const float wide = 1920.0f / 1080.0f;
    const Case cases[] = {
        {"320 x 240 at 1080", {320, 240}, 1920, 1080, 60, Res::WindowIntegerScale, Aspect::Original, Rate::Original, 60,
         fourThirds, fourThirds, 1.0f, 5.0f, 0},
        {"VI height 0", {320, 0}, 1920, 1080, 60, Res::WindowIntegerScale, Aspect::Original, Rate::Original, 60,
         fourThirds, fourThirds, 1.0f, 5.0f, 0},
        {"VI width 0 is drawn like height 0", {0, 240}, 1920, 1080, 60, Res::WindowIntegerScale, Aspect::Original,
         Rate::Original, 60, fourThirds, fourThirds, 1.0f, 5.0f, 0},
        {"VI height 30: base 60", {40, 30}, 1920, 1080, 60, Res::WindowIntegerScale, Aspect::Original, Rate::Original,
         60, fourThirds, fourThirds, 1.0f, 18.0f, 0},
        {"window height 0", {320, 240}, 1920, 0, 60, Res::WindowIntegerScale, Aspect::Expand, Rate::Display, 60,
         fourThirds, fourThirds, 1.0f, 1.0f, 60},
        {"Expand at 1920 x 1080", {320, 240}, 1920, 1080, 60, Res::Original, Aspect::Expand, Rate::Original, 60,
         fourThirds, wide, 4.0f / 3.0f, 1.0f, 0},
        {"Manual 144 on a 60 Hz display", {320, 240}, 1920, 1080, 60, Res::Original, Aspect::Original, Rate::Manual,
         144, fourThirds, fourThirds, 1.0f, 1.0f, 60},
        {"Manual 144, display rate unknown", {320, 240}, 1920, 1080, 0, Res::Original, Aspect::Original, Rate::Manual,
         144, fourThirds, fourThirds, 1.0f, 1.0f, 144},
        {"Manual 50 on a 60 Hz display", {320, 240}, 1920, 1080, 60, Res::Manual, Aspect::Original, Rate::Manual, 50,
         fourThirds, fourThirds, 1.0f, 2.0f, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shared.swapChainWidth = c.width;
        shared.swapChainHeight = c.height;
        shared.displayRate = c.displayRate;
        shared.userConfig.resolution = c.resolution;
        shared.userConfig.aspectRatio = c.aspect;
        shared.userConfig.refreshRate = c.rate;
        shared.userConfig.refreshRateTarget = c.rateTarget;
        ASSERT_TRUE(queue.threadConfigurationUpdate(c.vi, configuration));
        EXPECT_FLOAT_EQ(configuration.sourceAspectRatio, c.source);
        EXPECT_FLOAT_EQ(configuration.targetAspectRatio, c.target);
        EXPECT_FLOAT_EQ(configuration.aspectExtension, c.extension);
        EXPECT_TRUE(std::isfinite(configuration.resolutionScale[0]));
        EXPECT_FLOAT_EQ(configuration.resolutionScale[0], c.extension * c.multiplier);
        EXPECT_FLOAT_EQ(configuration.resolutionScale[1], c.multiplier);
        EXPECT_EQ(configuration.targetRate, c.targetRate);
        EXPECT_EQ(shared.targetRate, c.targetRate);
        EXPECT_EQ(shared.resolutionScale, configuration.resolutionScale);
    }
    EXPECT_FLOAT_EQ(fourThirds, 1.3333334f);
}

TEST_F(ConfigurationTest, ExtendedAspectReachesTowardTheTarget) {
    shared.userConfig.aspectRatio = UserConfiguration::AspectRatio::Manual;
    shared.userConfig.aspectTarget = 2.0;
    shared.userConfig.extAspectRatio = UserConfiguration::AspectRatio::Manual;
    const std::pair<double, float> cases[] = {{5.0 / 3.0, 0.5f}, {3.0, 1.0f}, {1.0, 0.0f}};
    for (const auto& [extended, expected] : cases) {
        SCOPED_TRACE(extended);
        shared.userConfig.extAspectTarget = extended;
        ASSERT_TRUE(queue.threadConfigurationUpdate({320, 240}, configuration));
        EXPECT_NEAR(configuration.extAspectPercentage, expected, 1e-5);
    }
    shared.userConfig.extAspectRatio = UserConfiguration::AspectRatio::Expand;
    ASSERT_TRUE(queue.threadConfigurationUpdate({320, 240}, configuration));
    EXPECT_EQ(configuration.extAspectPercentage, 1.0f);
    shared.userConfig.lightingMode = UserConfiguration::LightingMode::Modern;
    shared.emulatorConfig.postBlendNoise = false;
    shared.emulatorConfig.postBlendNoiseNegative = true;
    shared.userConfig.downsampleMultiplier = 3;
    ASSERT_TRUE(queue.threadConfigurationUpdate({320, 240}, configuration));
    EXPECT_TRUE(configuration.modernLighting);
    EXPECT_FALSE(configuration.postBlendNoise);
    EXPECT_TRUE(configuration.postBlendNoiseNegative);
    EXPECT_EQ(configuration.downsampleMultiplier, 3u);
}

TEST_F(ConfigurationTest, AWindowSizeChangeRebuildsTheOutputResourcesAtTheNextWorkload) {
    const auto fill = [this] {
        for (uint32_t slot = 0; slot < RE64::SharedQueueResources::OutputSlotCount; slot++) {
            shared.outputTargets[slot].assign(3, nullptr);
            shared.outputReadySemaphores[slot].assign(3, nullptr);
            shared.outputSuccessorSemaphores[slot].assign(3, nullptr);
            shared.outputSources[slot].assign(3, RE64::InterpolatedTargetSubmission{});
        }
    };
    fill();
    ASSERT_TRUE(queue.threadConfigurationUpdate({320, 240}, configuration));
    EXPECT_EQ(shared.outputTargets[0].size(), 3u) << "nothing changed, nothing rebuilt";

    shared.swapChainSizeChanged = true;
    ASSERT_TRUE(queue.threadConfigurationUpdate({320, 240}, configuration));
    EXPECT_FALSE(shared.swapChainSizeChanged);
    for (uint32_t slot = 0; slot < RE64::SharedQueueResources::OutputSlotCount; slot++) {
        SCOPED_TRACE(slot);
        EXPECT_TRUE(shared.outputTargets[slot].empty());
        EXPECT_TRUE(shared.outputReadySemaphores[slot].empty());
        EXPECT_TRUE(shared.outputSuccessorSemaphores[slot].empty());
        EXPECT_EQ(shared.outputSources[slot].size(), 3u) << "the submission lists keep their entries";
    }

    // A reset request does the same and is cleared; a stopped queue gives up while a slot is busy.
    fill();
    shared.discardFramebuffers = true;
    ASSERT_TRUE(queue.threadConfigurationUpdate({320, 240}, configuration));
    EXPECT_FALSE(shared.discardFramebuffers);
    EXPECT_TRUE(shared.outputTargets[1].empty());
    shared.discardFramebuffers = true;
    shared.outputSlots[1].active = true;
    queue.running = false;
    EXPECT_FALSE(queue.threadConfigurationUpdate({320, 240}, configuration));
    EXPECT_TRUE(shared.discardFramebuffers);
}

TEST_F(ConfigurationTest, AChangedUserConfigurationSwitchesTheIdleClockUntilValidated) {
    shared.userConfigChanged = true;
    shared.configurationApplied = false;
    shared.userConfig.idleWorkActive = true;
    ASSERT_TRUE(queue.threadConfigurationUpdate({320, 240}, configuration));
    EXPECT_TRUE(queue.idleWorkActive);
    shared.userConfig.idleWorkActive = false;
    ASSERT_TRUE(queue.threadConfigurationUpdate({320, 240}, configuration));
    EXPECT_FALSE(queue.idleWorkActive);
    queue.threadConfigurationValidate();
    EXPECT_TRUE(shared.configurationApplied);
    EXPECT_FALSE(shared.userConfigChanged);
    shared.userConfig.idleWorkActive = true;
    ASSERT_TRUE(queue.threadConfigurationUpdate({320, 240}, configuration));
    EXPECT_FALSE(queue.idleWorkActive) << "an unchanged configuration leaves the idle clock alone";
}

} // namespace
