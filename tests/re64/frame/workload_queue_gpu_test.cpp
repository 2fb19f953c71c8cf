// The workload queue's workers and GPU clock pairs on the software rasteriser.

#include "frame_gpu_fixture.hpp"
#include "re64/frame/profiler_gpu.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/state/workload_queue.hpp"
#include "recorder_double.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <sstream>
#include <string>
#include <vector>

namespace {

class GpuWorkloadQueue final : public RE64::WorkloadQueue {
public:
    bool waitForWorkloadSlot(uint64_t) override { return true; }
    void waitForWorkloadId(uint64_t) override {}
};

uint64_t monotonic() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
}

class WorkloadQueueGpu : public frame_test::FrameGpuTest {};

TEST_F(WorkloadQueueGpu, OneNativeQueueOrdersInterpolationOnTheCpuAndTheIdleWorkerRidesTheWorkloadQueue) {
    RE64::RenderWorker workload(device.get(), "Workload Graphics", rhi::RenderCommandListType::DIRECT);
    RE64::RenderWorker present(device.get(), "Present Graphics", rhi::RenderCommandListType::DIRECT);
    RE64::SharedQueueResources shared;
    shared.submissionOrder = RE64::SharedQueueResources::IndependentNativeGpuSemaphore;
    GpuWorkloadQueue queue;
    queue.external.device = device.get();
    queue.external.workloadWorker = &workload;
    queue.external.presentWorker = &present;
    queue.external.sharedResources = &shared;
    queue.profileInterval = 60;
    testing::internal::CaptureStderr();
    queue.setupInterpolationWorkers();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "RE64_INTERPOLATION queue_order=shared_native_cpu_submission_order\n");
    EXPECT_EQ(shared.submissionOrder, RE64::SharedQueueResources::SharedNativeCpuSubmissionOrder);
    EXPECT_EQ(queue.idleWorker->commandListType, rhi::RenderCommandListType::DIRECT);
    EXPECT_EQ(queue.idleWorker->logicalQueueId, workload.logicalQueueId) << "a child of Workload Graphics";
    EXPECT_EQ(queue.idleWorker->ownedQueue, nullptr);
    ASSERT_NE(queue.idleQueryPool, nullptr);
    EXPECT_EQ(queue.idleQueryPool->getCount(), 2u);
    for (uint32_t i = 0; i < RE64::WorkloadQueue::InterpolationWorkerCount; i++) {
        SCOPED_TRACE(i);
        ASSERT_NE(queue.workerTimestampPools[i], nullptr) << "the profile interval asks for timestamps";
        EXPECT_EQ(queue.workerTimestampPools[i]->getCount(), 15u);
    }
}

TEST_F(WorkloadQueueGpu, AClockPairLiesBetweenReadingsTakenAroundTheCall) {
    RecorderDouble recorder(1, true);
    recorder.setGpuInstrumentation(true, 0);
    recorder.useMonotonicClock(true);
    RE64::PerformanceProfiler::installRecorder(&recorder);
    const uint64_t before = monotonic();
    RE64::ProfilerGpuClocks::recordFrame(worker.get(), 11, 12);
    const uint64_t after = monotonic();
    RE64::PerformanceProfiler::installRecorder(nullptr);

    std::vector<std::vector<std::string>> pairs;
    for (const std::string& line : recorder.lines()) {
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string word; in >> word;) {
            words.push_back(word);
        }
        if (words.size() == 6 && words[2] == "GPU.ClockPair") {
            pairs.push_back(words);
        }
        EXPECT_EQ(line.find("GPU.ClockCalibrationUnavailable"), std::string::npos) << line;
    }
    ASSERT_EQ(pairs.size(), 1u);
    const uint64_t host = std::stoull(pairs[0][5], nullptr, 16);
    EXPECT_GE(host, before);
    EXPECT_LE(host, after);
}

} // namespace
