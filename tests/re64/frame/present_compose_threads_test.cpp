// The present composition beside a render thread: a real frame is recorded under the manager and
// recording-order locks the render thread draws under, every other present lets go of them once its
// image is chosen (a generated output takes the recording order again around its own recording).

#include "present_compose_support.hpp"
#include "re64/common/render_hooks.hpp"
#include "recorder_double.hpp"
#include "test_support/bounded_wait.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace present_compose_threads_test {

using present_compose_test::Composer;
using re64_test::pictureVI;

// Stands in for the render thread: draws under both shared locks whenever it gets them (reading and moving the
// presented mark as its interpolation does), and when asked, tells which of the two locks it could
// take at that moment.
class RenderThreadDouble {
public:
    explicit RenderThreadDouble(Composer& composer) : composer(composer), thread([this] { run(); }) {}
    ~RenderThreadDouble() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        thread.join();
    }

    // Asks from another thread; returns (manager free, recording order free).
    std::pair<bool, bool> probe() {
        std::unique_lock lock(mutex);
        asked = true;
        answered = false;
        changed.notify_all();
        dwg::test::wait_on(changed, lock, [&] { return answered; }, "the prober to answer");
        return answer;
    }

    std::atomic<uint32_t> draws{0};

private:
    void run() {
        RE64::SharedQueueResources& shared = composer.shared;
        std::unique_lock lock(mutex);
        while (!stopping) {
            if (asked) {
                lock.unlock();
                std::pair<bool, bool> seen;
                {
                    std::unique_lock manager(shared.managerMutex, std::try_to_lock);
                    std::unique_lock order(shared.recordingOrderMutex, std::try_to_lock);
                    seen = {manager.owns_lock(), order.owns_lock()};
                }
                lock.lock();
                answer = seen;
                asked = false;
                answered = true;
                changed.notify_all();
                continue;
            }
            lock.unlock();
            // Tries rather than blocks, so that it can still answer while a present holds the locks.
            {
                std::unique_lock order(shared.recordingOrderMutex, std::defer_lock);
                std::unique_lock manager(shared.managerMutex, std::defer_lock);
                if (std::try_lock(order, manager) == -1) {
                    RE64::Framebuffer* framebuffer = shared.framebufferManager->find(Composer::AddressA);
                    if (framebuffer != nullptr) {
                        framebuffer->displayed = !framebuffer->displayed;
                        framebuffer->displayed = !framebuffer->displayed;
                    }
                    draws++;
                }
            }
            std::this_thread::yield();
            lock.lock();
        }
    }

    Composer& composer;
    std::mutex mutex;
    std::condition_variable changed; // mutex
    bool asked = false;              // mutex
    bool answered = false;           // mutex
    bool stopping = false;           // mutex
    std::pair<bool, bool> answer;    // mutex
    std::thread thread;
};

RenderThreadDouble* renderThread = nullptr;
std::vector<std::pair<bool, bool>> probes; // written by the composing thread, read after its join

bool probingHook(rhi::RenderCommandList*, rhi::RenderFramebuffer*) {
    probes.push_back(renderThread->probe());
    return false;
}

TEST(PresentComposeLocks, OnlyARealFrameKeepsTheRenderThreadsLocksThroughItsOutputs) {
    enum class Kind { Real, Generated, Invisible, Ram };
    struct Case {
        const char* name;
        Kind kind;
        bool managerFree;
        bool orderFree;
    };
    const Case cases[] = {
        {"real frame", Kind::Real, false, false},
        // Generated frames are the render thread's own; only their recording is ordered.
        {"generated frames", Kind::Generated, true, false},
        {"invisible VI", Kind::Invisible, true, true},
        {"RAM picture", Kind::Ram, true, true},
    };
    RE64::SetRenderHooks(nullptr, &probingHook, nullptr, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Composer composer;
        composer.addShownFramebuffer(Composer::AddressA);
        composer.produce(0, 1, 2, 2, true, c.kind == Kind::Generated);
        composer.queue.presentFromRAM = c.kind == Kind::Ram;
        RE64::VI vi = pictureVI(Composer::AddressA);
        if (c.kind == Kind::Invisible) {
            vi.h_start = 0;
        }
        RE64::Present& present = composer.present(1, vi);
        present.ramFramebufferBytes.assign(320 * 240 * 2, 0x11);
        probes.clear();
        {
            RenderThreadDouble double_(composer);
            renderThread = &double_;
            std::thread presentThread([&] { composer.compose(present); });
            presentThread.join();
            renderThread = nullptr;
        }
        const size_t outputs = c.kind == Kind::Real || c.kind == Kind::Generated ? 2 : 1;
        ASSERT_EQ(probes.size(), outputs);
        for (const auto& [managerFree, orderFree] : probes) {
            EXPECT_EQ(managerFree, c.managerFree);
            EXPECT_EQ(orderFree, c.orderFree);
        }
        EXPECT_EQ(composer.queue.presentedId, 1u);
    }
    RE64::SetRenderHooks(nullptr, nullptr, nullptr, nullptr);
}

} // namespace present_compose_threads_test

namespace present_compose_threads_test {

// A stop while the present waits for a generated frame ends it at once: what was shown stays
// shown, the slot is left to the render thread, and the id counts as presented only when its first
// output was already submitted.
TEST(PresentComposeStop, AStopDuringAFrameWaitEndsThePresent) {
    for (uint32_t available : {1u, 0u}) {
        SCOPED_TRACE(available);
        RecorderDouble recorder{1, true};
        RE64::PerformanceProfiler::installRecorder(&recorder);
        Composer composer;
        composer.addShownFramebuffer(Composer::AddressA);
        composer.produce(0, 4, 3, available, false);
        composer.shared.outputSlots[0].waitForSuccessor = false; // frame 0 goes out before frame 1 exists
        RE64::Present& present = composer.present(4, pictureVI(Composer::AddressA));
        std::thread presentThread([&] { composer.compose(present); });
        // The present thread has its slot and then waits for frame `available`, which never comes.
        const auto counted = [&](const std::string& event) {
            size_t count = 0;
            for (const std::string& line : recorder.lines()) {
                count += line.find(" " + event + " ") != std::string::npos;
            }
            return count;
        };
        for (;;) {
            {
                std::lock_guard lock(composer.shared.outputMutex);
                if (composer.shared.outputSlots[0].consumedCount >= available &&
                    counted("Present.WorkloadManagerMutexWait") == 1) {
                    break;
                }
            }
            std::this_thread::yield();
        }
        composer.queue.requestShutdown();
        presentThread.join();
        RE64::PerformanceProfiler::installRecorder(nullptr);
        // One wait per frame asked for, the last one ended by the stop.
        EXPECT_EQ(counted("Present.InterpolationTargetWait"), available + 1);
        EXPECT_EQ(composer.chain().presents.size(), available);
        EXPECT_EQ(composer.queue.presentedId, available > 0 ? 4u : 0u);
        std::lock_guard lock(composer.shared.outputMutex);
        EXPECT_TRUE(composer.shared.outputSlots[0].active);
        EXPECT_EQ(composer.shared.outputSlots[0].consumedCount, available);
    }
}

} // namespace present_compose_threads_test
