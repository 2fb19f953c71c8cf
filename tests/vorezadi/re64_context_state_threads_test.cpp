// The renderer barrier raised between frames still in flight: the render thread draws them, the
// present thread shows them and their draw-data uploads are queued while the graphics thread (the
// test's) asks for a state operation. Also under ThreadSanitizer.
#include "re64_context_frames.hpp"
#include "re64_context_lavapipe.hpp"

#include "re64/state/workload_queue.hpp"
#include "test_support/bounded_wait.hpp"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace vorezadi_test;

class RE64ContextStateThreads : public RE64ContextLavapipe {
protected:
    // A barrier that never comes shows as a wait that never ends; the watchdog turns it into a
    // failure by stopping both queues, which ends every wait of the barrier.
    void SetUp() override {
        RE64ContextLavapipe::SetUp();
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(context->valid());
        RE64::Application* app = context->application();
        watchdog = std::thread([this, app] {
            pthread_setname_np(pthread_self(), "Test Watchdog");
            std::unique_lock lock(watch_mutex);
            if (!watch_condition.wait_for(lock, std::chrono::seconds(60), [this] { return finished; })) {
                fired = true;
                lock.unlock();
                app->workloadQueue->requestShutdown();
                app->presentQueue->requestShutdown();
            }
        });
    }

    void TearDown() override {
        {
            std::lock_guard lock(watch_mutex);
            finished = true;
        }
        watch_condition.notify_all();
        watchdog.join();
        EXPECT_FALSE(fired) << "a wait never ended; the watchdog stopped the queues";
        context->shutdown();
        RE64ContextLavapipe::TearDown();
    }

    std::thread watchdog;
    std::mutex watch_mutex;
    std::condition_variable watch_condition;
    bool finished = false; // watch_mutex
    bool fired = false;    // watch_mutex until the watchdog is joined
};

TEST_F(RE64ContextStateThreads, StateOperationsBetweenFramesInFlight) {
    RE64::Application& app = *context->application();
    RE64::State& state = *app.state->state();
    RE64::WorkloadQueue& workloads = *app.workloadQueue->workloadQueue();
    RE64::PresentQueue& presents = *app.presentQueue->presentQueue();
    show_framebuffer(app);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Two frames handed over and not waited for: rendered, uploaded and shown concurrently.
        fill_frame(app);
        fill_frame(app);
        const uint64_t last_present = state.lastPresentId;
        size_t captured = 0;
        bool rings_empty = false;
        run_at_barrier(*context, [&] {
            {
                std::scoped_lock rings(workloads.cursorMutex, presents.cursorMutex);
                rings_empty = workloads.threadCursor == workloads.writeCursor &&
                              presents.readCursor == presents.writeCursor;
            }
            EXPECT_GE(presented(presents), last_present);
            captured = context->capture_state().size();
        });
        EXPECT_TRUE(rings_empty);
        EXPECT_GT(captured, 0u);
        EXPECT_EQ(textures->openReads(), 0u);
    }

    // The renderer runs on: a last frame is shown.
    fill_frame(app);
    const uint64_t last = state.lastPresentId;
    dwg::test::wait_until([&] { return presented(presents) >= last; }, "the last frame's present");
}

} // namespace
