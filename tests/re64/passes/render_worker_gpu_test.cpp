// Render workers on the machine's software rasteriser with validation on: lavapipe offers one
// native queue, so every root worker shares it, and real fences and semaphores order the work.
#include "gpu_fixture.hpp"
#include "re64/gpu/render_worker.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

using RE64::RenderWorker;
using rhi::RenderCommandListType;
using Status = RE64::RenderWorkerSubmissionStatus;

class RenderWorkerGpu : public rhi_test::GpuTest {
protected:
    void SetUp() override {
        rhi_test::GpuTest::SetUp();
        device = renderInterface->createDevice("");
        ASSERT_NE(device, nullptr);
    }

    void TearDown() override { device.reset(); }

    std::unique_ptr<rhi::RenderDevice> device;
};

TEST_F(RenderWorkerGpu, EveryRootSharesTheOneNativeQueue) {
    const RenderCommandListType types[] = {RenderCommandListType::DIRECT, RenderCommandListType::COMPUTE,
                                           RenderCommandListType::COPY};
    std::vector<std::unique_ptr<RenderWorker>> roots;
    for (RenderCommandListType type : types) {
        roots.push_back(std::make_unique<RenderWorker>(device.get(), "Root", type));
    }
    RenderWorker child(device.get(), "Child", RenderCommandListType::DIRECT, roots[1].get());

    std::set<uint64_t> logicalIds;
    for (size_t i = 0; i < roots.size(); i++) {
        SCOPED_TRACE(testing::Message() << "root " << i);
        EXPECT_EQ(roots[i]->nativeQueue, roots[0]->nativeQueue);
        EXPECT_EQ(roots[i]->nativeQueueId, roots[0]->nativeQueueId);
        EXPECT_EQ(roots[i]->queueMutex.get(), &roots[0]->nativeQueue->submitMutex);
        EXPECT_EQ(roots[i]->commandQueue, roots[i]->ownedQueue.get());
        EXPECT_EQ(roots[i]->commandListType, types[i]);
        logicalIds.insert(roots[i]->logicalQueueId);
        if (i > 0) {
            EXPECT_GT(roots[i]->workerId, roots[i - 1]->workerId);
        }
    }
    EXPECT_EQ(logicalIds.size(), roots.size());
    EXPECT_EQ(child.ownedQueue, nullptr);
    EXPECT_EQ(child.commandQueue, roots[1]->commandQueue);
    EXPECT_EQ(child.logicalQueueId, roots[1]->logicalQueueId);
    EXPECT_EQ(child.nativeQueueId, roots[0]->nativeQueueId);
    EXPECT_EQ(child.queueOwners, roots[1]->queueOwners);
    EXPECT_EQ(child.queuePendingCount, roots[1]->queuePendingCount);
}

// Empty lists from workers on several threads: each worker's sequences grow, no two submissions
// share one, every wait returns and the native queue counts them all.
TEST_F(RenderWorkerGpu, WorkersOnSeveralThreadsSubmitAndWait) {
    constexpr int threadCount = 4;
    constexpr int submissions = 16;
    RenderWorker root(device.get(), "Root", RenderCommandListType::DIRECT);
    std::vector<std::unique_ptr<RenderWorker>> workers;
    for (int i = 0; i < threadCount; i++) {
        // Half of them children of one root, half roots of their own: all on the one native queue.
        workers.push_back(i % 2 == 0
                              ? std::make_unique<RenderWorker>(device.get(), "Child", RenderCommandListType::DIRECT,
                                                               &root)
                              : std::make_unique<RenderWorker>(device.get(), "Root", RenderCommandListType::COMPUTE));
    }
    const uint64_t countBefore = root.nativeQueue->submissionCount.load();
    std::vector<std::vector<uint64_t>> sequences(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; t++) {
        threads.emplace_back([&, t] {
            RenderWorker& worker = *workers[t];
            for (int i = 0; i < submissions; i++) {
                if (i % 2 == 0) {
                    RE64::RenderWorkerExecution execution(&worker);
                } else {
                    worker.commandList->begin();
                    worker.commandList->end();
                    const uint64_t sequence = worker.execute();
                    sequences[t].push_back(sequence);
                    EXPECT_TRUE(worker.waitForSubmission(sequence));
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::set<uint64_t> all;
    for (int t = 0; t < threadCount; t++) {
        SCOPED_TRACE(testing::Message() << "thread " << t);
        ASSERT_EQ(sequences[t].size(), size_t(submissions / 2));
        for (size_t i = 1; i < sequences[t].size(); i++) {
            EXPECT_GT(sequences[t][i], sequences[t][i - 1]);
        }
        all.insert(sequences[t].begin(), sequences[t].end());
        EXPECT_EQ(workers[t]->pendingCount.load(), 0u);
        EXPECT_EQ(workers[t]->observeSubmission(sequences[t].back()).status, Status::Retired);
    }
    EXPECT_EQ(all.size(), size_t(threadCount * submissions / 2));
    EXPECT_EQ(root.nativeQueue->submissionCount.load() - countBefore, uint64_t(threadCount * submissions));
    EXPECT_EQ(root.observeQueueWorkState(), RE64::RenderWorkerQueueWorkState::Idle);
}

// A semaphore orders two workers' submissions; the driver and the validation layer see the waits.
TEST_F(RenderWorkerGpu, SemaphoresPassToTheQueue) {
    RenderWorker first(device.get(), "First", RenderCommandListType::DIRECT);
    RenderWorker second(device.get(), "Second", RenderCommandListType::DIRECT);
    std::unique_ptr<rhi::RenderCommandSemaphore> semaphore = device->createCommandSemaphore();
    const rhi::RenderCommandSemaphore* semaphores[] = {semaphore.get()};
    const rhi::RenderBarrierStages stages[] = {rhi::RenderBarrierStage::GRAPHICS};

    first.commandList->begin();
    first.commandList->end();
    const uint64_t signalled = first.execute(nullptr, nullptr, 0, semaphores, 1);
    second.commandList->begin();
    second.commandList->end();
    const uint64_t waited = second.execute(semaphores, stages, 1, nullptr, 0);
    EXPECT_GT(waited, signalled);
    EXPECT_TRUE(second.waitIfPending());
    EXPECT_FALSE(second.waitIfPending());
    const Status firstStatus = first.observeSubmission(signalled).status;
    EXPECT_TRUE(firstStatus == Status::Complete || firstStatus == Status::Pending)
        << "still pending until retired: " << int(firstStatus);
    first.waitForSharedQueueSubmissions();
    EXPECT_EQ(first.observeSubmission(signalled).status, Status::Retired);
}

// The idle path on a real queue: with nothing pending anywhere it submits, and it leaves the count of
// real submissions alone.
TEST_F(RenderWorkerGpu, AnIdleSubmissionOnAQuietQueue) {
    RenderWorker worker(device.get(), "Idle", RenderCommandListType::DIRECT);
    RenderWorker other(device.get(), "Other", RenderCommandListType::DIRECT);
    other.commandList->begin();
    other.commandList->end();
    other.execute();
    other.wait();
    const uint64_t countBefore = worker.nativeQueue->submissionCount.load();
    std::atomic<bool> busy{false};
    worker.commandList->begin();
    worker.commandList->end();
    const uint64_t sequence = worker.executeIfIdle(busy);
    ASSERT_NE(sequence, 0u);
    EXPECT_EQ(worker.pendingCount.load(), 1u);
    EXPECT_EQ(worker.executeIfIdle(busy), 0u) << "its own submission is pending";
    EXPECT_TRUE(worker.waitForSubmission(sequence));
    EXPECT_EQ(worker.nativeQueue->submissionCount.load(), countBefore);
}

} // namespace
