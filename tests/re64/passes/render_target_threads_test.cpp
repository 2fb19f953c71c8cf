// A render target recorded by workers of two logical queues, as the render thread's and the present
// thread's are: growing it on one waits until the other's submission that used the old textures has
// completed, never only for its own queue.
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_worker.hpp"
#include "recording/recording_device.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(RenderTargetThreads, GrowingWaitsForEveryQueueThatRecordedOverTheTarget) {
    rhi::RecordingDevice device;
    RE64::RenderWorker renderSide(&device, "Render Side", rhi::RenderCommandListType::DIRECT);
    RE64::RenderWorker presentSide(&device, "Present Side", rhi::RenderCommandListType::DIRECT);
    ASSERT_NE(renderSide.logicalQueueId, presentSide.logicalQueueId);
    RE64::RenderTarget target(0x100, RE64::Framebuffer::Type::Color, {}, false);
    target.resize(&renderSide, 64, 64);

    // The present side clears the target and submits; its fence is held, so the work stays pending.
    device.holdFences();
    presentSide.commandList->begin();
    target.clearColorTarget(&presentSide);
    presentSide.commandList->end();
    presentSide.execute();

    std::atomic<bool> grown{false};
    std::thread render([&] {
        EXPECT_TRUE(target.resize(&renderSide, 128, 64));
        grown = true;
    });
    device.waitForFenceWaiters(1);
    EXPECT_FALSE(grown.load()); // still waiting for the present side's submission
    device.releaseFences();
    render.join();
    EXPECT_TRUE(grown.load());
    EXPECT_EQ(target.width, 128u);
    EXPECT_EQ(presentSide.pendingCount.load(), 0u);
    EXPECT_TRUE(target.recordingWorkers.empty());
}

} // namespace
