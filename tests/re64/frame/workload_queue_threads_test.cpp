// The idle clock "RE64 Idle" on the recording driver: when it submits its timestamped dispatch,
// when it stays out of the way, and the counters it prints as it leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/state/workload_queue.hpp"
#include "recording/recording_commands.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_interface.hpp"

namespace {

using RE64::RenderWorker;

class IdleQueue final : public RE64::WorkloadQueue {
public:
    bool waitForWorkloadSlot(uint64_t) override { return true; }
    void waitForWorkloadId(uint64_t) override {}
};

// Printed counters, by name.
std::map<std::string, uint64_t> counters(const std::string& text) {
    std::map<std::string, uint64_t> out;
    const std::regex pair("([a-z_]+)=([0-9]+)");
    for (std::sregex_iterator it(text.begin(), text.end(), pair), end; it != end; ++it) {
        out[(*it)[1]] = std::stoull((*it)[2]);
    }
    return out;
}

class IdleClock : public testing::Test {
protected:
    static void SetUpTestSuite() {
        interface = new rhi::RecordingInterface(rhi::RecordingInterfaceReport{});
        device = interface->createDevice("").release();
        library = new RE64::ShaderLibrary(false, false);
        library->setupCommonShaders(*interface, *device);
    }
    static void TearDownTestSuite() {
        delete library;
        delete device;
        delete interface;
    }

    IdleClock()
        : workload(device, "Workload Graphics", rhi::RenderCommandListType::DIRECT),
          present(device, "Present Graphics", rhi::RenderCommandListType::DIRECT) {
        queue.external.device = device;
        queue.external.workloadWorker = &workload;
        queue.external.presentWorker = &present;
        queue.external.sharedResources = &shared;
        queue.external.shaderLibrary = library;
        testing::internal::CaptureStderr();
        queue.setupInterpolationWorkers();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "RE64_INTERPOLATION queue_order=shared_native_cpu_submission_order\n");
    }

    rhi::RecordingDevice& recording() { return static_cast<rhi::RecordingDevice&>(*device); }
    // Starts the clock, waits for `passes` loop passes (or a submission when 0), stops it and
    // returns what it printed.
    std::string run(uint64_t passes, bool untilSubmission = false) {
        queue.running = true;
        testing::internal::CaptureStderr();
        queue.startIdleThread();
        for (int i = 0; i < 5000; i++) {
            if (untilSubmission ? queue.idleWorker->nativeQueue != nullptr && submittedByIdle()
                                : queue.idleIterations.load() >= passes) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        queue.stopIdleThread();
        return testing::internal::GetCapturedStderr();
    }
    bool submittedByIdle() {
        for (const rhi::RecordedSubmission& submission : recording().submissions()) {
            if (submission.queue == queue.idleWorker->commandQueue && submission.sequence > baseline) {
                return true;
            }
        }
        return false;
    }

    static inline rhi::RecordingInterface* interface = nullptr;
    static inline rhi::RenderDevice* device = nullptr;
    static inline RE64::ShaderLibrary* library = nullptr;
    RenderWorker workload;
    RenderWorker present;
    RE64::SharedQueueResources shared;
    IdleQueue queue;
    uint64_t baseline = 0;
};

const char* const CounterOrder =
    "DWG_IDLE_CLOCK intervals_supplied_by_real_work=[0-9]+\n"
    "DWG_IDLE_CLOCK active_iterations=[0-9]+ visible_pending_iterations=[0-9]+ "
    "interpolation_batch_iterations=[0-9]+ busy_skipped_iterations=[0-9]+ interpolation_skipped_iterations=[0-9]+ "
    "completed_only_iterations=[0-9]+ physical_pending_iterations=[0-9]+ indeterminate_iterations=[0-9]+ "
    "completed_only_submissions=[0-9]+ execute_attempts=[0-9]+ successful_submissions=[0-9]+\n";

TEST_F(IdleClock, TheIdleWorkerRidesTheWorkloadQueueWhenTheNativeQueueIsShared) {
    EXPECT_EQ(queue.idleWorker->name, "Idle Graphics");
    EXPECT_EQ(queue.idleWorker->commandListType, rhi::RenderCommandListType::DIRECT);
    EXPECT_EQ(queue.idleWorker->logicalQueueId, workload.logicalQueueId);
    EXPECT_EQ(queue.idleObservedWorker, &workload);
    for (uint32_t i = 0; i < 12; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(queue.interpolationWorkers[i]->name, "Workload Interpolation " + std::to_string(i));
        EXPECT_EQ(queue.interpolationWorkers[i]->logicalQueueId, workload.logicalQueueId);
        EXPECT_EQ(queue.workerTimestampPools[i], nullptr) << "no profiling asked for";
        EXPECT_EQ(queue.workerDrawQueryPools[i], nullptr);
    }
    EXPECT_EQ(shared.submissionOrder, RE64::SharedQueueResources::SharedNativeCpuSubmissionOrder);
}

TEST_F(IdleClock, SubmitsNothingWhileIdleWorkIsOff) {
    const size_t before = recording().submissions().size();
    const std::string printed = run(0, false);
    EXPECT_TRUE(std::regex_match(printed, std::regex(CounterOrder))) << printed;
    const auto c = counters(printed);
    EXPECT_EQ(c.at("active_iterations"), 0u);
    EXPECT_EQ(c.at("execute_attempts"), 0u);
    EXPECT_EQ(recording().submissions().size(), before);
}

TEST_F(IdleClock, SubmitsNothingWhileABatchIsActive) {
    queue.idleWorkActive = true;
    queue.interpolationBatchActive = true;
    const size_t before = recording().submissions().size();
    const std::string printed = run(5);
    EXPECT_TRUE(std::regex_match(printed, std::regex(CounterOrder))) << printed;
    const auto c = counters(printed);
    EXPECT_GE(c.at("active_iterations"), 5u);
    EXPECT_EQ(c.at("interpolation_batch_iterations"), c.at("active_iterations"));
    EXPECT_EQ(c.at("interpolation_skipped_iterations"), c.at("active_iterations"));
    EXPECT_EQ(c.at("execute_attempts"), 0u);
    EXPECT_EQ(c.at("successful_submissions"), 0u);
    EXPECT_EQ(recording().submissions().size(), before);
}

TEST_F(IdleClock, RealWorkSuppliesTheIntervalThenTheClockSubmitsItsDispatch) {
    queue.idleWorkActive = true;
    workload.commandList->begin();
    workload.commandList->end();
    workload.execute();
    workload.wait();
    baseline = recording().submissions().back().sequence;
    const std::string printed = run(0, true);
    EXPECT_TRUE(std::regex_match(printed, std::regex(CounterOrder))) << printed;
    const auto c = counters(printed);
    EXPECT_EQ(c.at("intervals_supplied_by_real_work"), 1u) << "one real submission, seen once";
    EXPECT_GE(c.at("successful_submissions"), 1u);
    EXPECT_GE(c.at("execute_attempts"), c.at("successful_submissions"));
    EXPECT_EQ(c.at("interpolation_batch_iterations"), 0u);

    // The idle list: a reset pool, two timestamps around one one-group dispatch of the idle pipeline.
    bool seen = false;
    for (const rhi::RecordedSubmission& submission : recording().submissions()) {
        if (submission.queue != queue.idleWorker->commandQueue || submission.sequence <= baseline ||
            submission.commandLists.empty() || rhi::recordedCommandNames(submission.commandLists[0]).size() < 3) {
            continue;
        }
        const auto dispatches = rhi::recordedOfType<rhi::RecordedDispatch>(submission.commandLists[0]);
        if (dispatches.size() == 1) {
            seen = true;
            EXPECT_EQ(dispatches[0].threadGroupCountX, 1u);
            EXPECT_EQ(dispatches[0].threadGroupCountY, 1u);
            EXPECT_EQ(dispatches[0].threadGroupCountZ, 1u);
            std::vector<std::string> names = rhi::recordedCommandNames(submission.commandLists[0]);
            std::erase_if(names, [](const std::string& name) { return name == "Begin" || name == "End"; });
            EXPECT_EQ(names, (std::vector<std::string>{"ResetQueryPool", "WriteTimestamp", "SetPipeline",
                                                       "SetPipelineLayout", "Dispatch", "WriteTimestamp"}));
        }
    }
    EXPECT_TRUE(seen);
}

TEST(IdleClockQueues, ASecondNativeQueueChainsInterpolationWithSemaphores) {
    rhi::RecordingDeviceReport report;
    report.queueFamilies[0].queueCount = 2;
    rhi::RecordingDevice device(report);
    RenderWorker workload(&device, "Workload Graphics", rhi::RenderCommandListType::DIRECT);
    RenderWorker present(&device, "Present Graphics", rhi::RenderCommandListType::DIRECT);
    ASSERT_FALSE(workload.commandQueue->sharesNativeQueue(present.commandQueue));
    RE64::SharedQueueResources shared;
    IdleQueue queue;
    queue.external.device = &device;
    queue.external.workloadWorker = &workload;
    queue.external.presentWorker = &present;
    queue.external.sharedResources = &shared;
    testing::internal::CaptureStderr();
    queue.setupInterpolationWorkers();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "RE64_INTERPOLATION queue_order=independent_native_gpu_semaphore\n");
    EXPECT_EQ(shared.submissionOrder, RE64::SharedQueueResources::IndependentNativeGpuSemaphore);
    // The idle worker's own compute queue lands on one of the two native queues, so it too becomes
    // a child of the workload worker.
    EXPECT_EQ(queue.idleWorker->logicalQueueId, workload.logicalQueueId);
}

TEST(IdleClockQueues, SetUpRefusesAMissingWorkerAndTheClockWaitsForIt) {
    IdleQueue queue;
    EXPECT_THROW(queue.setupInterpolationWorkers(), std::invalid_argument);
    EXPECT_THROW(queue.startIdleThread(), std::logic_error);
    EXPECT_FALSE(queue.idleThread.joinable());
}

} // namespace
