// Render workers from many threads at once, on the recording driver: submitters on one physical
// queue, an idle submitter and the observers beside them, and workers coming and going on the
// shared registries. Under ThreadSanitizer this shows the registries and observers race-free; the
// counters must add up afterwards.
#include "render_worker_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using RE64::RenderWorker;
using render_worker_test::Direct;
using render_worker_test::submitEmpty;

TEST(RenderWorkerThreads, SubmittersObserversAndRegistrationsTogether) {
    constexpr int submitterCount = 3;
    constexpr int submissions = 150;
    rhi::RecordingDevice device;
    RenderWorker root(&device, "Root", Direct);
    RenderWorker idleRoot(&device, "Idle", Direct);
    std::vector<std::unique_ptr<RenderWorker>> submitters;
    for (int i = 0; i < submitterCount; i++) {
        submitters.push_back(i == 0 ? std::make_unique<RenderWorker>(&device, "Own", Direct)
                                    : std::make_unique<RenderWorker>(&device, "Child", Direct, &root));
    }

    std::atomic<int> running{submitterCount};
    std::atomic<bool> busy{false};
    std::atomic<uint64_t> idleSubmissions{0};
    std::vector<std::vector<uint64_t>> sequences(submitterCount);
    std::vector<std::atomic<uint64_t>> latest(submitterCount); // what the observers ask about
    std::vector<std::thread> threads;
    for (int t = 0; t < submitterCount; t++) {
        threads.emplace_back([&, t] {
            RenderWorker& worker = *submitters[t];
            for (int i = 0; i < submissions; i++) {
                sequences[t].push_back(submitEmpty(worker));
                latest[t] = sequences[t].back();
                if (i % 3 == 0) {
                    worker.waitForSubmission(sequences[t].back());
                } else if (i % 3 == 1) {
                    worker.waitIfPending();
                }
            }
            worker.wait();
            running--;
        });
    }
    // The idle clock's part: idle submissions and observations while the others submit.
    threads.emplace_back([&] {
        while (running.load() > 0) {
            idleRoot.waitIfPending();
            idleRoot.commandList->begin();
            idleRoot.commandList->end();
            if (idleRoot.executeIfIdle(busy) != 0) {
                idleSubmissions++;
            }
            for (int t = 0; t < submitterCount; t++) {
                submitters[t]->observeSubmission(latest[t].load());
                submitters[t]->observeQueueWorkState();
            }
        }
        idleRoot.wait();
    });
    // Children of the root come and go, and wait for the shared queue's work.
    threads.emplace_back([&] {
        for (int i = 0; running.load() > 0 && i < 200; i++) {
            RenderWorker child(&device, "Transient", Direct, &root);
            submitEmpty(child);
            if (i % 4 == 0) {
                child.waitForSharedQueueSubmissions();
            }
        }
    });
    for (std::thread& thread : threads) {
        thread.join();
    }

    for (int t = 0; t < submitterCount; t++) {
        SCOPED_TRACE(testing::Message() << "submitter " << t);
        for (size_t i = 1; i < sequences[t].size(); i++) {
            EXPECT_GT(sequences[t][i], sequences[t][i - 1]);
        }
        EXPECT_EQ(submitters[t]->pendingCount.load(), 0u);
    }
    EXPECT_EQ(root.queuePendingCount->load(), 0u);
    EXPECT_EQ(idleRoot.queuePendingCount->load(), 0u);
    // Every accepted submission on the physical queue took one sequence; only idle ones go uncounted.
    const std::vector<rhi::RecordedSubmission> all = device.submissions();
    EXPECT_EQ(all.size(), root.nativeQueue->submissionCount.load() + idleSubmissions.load());
    EXPECT_EQ(all.back().sequence, all.size());
}

} // namespace
