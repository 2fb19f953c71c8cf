#pragma once

// What the present-thread tests share: a present queue whose thread runs on the recording driver,
// a workload queue whose workloads finish when the test says so, and a composition that notes what
// it was handed and shows it through the swap chain as the present thread's own output would.

#include "re64/app/application_components.hpp"
#include "re64/app/application_window.hpp"
#include "re64/state/present_queue.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "recording/recording_device.hpp"
#include "test_support/bounded_wait.hpp"

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace present_thread_test {

// The render thread's side of a present: waitForWorkloadId returns once the test finished that
// workload (all are finished unless the test holds them back) or the queue stops.
class WorkloadGate final : public RE64::WorkloadQueueComponent {
public:
    void setup(const RE64::WorkloadQueueWiring&) override {}
    void updateMultisampling() override {}
    bool sourceTraceEnabled() const override { return false; }
    uint64_t diagnosticSourceTimestampNanoseconds() const override { return 0; }
    void recordWorkloadSource(const RE64::WorkloadSourceRecord&) override {}
    std::atomic<bool>& developerFlag() override { return developer; }
    void waitForShutdown() override {}
    void waitForIdle() override {}
    void requestShutdown() override {
        {
            std::lock_guard lock(mutex);
            running = false;
        }
        changed.notify_all();
    }
    void waitForWorkloadId(uint64_t workloadId) override {
        std::unique_lock lock(mutex);
        waiters++;
        changed.notify_all();
        dwg::test::wait_on(changed, lock, [&] { return finished >= workloadId || !running; }, "workload " + std::to_string(workloadId) + " to finish");
        waiters--;
    }

    // Workloads up to `workloadId` are finished; later ones wait.
    void finishUpTo(uint64_t workloadId) {
        {
            std::lock_guard lock(mutex);
            finished = workloadId;
        }
        changed.notify_all();
    }
    // Blocks until the present thread waits for a workload that is not finished.
    void waitForWaiter() {
        std::unique_lock lock(mutex);
        dwg::test::wait_on(changed, lock, [&] { return waiters > 0; }, "the present thread to wait for a workload");
    }

private:
    std::atomic<bool> developer{false};
    std::mutex mutex;
    std::condition_variable changed;     // mutex
    uint64_t finished = UINT64_MAX;      // mutex
    bool running = true;                 // mutex
    uint32_t waiters = 0;                // mutex
};

// Stands in for the present composition and, inside it, for the VI renderer: each present is
// shown by clearing the acquired swap-chain image to a colour made from its id and presenting it.
// Without a swap chain to show into (`showsFrames` false) it only publishes the id.
class TestComposition final : public RE64::PresentComposition {
public:
    struct Seen {
        uint64_t presentId = 0;
        uint64_t workloadId = 0;
        bool swapChainValid = false;
    };

    void threadPresent(RE64::PresentQueue& queue, const RE64::Present& present, bool& swapChainValid) override {
        {
            std::lock_guard lock(mutex);
            seen.push_back({present.presentId, present.workloadId, swapChainValid});
        }
        if (throwing) {
            throwing();
        }
        if (showsFrames && !showFrame(queue, present)) {
            swapChainValid = false;
        }
        queue.notifyPresentId(present);
    }

    std::vector<Seen> seenPresents() {
        std::lock_guard lock(mutex);
        return seen;
    }

    bool showsFrames = false;
    // When set, called for each present before anything is shown: a composition that fails.
    std::function<void()> throwing;
    uint32_t outOfDate = 0; // acquires or presents that answered out of date; present thread only

private:
    // Acquire, clear, present; false when the swap chain answered out of date.
    bool showFrame(RE64::PresentQueue& queue, const RE64::Present& present) {
        RE64::PresentQueue::PresentTransactionSlot& slot = queue.transactionSlots[0];
        rhi::RenderSwapChain* swapChain = queue.ext.swapChain;
        RE64::RenderWorker* worker = slot.worker;
        // The acquire semaphore and the list are free again once the last frame's work is done.
        worker->waitIfPending();
        uint32_t index = 0;
        if (!swapChain->acquireTexture(slot.acquireSemaphore.get(), &index)) {
            outOfDate++;
            return false;
        }
        rhi::RenderTexture* texture = swapChain->getTexture(index);
        if (queue.swapChainFramebuffers.size() < swapChain->getTextureCount()) {
            queue.swapChainFramebuffers.resize(swapChain->getTextureCount());
        }
        std::unique_ptr<rhi::RenderFramebuffer>& framebuffer = queue.swapChainFramebuffers[index];
        if (framebuffer == nullptr) {
            const rhi::RenderTexture* colors[] = {texture};
            rhi::RenderFramebufferDesc desc;
            desc.colorAttachments = colors;
            desc.colorAttachmentsCount = 1;
            framebuffer = queue.ext.device->createFramebuffer(desc);
        }
        rhi::RenderCommandList& list = *worker->commandList;
        list.begin();
        const rhi::RenderTextureBarrier toColor{texture, rhi::RenderTextureLayout::COLOR_WRITE};
        list.barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
        list.setFramebuffer(framebuffer.get());
        const float shade = float(present.presentId % 8) / 8.0f;
        list.clearColor(0, rhi::RenderColor{shade, 0.25f, 1.0f - shade, 1.0f});
        list.setFramebuffer(nullptr);
        const rhi::RenderTextureBarrier toPresent{texture, rhi::RenderTextureLayout::PRESENT};
        list.barriers(rhi::RenderBarrierStage::NONE, nullptr, 0, &toPresent, 1);
        list.end();
        const rhi::RenderCommandSemaphore* waits[] = {slot.acquireSemaphore.get()};
        const rhi::RenderBarrierStages waitStages[] = {rhi::RenderBarrierStage::GRAPHICS};
        rhi::RenderCommandSemaphore* rendered = queue.presentSemaphores.at(index).get();
        const rhi::RenderCommandSemaphore* signals[] = {rendered};
        worker->execute(waits, waitStages, 1, signals, 1);
        if (!swapChain->present(index, &rendered, 1)) {
            outOfDate++;
            return false;
        }
        return true;
    }

    std::mutex mutex;
    std::vector<Seen> seen; // mutex
};

// What a present queue is given, with the graphics API the tests claim.
inline RE64::PresentQueue::External externalOf(RE64::ApplicationWindow& window, rhi::RenderDevice* device,
                                               rhi::RenderSwapChain* swapChain, RE64::RenderWorker* presentWorker,
                                               RE64::WorkloadQueueComponent& workloads,
                                               RE64::SharedQueueResources& shared) {
    RE64::PresentQueue::External ext;
    ext.appWindow = &window;
    ext.device = device;
    ext.swapChain = swapChain;
    ext.presentGraphicsWorker = presentWorker;
    ext.workloadQueue = &workloads;
    ext.sharedResources = &shared;
    ext.graphicsAPI = RE64::UserConfiguration::GraphicsAPI::Vulkan;
    return ext;
}

// A present queue with its thread on a recording device; the window record has no SDL window, so
// its refresh rate is whatever the test stores in it (reading the display fails and keeps it).
class RecordedPresenter {
public:
    explicit RecordedPresenter(const rhi::RecordingDeviceReport& report = {})
        : device(std::make_unique<rhi::RecordingDevice>(report)),
          presentWorker(std::make_unique<RE64::RenderWorker>(device.get(), "Present Graphics",
                                                             rhi::RenderCommandListType::DIRECT)) {
        rhi::RenderSwapChainDesc desc;
        desc.format = rhi::RenderFormat::B8G8R8A8_UNORM;
        desc.bufferCount = 3;
        swapChain = presentWorker->commandQueue->createSwapChain(desc);
        queue = std::make_unique<RE64::PresentQueue>();
        queue->composition = &composition;
    }
    ~RecordedPresenter() { stop(); }

    RE64::PresentQueue::External external() {
        return externalOf(window, device.get(), swapChain.get(), presentWorker.get(), workloads, shared);
    }
    void start() { queue->setup(external()); }

    // As the application stops its queues: both are asked before either is joined.
    void stop() {
        if (queue != nullptr) {
            queue->requestShutdown();
            workloads.requestShutdown();
            queue->waitForShutdown();
        }
    }

    // Fills the producer's slot and publishes it; returns the slot.
    RE64::Present& publish(uint64_t presentId, uint64_t workloadId) {
        RE64::Present& present = queue->presents[queue->writeCursor];
        present.presentId = presentId;
        present.workloadId = workloadId;
        present.paused = false;
        queue->advanceToNextPresent();
        return present;
    }
    // Publishes and returns once the present thread is done with it.
    void show(uint64_t presentId, uint64_t workloadId) {
        publish(presentId, workloadId);
        queue->waitForPresentId(presentId);
        queue->waitForIdle();
    }

    // Empty command lists submitted on the "Present Graphics" queue: one per resize attempt here.
    size_t emptySubmissions() const {
        size_t count = 0;
        for (const rhi::RecordedSubmission& submission : device->submissions()) {
            // An empty list logs its begin and its end.
            if (submission.queue == presentWorker->commandQueue && submission.commandLists.size() == 1 &&
                submission.commandLists[0].size() == 2 && submission.waitSemaphores.empty()) {
                count++;
            }
        }
        return count;
    }

    std::unique_ptr<rhi::RecordingDevice> device;
    std::unique_ptr<RE64::RenderWorker> presentWorker;
    std::unique_ptr<rhi::RenderSwapChain> swapChain;
    RE64::ApplicationWindow window;
    WorkloadGate workloads;
    RE64::SharedQueueResources shared;
    TestComposition composition;
    std::unique_ptr<RE64::PresentQueue> queue; // last: goes first
};

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name(name) { setenv(name, value, 1); }
    ~ScopedEnvironment() { unsetenv(name); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name;
};

// The lines of `text` that start with `prefix`.
inline std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

} // namespace present_thread_test
