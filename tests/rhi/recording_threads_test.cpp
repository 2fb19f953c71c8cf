// Held fences of the recording driver across threads: waits on a held fence block until the test
// releases the fence from another thread; then every thread sees it signalled.
#include "recording/recording_device.hpp"
#include "recording/recording_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using rhi::RecordingCommandFence;
using rhi::RecordingDevice;

struct HeldFenceCase {
    const char* name;
    bool deviceWide; // held through the device instead of the fence itself
};

constexpr HeldFenceCase heldFenceCases[] = {{"the fence held", false}, {"every fence held", true}};

void hold(RecordingDevice& device, RecordingCommandFence& fence, bool deviceWide) {
    deviceWide ? device.holdFences() : fence.hold();
}

void release(RecordingDevice& device, RecordingCommandFence& fence, bool deviceWide) {
    deviceWide ? device.releaseFences() : fence.release();
}

TEST(RecordingThreadsTest, WaitsOnAHeldFenceBlockUntilAnotherThreadReleasesIt) {
    for (const HeldFenceCase& c : heldFenceCases) {
        SCOPED_TRACE(c.name);
        RecordingDevice device;
        auto queue = device.createCommandQueue(rhi::RenderCommandListType::DIRECT);
        auto fence = device.createCommandFence();
        auto& recordingFence = static_cast<RecordingCommandFence&>(*fence);
        hold(device, recordingFence, c.deviceWide);
        EXPECT_EQ(queue->executeCommandLists(nullptr, 0, nullptr, nullptr, 0, nullptr, 0, fence.get()), 1u)
            << "the submission itself completes at once";
        EXPECT_EQ(queue->queryCommandFenceStatus(fence.get()), 1u);

        // Two threads wait, as a worker and its owner may; both must be let through by one release.
        std::atomic<int> returned{0};
        auto wait = [&] {
            queue->waitForCommandFence(fence.get());
            returned++;
        };
        std::thread first(wait);
        std::thread second(wait);
        device.waitForFenceWaiters(2); // both blocked in the wait, not merely not started
        EXPECT_EQ(returned.load(), 0);
        EXPECT_EQ(queue->queryCommandFenceStatus(fence.get()), 1u) << "held while threads wait";

        std::thread releaser([&] { release(device, recordingFence, c.deviceWide); });
        releaser.join();
        first.join();
        second.join();
        EXPECT_EQ(returned.load(), 2);
        EXPECT_EQ(queue->queryCommandFenceStatus(fence.get()), 1u) << "the waits reset the fence";
    }
}

TEST(RecordingThreadsTest, AFenceReleasedOnOneThreadReadsSignalledOnEvery) {
    for (const HeldFenceCase& c : heldFenceCases) {
        SCOPED_TRACE(c.name);
        RecordingDevice device;
        auto queue = device.createCommandQueue(rhi::RenderCommandListType::DIRECT);
        auto fence = device.createCommandFence();
        auto& recordingFence = static_cast<RecordingCommandFence&>(*fence);
        hold(device, recordingFence, c.deviceWide);
        ASSERT_NE(queue->executeCommandLists(nullptr, 0, nullptr, nullptr, 0, nullptr, 0, fence.get()), 0u);

        std::atomic<uint32_t> heldOnReleaser{0};
        std::atomic<uint32_t> releasedOnReleaser{0};
        std::thread releaser([&] {
            heldOnReleaser = queue->queryCommandFenceStatus(fence.get());
            release(device, recordingFence, c.deviceWide);
            releasedOnReleaser = queue->queryCommandFenceStatus(fence.get());
        });
        releaser.join();
        EXPECT_EQ(heldOnReleaser.load(), 1u);
        EXPECT_EQ(releasedOnReleaser.load(), 2u);
        EXPECT_EQ(queue->queryCommandFenceStatus(fence.get()), 2u);
        queue->waitForCommandFence(fence.get()); // signalled: returns at once
        EXPECT_EQ(queue->queryCommandFenceStatus(fence.get()), 1u);
    }
}

} // namespace
