// Held fences of the recording driver across threads: waits on a held fence block until the test
// releases the fence from another thread; then every thread sees it signalled.
#include "recording/recording_device.hpp"
#include "recording/recording_queue.hpp"
#include "recording/recording_resources.hpp"
#include "shared_barriers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using rhi::RecordingCommandFence;
using rhi::RecordingDevice;

struct HeldFenceCase {
    const char* name;
    bool deviceWide; // held through the device instead of the fence itself
};

constexpr HeldFenceCase heldFenceCases[] = {{"the fence held", false}, {"every fence held", true}};

// A device whose one fence is held and then signalled by a submission that completed at once.
struct HeldFence {
    explicit HeldFence(bool deviceWide) : deviceWide(deviceWide) {
        deviceWide ? device.holdFences() : recordingFence.hold();
        EXPECT_EQ(queue->executeCommandLists(nullptr, 0, nullptr, nullptr, 0, nullptr, 0, fence.get()), 1u)
            << "the submission itself completes at once";
    }

    void release() { deviceWide ? device.releaseFences() : recordingFence.release(); }
    uint32_t status() { return queue->queryCommandFenceStatus(fence.get()); }

    const bool deviceWide;
    RecordingDevice device;
    std::unique_ptr<rhi::RenderCommandQueue> queue = device.createCommandQueue(rhi::RenderCommandListType::DIRECT);
    std::unique_ptr<rhi::RenderCommandFence> fence = device.createCommandFence();
    RecordingCommandFence& recordingFence = static_cast<RecordingCommandFence&>(*fence);
};

TEST(RecordingThreadsTest, WaitsOnAHeldFenceBlockUntilAnotherThreadReleasesIt) {
    for (const HeldFenceCase& c : heldFenceCases) {
        SCOPED_TRACE(c.name);
        HeldFence held(c.deviceWide);
        EXPECT_EQ(held.status(), 1u);

        // Two threads wait, as a worker and its owner may; both must be let through by one release.
        std::atomic<int> returned{0};
        auto wait = [&] {
            held.queue->waitForCommandFence(held.fence.get());
            returned++;
        };
        std::thread first(wait);
        std::thread second(wait);
        held.device.waitForFenceWaiters(2); // both blocked in the wait, not merely not started
        EXPECT_EQ(returned.load(), 0);
        EXPECT_EQ(held.status(), 1u) << "held while threads wait";

        std::thread releaser([&] { held.release(); });
        releaser.join();
        first.join();
        second.join();
        EXPECT_EQ(returned.load(), 2);
        EXPECT_EQ(held.status(), 1u) << "the waits reset the fence";
    }
}

TEST(RecordingThreadsTest, AFenceReleasedOnOneThreadReadsSignalledOnEvery) {
    for (const HeldFenceCase& c : heldFenceCases) {
        SCOPED_TRACE(c.name);
        HeldFence held(c.deviceWide);

        std::atomic<uint32_t> heldOnReleaser{0};
        std::atomic<uint32_t> releasedOnReleaser{0};
        std::thread releaser([&] {
            heldOnReleaser = held.status();
            held.release();
            releasedOnReleaser = held.status();
        });
        releaser.join();
        EXPECT_EQ(heldOnReleaser.load(), 1u);
        EXPECT_EQ(releasedOnReleaser.load(), 2u);
        EXPECT_EQ(held.status(), 2u);
        held.queue->waitForCommandFence(held.fence.get()); // signalled: returns at once
        EXPECT_EQ(held.status(), 1u);
    }
}

TEST(RecordingThreadsTest, BarriersOnOneBufferAndTextureFromFourThreadsAtOnce) {
    RecordingDevice device;
    rhi_test::barriersOnSharedResourcesFromFourThreads(
        device, [](rhi::RenderBuffer& b) { return static_cast<rhi::RecordingBuffer&>(b).barrierStages.load(); },
        [](rhi::RenderTexture& t) { return static_cast<rhi::RecordingTexture&>(t).layout.load(); });
}

} // namespace
