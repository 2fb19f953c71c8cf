// The present thread on the recording driver: its start, the order it takes presents in, swap-chain
// resizes and skips, the display rate it keeps, and its staged stop from every place it can wait.

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <tuple>
#include <string>
#include <vector>

#include "present_thread_support.hpp"
#include "recorder_double.hpp"
#include "recording/recording_swap_chain.hpp"

namespace {

using present_thread_test::linesStartingWith;
using present_thread_test::RecordedPresenter;
using present_thread_test::ScopedEnvironment;
using RE64::PerformanceProfiler;
using RE64::Present;
using Lines = std::vector<std::string>;

// Names of the process's threads, as the system shows them.
Lines threadNames() {
    Lines names;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return names;
    }
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    closedir(tasks);
    return names;
}

size_t countOf(const Lines& lines, const std::string& wanted) {
    return size_t(std::count(lines.begin(), lines.end(), wanted));
}

uint32_t displayRate(RE64::SharedQueueResources& shared) {
    return shared.readDisplayRate();
}

TEST(PresentThread, StartNamesTheThreadAndBuildsBothTransactionSlots) {
    RecorderDouble recorder(1, true);
    PerformanceProfiler::installRecorder(&recorder);
    {
        RecordedPresenter presenter;
        presenter.start();
        presenter.show(1, 1);

        EXPECT_EQ(countOf(threadNames(), "RE64 Present"), 1u);
        EXPECT_EQ(countOf(recorder.lines(), "thread name RE64 Present"), 1u);

        RE64::PresentQueue& queue = *presenter.queue;
        EXPECT_EQ(queue.transactionSlots[0].worker, presenter.presentWorker.get());
        EXPECT_EQ(queue.transactionSlots[0].ownedWorker, nullptr);
        const auto& adjacent = queue.transactionSlots[1].ownedWorker;
        ASSERT_NE(adjacent, nullptr);
        EXPECT_EQ(queue.transactionSlots[1].worker, adjacent.get());
        EXPECT_EQ(adjacent->name, "Present Graphics Adjacent 1");
        EXPECT_EQ(adjacent->commandQueue, presenter.presentWorker->commandQueue) << "submits to the same queue";
        EXPECT_EQ(adjacent->commandListType, rhi::RenderCommandListType::DIRECT);
        ASSERT_NE(queue.transactionSlots[0].acquireSemaphore, nullptr);
        ASSERT_NE(queue.transactionSlots[1].acquireSemaphore, nullptr);
        EXPECT_NE(queue.transactionSlots[0].acquireSemaphore, queue.transactionSlots[1].acquireSemaphore);
        EXPECT_EQ(queue.presentSemaphores.size(), presenter.swapChain->getTextureCount());
        EXPECT_FALSE(queue.presentWaitSupported) << "the recording device reports no present wait";

        presenter.stop();
        EXPECT_FALSE(queue.hasThread());
        EXPECT_EQ(countOf(threadNames(), "RE64 Present"), 0u);
    }
    PerformanceProfiler::installRecorder(nullptr);
}

TEST(PresentThread, PresentsAreShownInOrderOnceTheirWorkloadsAreDone) {
    RecordedPresenter presenter;
    RE64::PresentQueue& queue = *presenter.queue;
    RE64::FramebufferChange* change =
        queue.presentChangePool.use(presenter.presentWorker.get(), RE64::FramebufferChange::Color, 8, 8, false);
    const uint64_t changeId = change->id;
    presenter.workloads.finishUpTo(0);
    presenter.start();

    Present& first = presenter.queue->presents[0];
    first.framebufferOperations.resize(2);
    first.framebufferOperations[0].type = RE64::FramebufferOperation::Type::WriteChanges;
    first.framebufferOperations[0].writeChanges.id = changeId;
    presenter.publish(1, 10);
    Present& second = presenter.queue->presents[1];
    // A tile copy's id names no change record.
    second.framebufferOperations.resize(1);
    second.framebufferOperations[0].type = RE64::FramebufferOperation::Type::CreateTileCopy;
    second.framebufferOperations[0].createTileCopy.id = changeId;
    presenter.publish(2, 11);
    presenter.publish(3, 11);

    presenter.workloads.waitForWaiter();
    EXPECT_TRUE(presenter.composition.seenPresents().empty()) << "nothing is shown before its workload is done";
    presenter.workloads.finishUpTo(10);
    queue.waitForPresentId(1);
    presenter.workloads.waitForWaiter();
    EXPECT_EQ(presenter.composition.seenPresents().size(), 1u);
    presenter.workloads.finishUpTo(11);
    queue.waitForPresentId(3);
    queue.waitForIdle();

    const auto seen = presenter.composition.seenPresents();
    ASSERT_EQ(seen.size(), 3u);
    const uint64_t workloads[] = {10, 11, 11};
    for (size_t i = 0; i < seen.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].presentId, i + 1);
        EXPECT_EQ(seen[i].workloadId, workloads[i]);
        EXPECT_TRUE(seen[i].swapChainValid);
    }
    {
        std::lock_guard lock(queue.cursorMutex);
        EXPECT_EQ(queue.readCursor, 3);
        EXPECT_EQ(queue.barrierCursor, 3) << "every shown present was released";
    }
    EXPECT_TRUE(first.framebufferOperations.empty());
    EXPECT_TRUE(second.framebufferOperations.empty());
    RE64::FramebufferChange* returned = queue.presentChangePool.get(changeId);
    ASSERT_NE(returned, nullptr);
    {
        std::lock_guard lock(queue.presentChangePool.mutex);
        EXPECT_FALSE(returned->inUse) << "the first operation's change went back";
    }

    // A paused repeat is shown with its new id and not released a second time.
    Present& last = queue.presents[queue.previousWriteCursor()];
    last.presentId = 4;
    last.paused = true;
    queue.repeatLastPresent();
    queue.waitForPresentId(4);
    queue.waitForIdle();
    EXPECT_EQ(presenter.composition.seenPresents().back().presentId, 4u);
    std::lock_guard lock(queue.cursorMutex);
    EXPECT_EQ(queue.barrierCursor, 3);
}

TEST(PresentThread, TheSwapChainIsResizedBeforeThePresentThatNeedsIt) {
    RecordedPresenter presenter;
    RE64::SharedQueueResources& shared = presenter.shared;
    const auto sizeAndFlag = [&] {
        std::lock_guard lock(shared.configurationMutex);
        const auto seen = std::make_tuple(shared.swapChainWidth, shared.swapChainHeight, shared.swapChainSizeChanged);
        shared.swapChainSizeChanged = false;
        return seen;
    };
    presenter.composition.showsFrames = true;
    presenter.start();

    presenter.show(1, 1);
    EXPECT_EQ(presenter.emptySubmissions(), 1u) << "the chain was never built";
    EXPECT_EQ(sizeAndFlag(), std::make_tuple(1280u, 720u, true));
    presenter.show(2, 2);
    EXPECT_EQ(presenter.emptySubmissions(), 1u) << "no resize while the chain fits";

    presenter.device->setWindowSize(640, 360);
    presenter.show(3, 3);
    EXPECT_EQ(presenter.emptySubmissions(), 2u);
    EXPECT_EQ(sizeAndFlag(), std::make_tuple(640u, 360u, true));
    EXPECT_EQ(presenter.queue->presentSemaphores.size(), presenter.swapChain->getTextureCount());
    EXPECT_TRUE(presenter.queue->swapChainFramebuffers.size() >= 1u);

    // An out-of-date present invalidates the chain: the next present rebuilds it at the same size.
    presenter.device->presentOutOfDate(1);
    presenter.show(4, 4);
    EXPECT_EQ(presenter.composition.outOfDate, 1u);
    presenter.show(5, 5);
    EXPECT_EQ(presenter.emptySubmissions(), 3u);
    EXPECT_EQ(sizeAndFlag(), std::make_tuple(640u, 360u, false)) << "the size did not change";

    const auto seen = presenter.composition.seenPresents();
    ASSERT_EQ(seen.size(), 5u);
    for (const auto& present : seen) {
        EXPECT_TRUE(present.swapChainValid) << present.presentId;
    }
    auto& chain = static_cast<rhi::RecordingSwapChain&>(*presenter.swapChain);
    EXPECT_EQ(chain.presents.size(), 5u);
}

TEST(PresentThread, AWindowWithoutAreaSkipsEveryPresentAndRetriesTheResize) {
    RecordedPresenter presenter;
    RE64::PresentQueue& queue = *presenter.queue;
    RE64::SharedQueueResources& shared = presenter.shared;
    presenter.start();
    presenter.show(1, 1);
    ASSERT_EQ(presenter.emptySubmissions(), 1u);

    presenter.device->setWindowSize(0, 0);
    for (uint64_t id = 2; id <= 4; id++) {
        SCOPED_TRACE(id);
        {
            std::lock_guard lock(shared.outputMutex);
            RE64::SharedQueueResources::OutputSlot& slot = shared.outputSlots[id % 2];
            slot = {};
            slot.active = true;
            slot.presentId = id;
            slot.frameCount = 3;
            slot.consumedCount = 1;
        }
        presenter.show(id, id);
        EXPECT_EQ(presenter.composition.seenPresents().size(), 1u) << "a skipped present is not composed";
        EXPECT_EQ(presenter.emptySubmissions(), size_t(id)) << "the resize is tried again before each present";
        {
            std::lock_guard lock(shared.outputMutex);
            const RE64::SharedQueueResources::OutputSlot& slot = shared.outputSlots[id % 2];
            EXPECT_FALSE(slot.active) << "its interpolation frames were released";
            EXPECT_EQ(slot.consumedCount, 3u);
        }
        std::lock_guard lock(queue.cursorMutex);
        EXPECT_EQ(queue.barrierCursor, int32_t(id % 4)) << "its slot was released";
    }
    EXPECT_EQ(queue.skippedPresents, 3u);

    presenter.device->setWindowSize(320, 240);
    presenter.show(5, 5);
    const auto seen = presenter.composition.seenPresents();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].presentId, 5u);
    EXPECT_TRUE(seen[1].swapChainValid);
    std::lock_guard lock(shared.configurationMutex);
    EXPECT_EQ(shared.swapChainWidth, 320u);
    EXPECT_EQ(shared.swapChainHeight, 240u);
}

TEST(PresentThread, TheDisplayRateIsTheSlowerOfWindowAndSwapChain) {
    struct Case {
        const char* name;
        bool displayTiming;
        uint64_t refreshDurationNs; // of the swap chain's display; 0 reports no rate
        uint32_t windowRate;
        uint32_t expected;
        uint32_t windowRateAfterMove;
        uint32_t expectedAfterMove;
    };
    const Case cases[] = {
        {"window only", false, 16'666'667, 75, 75, 100, 100},
        {"swap chain slower", true, 16'666'667, 75, 60, 100, 60},
        {"window slower", true, 16'666'667, 50, 50, 100, 60},
        {"swap chain rate unknown", true, 0, 75, 75, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rhi::RecordingDeviceReport report;
        report.capabilities.displayTiming = c.displayTiming;
        report.window.refreshDurationNs = c.refreshDurationNs;
        RecordedPresenter presenter(report);
        presenter.window.refreshRate = c.windowRate;
        presenter.start();
        presenter.show(1, 1);
        EXPECT_EQ(displayRate(presenter.shared), c.expected);

        // Stored once: an unchanged rate is not written again.
        {
            std::lock_guard lock(presenter.shared.configurationMutex);
            presenter.shared.displayRate = 1;
        }
        presenter.show(2, 2);
        EXPECT_EQ(displayRate(presenter.shared), 1u);

        // A moved window is read again; the rate is there for other threads while the present
        // thread waits for a workload.
        presenter.window.lastPositionX = 0;
        presenter.window.refreshRate = c.windowRateAfterMove;
        presenter.workloads.finishUpTo(2);
        presenter.publish(3, 3);
        presenter.workloads.waitForWaiter();
        EXPECT_EQ(displayRate(presenter.shared), c.expectedAfterMove);
        presenter.workloads.finishUpTo(3);
        presenter.queue->waitForPresentId(3);
    }
}

// How the present thread stops, from each place it can wait.
TEST(PresentThread, StopsInStagesFromEveryWait) {
    enum class Waiting { Cursor, CursorAfterAPresent, Workload, Gpu };
    struct Case {
        const char* name;
        Waiting waiting;
        bool acquired;
        uint64_t presented;
    };
    const Case cases[] = {
        {"for the cursor, chain never built", Waiting::Cursor, false, 0},
        {"for the cursor after a present", Waiting::CursorAfterAPresent, true, 1},
        {"for a workload", Waiting::Workload, true, 0},
        {"for the GPU", Waiting::Gpu, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment trace("DWG_PRESENT_SHUTDOWN_TRACE", "1");
        RecordedPresenter presenter;
        RE64::PresentQueue& queue = *presenter.queue;
        testing::internal::CaptureStderr();
        presenter.start();
        switch (c.waiting) {
        case Waiting::Cursor:
            break;
        case Waiting::CursorAfterAPresent:
            presenter.show(1, 1);
            break;
        case Waiting::Workload:
            presenter.workloads.finishUpTo(0);
            presenter.publish(1, 1);
            presenter.workloads.waitForWaiter();
            break;
        case Waiting::Gpu:
            presenter.device->holdFences();
            presenter.publish(1, 1);
            presenter.device->waitForFenceWaiters(1);
            break;
        }
        queue.requestShutdown();
        presenter.workloads.requestShutdown();
        if (c.waiting == Waiting::Gpu) {
            presenter.device->releaseFences();
        }
        queue.waitForShutdown();
        const Lines lines = linesStartingWith(testing::internal::GetCapturedStderr(), "DWG_PRESENT_SHUTDOWN ");

        Lines thread = {"loop-exit",
                        "transaction-wait-begin slot=0",
                        "transaction-wait-complete slot=0",
                        "transaction-wait-begin slot=1",
                        "transaction-wait-complete slot=1",
                        "acquire-begin"};
        if (c.acquired) {
            thread.insert(thread.end(), {"acquire-complete", "transition-record-begin", "transition-record-complete",
                                         "transition-submit-begin", "transition-submit-complete",
                                         "transition-wait-begin", "transition-wait-complete"});
        } else {
            thread.push_back("acquire-miss");
        }
        thread.push_back("thread-return");
        for (std::string& line : thread) {
            line = "DWG_PRESENT_SHUTDOWN stage=" + line;
        }
        ASSERT_EQ(lines.size(), thread.size() + 3);
        EXPECT_EQ(lines.front(), "DWG_PRESENT_SHUTDOWN stage=request-published");
        EXPECT_EQ(lines.back(), "DWG_PRESENT_SHUTDOWN stage=join-complete");
        // Joining begins on the stopping thread while the present thread may already be stopping.
        Lines fromThread(lines.begin() + 1, lines.end() - 1);
        const auto join = std::find(fromThread.begin(), fromThread.end(), "DWG_PRESENT_SHUTDOWN stage=join-begin");
        ASSERT_NE(join, fromThread.end());
        fromThread.erase(join);
        EXPECT_EQ(fromThread, thread);
        EXPECT_EQ(queue.shutdownStage.load(), 8u);

        EXPECT_EQ(queue.presentedId, c.presented) << "a present caught by the stop is dropped";
        EXPECT_EQ(presenter.composition.seenPresents().size(), size_t(c.presented));
        auto& chain = static_cast<rhi::RecordingSwapChain&>(*presenter.swapChain);
        EXPECT_TRUE(chain.presents.empty()) << "the image acquired at the stop is never presented";
        ASSERT_EQ(chain.acquires.size(), c.acquired ? 1u : 0u);
        if (c.acquired) {
            const rhi::RecordedSubmission last = presenter.device->submissions().back();
            ASSERT_EQ(last.waitSemaphores.size(), 1u);
            EXPECT_EQ(last.waitSemaphores[0], queue.transactionSlots[0].acquireSemaphore.get());
            EXPECT_EQ(last.waitStages, std::vector<rhi::RenderBarrierStages>{7});
            EXPECT_TRUE(last.signalSemaphores.empty());
            EXPECT_EQ(last.queue, presenter.presentWorker->commandQueue);
        }
    }
}

TEST(PresentThread, ThePresentQueueComponentRunsTheRendererWorker) {
    rhi::RecordingDevice device;
    std::unique_ptr<RE64::RenderWorkerComponent> worker =
        RE64::makeRenderWorker(&device, "Present Graphics", rhi::RenderCommandListType::DIRECT);
    ASSERT_NE(worker->renderWorker(), nullptr);
    rhi::RenderSwapChainDesc desc;
    desc.format = rhi::RenderFormat::B8G8R8A8_UNORM;
    std::unique_ptr<rhi::RenderSwapChain> swapChain = worker->commandQueue()->createSwapChain(desc);
    RE64::ApplicationWindow window;
    present_thread_test::WorkloadGate workloads;
    RE64::SharedQueueResources shared;
    present_thread_test::TestComposition composition;

    RE64::PresentQueueWiring wiring;
    wiring.appWindow = &window;
    wiring.device = &device;
    wiring.swapChain = swapChain.get();
    wiring.presentGraphicsWorker = worker.get();
    wiring.workloadQueue = &workloads;
    wiring.sharedQueueResources = &shared;

    std::unique_ptr<RE64::PresentQueueComponent> unavailable = RE64::makePresentQueue(nullptr);
    EXPECT_THROW(unavailable->setup(wiring), std::runtime_error);

    std::unique_ptr<RE64::PresentQueueComponent> queue = RE64::makePresentQueue(&composition);
    queue->setup(wiring);
    queue->waitForIdle();
    queue->requestShutdown();
    queue->waitForPresentId(1); // returns: the queue stopped
    queue->waitForShutdown();
    EXPECT_EQ(countOf(threadNames(), "RE64 Present"), 0u);
}

} // namespace
