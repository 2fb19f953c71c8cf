// What render workers report: profiler events with their values, the submission trace and history
// switched on by the environment, and the end of the process at a refused submission. The trace
// switches are read once per process, so every test that sets them runs in a child.
#include "recorder_double.hpp"
#include "render_worker_support.hpp"
#include "test_support/child_process.hpp"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using RE64::RenderWorker;
using render_worker_test::submitEmpty;
using Lines = std::vector<std::string>;
using render_worker_test::Direct;

std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof(text), "%" PRIX64, value);
    return text;
}

std::string pointer(const void* value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%p", value);
    return text;
}

Lines linesOf(const std::string& text) {
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class RenderWorkerProfile : public testing::Test {
protected:
    void TearDown() override { RE64::PerformanceProfiler::installRecorder(nullptr); }
};

TEST_F(RenderWorkerProfile, TheRecordingProfilerGetsEveryEventWithItsValues) {
    rhi::RecordingDevice device;
    auto semaphoreA = device.createCommandSemaphore();
    auto semaphoreB = device.createCommandSemaphore();
    auto semaphoreC = device.createCommandSemaphore();
    const rhi::RenderCommandSemaphore* waits[] = {semaphoreA.get(), semaphoreB.get()};
    const rhi::RenderBarrierStages stages[] = {rhi::RenderBarrierStage::GRAPHICS, rhi::RenderBarrierStage::COPY};
    const rhi::RenderCommandSemaphore* signals[] = {semaphoreC.get()};

    // Every second wait asks for the fence status: the first, the third, ...
    RecorderDouble recorder(1, true);
    recorder.setGpuInstrumentation(true, 2);
    RE64::PerformanceProfiler::installRecorder(&recorder);
    std::atomic<bool> busy{false};
    std::string id, logical, native;
    uint64_t plain = 0, semaphores = 0, idle = 0;
    {
        RenderWorker worker(&device, "Profiled", Direct);
        id = hex(worker.workerId);
        logical = hex(worker.logicalQueueId);
        native = hex(worker.nativeQueueId);
        plain = submitEmpty(worker);
        semaphores = worker.execute(waits, stages, 2, signals, 1);
        worker.wait();
        idle = worker.executeIfIdle(busy);
        ASSERT_NE(idle, 0u);
    }
    const std::string registration = "render worker " + std::to_string(std::stoull(id, nullptr, 16)) + " Profiled " +
                                     std::to_string(std::stoull(logical, nullptr, 16)) + " " +
                                     std::to_string(std::stoull(native, nullptr, 16)) + " 1";
    EXPECT_EQ(recorder.lines(),
              (Lines{
                  registration,
                  "instant 1 RenderWorker.IdentityRegistered " + id + " " + logical + " " + native,
                  "duration 3 RenderWorker.QueueMutexWait 1000..2000 " + id + " 0 0",
                  "duration 1 RenderWorker.QueueSubmit 3000..4000 " + id + " " + hex(plain) + " 0",
                  "fence status query",
                  "sampled instant 3 RenderWorker.GPUFenceStatusAtWait " + id + " " + hex(plain) + " 2",
                  "duration 3 RenderWorker.GPUFenceWait 5000..6000 " + id + " " + hex(plain) + " 0",
                  "duration 3 RenderWorker.QueueMutexWait 7000..8000 " + id + " 2 1",
                  "duration 1 RenderWorker.QueueSubmitWithSemaphores 9000..10000 " + id + " " + hex(semaphores) +
                      " 200000001",
                  "sampled instant 3 RenderWorker.GPUFenceStatusAtWait " + id + " " + hex(semaphores) + " 0",
                  "duration 3 RenderWorker.GPUFenceWait 11000..12000 " + id + " " + hex(semaphores) + " 0",
                  "duration 1 RenderWorker.QueueSubmit 13000..14000 " + id + " " + hex(idle) + " 0",
                  "fence status query",
                  "sampled instant 3 RenderWorker.GPUFenceStatusAtWait " + id + " " + hex(idle) + " 2",
                  "duration 3 RenderWorker.GPUFenceWait 15000..16000 " + id + " " + hex(idle) + " 0",
                  "instant 1 RenderWorker.IdentityRetired " + id + " " + logical + " " + native,
              }));
}

TEST_F(RenderWorkerProfile, NothingIsTimedWhileTheProfilerDoesNotRecord) {
    rhi::RecordingDevice device;
    RecorderDouble idle(1, false);
    idle.setGpuInstrumentation(true, 0);
    RE64::PerformanceProfiler::installRecorder(&idle);
    uint64_t id = 0;
    {
        RenderWorker worker(&device, "Quiet", Direct);
        id = worker.workerId;
        submitEmpty(worker);
        submitEmpty(worker);
    }
    // The recorder itself decides about identity instants while it does not record, and the worker
    // names itself anyway, so a later recording can attribute its events.
    const Lines lines = idle.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("render worker " + std::to_string(id) + " Quiet ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("instant 1 RenderWorker.IdentityRegistered " + hex(id) + " ", 0), 0u);
    EXPECT_EQ(lines[2].rfind("instant 1 RenderWorker.IdentityRetired " + hex(id) + " ", 0), 0u);
}

// One record of the trace or history as the worker must print it.
std::string record(const char* tag, uint64_t ordinal, uint64_t sequence, const RenderWorker& worker, uint32_t waits,
                   const void* wait0, uint32_t stage0, const void* wait1, uint32_t stage1, uint32_t signals,
                   const void* signal0) {
    std::ostringstream line;
    line << tag << " ordinal=" << ordinal << " sequence=" << sequence << " success=" << (sequence != 0 ? 1 : 0)
         << " worker=" << worker.workerId << " logical_queue=" << worker.logicalQueueId
         << " native_queue=" << worker.nativeQueueId << " type=" << uint32_t(worker.commandListType)
         << " command_list=" << pointer(worker.commandList.get()) << " fence=" << pointer(worker.commandFence.get())
         << " waits=" << waits << " wait0=" << pointer(wait0) << " stage0=0x" << hex(stage0)
         << " wait1=" << pointer(wait1) << " stage1=0x" << hex(stage1) << " signals=" << signals
         << " signal0=" << pointer(signal0) << " signal1=" << pointer(nullptr) << " name=" << worker.name;
    return line.str();
}

TEST(RenderWorkerRejection, ARefusedSubmissionEndsTheProcessAfterItsHistory) {
    const struct {
        const char* what;
        bool history;
        bool trace;
        uint64_t before; // accepted submissions before the refused one
    } cases[] = {
        {"no switches", false, false, 2},
        {"history of a few", true, false, 3},
        {"history past its ring, with the trace", true, true, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rhi::RecordingDevice device;
        RenderWorker first(&device, "Framebuffer Graphics", Direct);
        RenderWorker worker(&device, "Present Graphics", Direct, &first);
        auto semaphoreA = device.createCommandSemaphore();
        auto semaphoreB = device.createCommandSemaphore();
        auto semaphoreC = device.createCommandSemaphore();
        const rhi::RenderCommandSemaphore* waits[] = {semaphoreA.get(), semaphoreB.get()};
        const rhi::RenderBarrierStages stages[] = {rhi::RenderBarrierStage::GRAPHICS,
                                                   rhi::RenderBarrierStage::COMPUTE};
        const rhi::RenderCommandSemaphore* signals[] = {semaphoreC.get()};

        const dwg::test::ChildResult result = dwg::test::run_in_child([&] {
            if (c.history) {
                setenv("DWG_NATIVE_SUBMIT_HISTORY", "", 1); // any value switches it on
            }
            if (c.trace) {
                setenv("DWG_NATIVE_SUBMIT_TRACE", "1", 1);
            }
            for (uint64_t i = 0; i < c.before; i++) {
                submitEmpty(i % 2 == 0 ? first : worker);
            }
            device.refuseSubmissions(1);
            worker.commandList->begin();
            worker.commandList->end();
            worker.execute(waits, stages, 2, signals, 1);
            std::fprintf(stderr, "still running\n");
        });
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 1);

        // Accepted submission i came from `first` when i is even; sequences count from 1.
        auto accepted = [&](const char* tag, uint64_t i) {
            const RenderWorker& from = i % 2 == 0 ? first : worker;
            return record(tag, i, i + 1, from, 0, nullptr, 0, nullptr, 0, 0, nullptr);
        };
        auto refused = [&](const char* tag) {
            return record(tag, c.before, 0, worker, 2, waits[0], 1, waits[1], 2, 1, signals[0]);
        };
        Lines expected;
        for (uint64_t i = 0; c.trace && i < c.before; i++) {
            expected.push_back(accepted("DWG_NATIVE_SUBMIT", i));
        }
        if (c.history) {
            const uint64_t total = c.before + 1;
            const uint64_t retained = std::min<uint64_t>(total, 256);
            expected.push_back("DWG_NATIVE_SUBMIT_HISTORY_BEGIN total=" + std::to_string(total) + " retained=" +
                               std::to_string(retained) + " failure_ordinal=" + std::to_string(c.before));
            for (uint64_t i = total - retained; i < c.before; i++) {
                expected.push_back(accepted("DWG_NATIVE_SUBMIT_HISTORY_RECORD", i));
            }
            expected.push_back(refused("DWG_NATIVE_SUBMIT_HISTORY_RECORD"));
            expected.push_back("DWG_NATIVE_SUBMIT_HISTORY_END");
        }
        if (c.trace) {
            expected.push_back(refused("DWG_NATIVE_SUBMIT"));
        }
        expected.push_back("RE64_RENDER_SUBMIT_FAILURE occurrence=1 worker=" + std::to_string(worker.workerId) +
                           " name=Present Graphics logical_queue=" + std::to_string(worker.logicalQueueId) +
                           " native_queue=" + std::to_string(worker.nativeQueueId) + " type=1 waits=2 signals=1");
        expected.push_back("RE64_RENDER_FATAL rejected native submission cannot own resources or semaphore state; "
                           "terminating");
        EXPECT_EQ(linesOf(result.err), expected);
        EXPECT_EQ(result.out, "");
    }
}

TEST(RenderWorkerRejection, TheTraceStopsAfterItsFirst8192Lines) {
    rhi::RecordingDevice device;
    RenderWorker worker(&device, "Traced", Direct);
    const dwg::test::ChildResult result = dwg::test::run_in_child([&] {
        setenv("DWG_NATIVE_SUBMIT_TRACE", "", 1);
        worker.commandList->begin();
        worker.commandList->end();
        for (int i = 0; i < 8194; i++) {
            worker.execute(); // the recorded list may go again: the recording driver completes it at once
        }
        worker.wait();
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    const Lines lines = linesOf(result.err);
    ASSERT_EQ(lines.size(), 8192u);
    EXPECT_EQ(lines.front(), record("DWG_NATIVE_SUBMIT", 0, 1, worker, 0, nullptr, 0, nullptr, 0, 0, nullptr));
    EXPECT_EQ(lines.back(), record("DWG_NATIVE_SUBMIT", 8191, 8192, worker, 0, nullptr, 0, nullptr, 0, 0, nullptr));
}

TEST(RenderWorkerRejection, TheHistoryCutsALongName) {
    rhi::RecordingDevice device;
    const std::string longName(80, 'n');
    RenderWorker worker(&device, longName, Direct);
    const dwg::test::ChildResult result = dwg::test::run_in_child([&] {
        setenv("DWG_NATIVE_SUBMIT_HISTORY", "1", 1);
        device.refuseSubmissions(1);
        submitEmpty(worker);
    });
    EXPECT_EQ(result.status, 1);
    const Lines lines = linesOf(result.err);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(lines[1].ends_with(" name=" + longName.substr(0, 63))) << lines[1];
    EXPECT_NE(lines[3].find(" name=" + longName + " "), std::string::npos) << "the failure line names it whole";
}

} // namespace
