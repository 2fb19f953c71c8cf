// The profiling interval the render side reads from RE64_PROFILE_INTERVAL, and the render thread's
// search for the framebuffer a game-frame workload presents.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "re64/frame/framebuffer_manager.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/state/workload_queue.hpp"

namespace {

TEST(WorkloadProfileInterval, OnlyDecimalIntervalsFromThirtyToOneMillion) {
    struct Case {
        const char* text;
        uint64_t interval;
    };
    const Case cases[] = {
        {"30", 30},
        {"1000000", 1000000},
        {"120", 120},
        {"29", 0},
        {"1000001", 0},
        {"", 0},
        {"30x", 0},
        {" 30", 0},
        {"-30", 0},
        {"99999999999999999999999", 0}, // overflows 64 bits
        {"18446744073709551646", 0},    // wraps to 30 when overflow goes unchecked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        EXPECT_EQ(RE64::WorkloadQueue::profileIntervalFrom(c.text), c.interval);
    }
    EXPECT_EQ(RE64::WorkloadQueue::profileIntervalFrom(nullptr), 0u);
}

// Pairs are visited last to first; empty ones, repeats, and others than the VI's image are passed
// over; early-present candidates go to the shared list, and the first one whose framebuffer the VI
// showed becomes the target.
TEST(WorkloadPresentTarget, LastShownEarlyPresentCandidateIsChosen) {
    constexpr uint32_t A = 0x100000, B = 0x200000, C = 0x300000, D = 0x400000;
    RE64::SharedQueueResources shared;
    shared.framebufferManager = std::make_unique<RE64::FramebufferManager>();
    shared.framebufferManager->get(A, 2, 320, 240).displayed = true;
    shared.framebufferManager->get(B, 2, 320, 240).displayed = false;
    shared.framebufferManager->get(D, 2, 320, 240).displayed = true;
    RE64::WorkloadQueue queue;
    queue.external.sharedResources = &shared;

    RE64::Workload workload;
    workload.fbPairs.resize(5);
    workload.fbPairCount = 5;
    const uint32_t addresses[] = {A, D, B, C, B};
    for (uint32_t p = 0; p < 5; p++) {
        RE64::FramebufferPair& pair = workload.fbPairs[p];
        pair.reset();
        pair.colorAddress = addresses[p];
        pair.colorSiz = 2;
        pair.colorWidth = 320;
        pair.drawColorRect = p == 3 ? RE64::FixedRect() : RE64::FixedRect(0, 0, 1280, 960);
    }
    workload.fbPairs[1].flags |= RE64::FramebufferPair::FlagDepthClear; // shown, but never presented early

    struct Case {
        const char* name;
        uint32_t viAddress;
        std::vector<uint32_t> list;
        uint32_t candidates, framebuffers, enabled;
        int32_t pairIndex;
    };
    const Case cases[] = {
        {"any image", RE64::Workload::NoFramebufferAddress, {B, A}, 2, 2, 1, 0},
        {"the VI shows B", B, {B}, 1, 1, 0, -1},
        {"the VI shows C, which drew nothing", C, {}, 0, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workload.taskFramebufferAddress = c.viAddress;
        const RE64::WorkloadQueue::PresentTarget target = queue.threadFindPresentTarget(workload);
        EXPECT_EQ(shared.colorImageAddresses, c.list);
        EXPECT_EQ(target.candidates, c.candidates);
        EXPECT_EQ(target.framebuffers, c.framebuffers);
        EXPECT_EQ(target.enabled, c.enabled);
        EXPECT_EQ(target.pairIndex, c.pairIndex);
        const RE64::RenderTargetKey expected =
            c.pairIndex < 0 ? RE64::RenderTargetKey() : RE64::RenderTargetKey(A, 320, 2, RE64::Framebuffer::Type::Color);
        EXPECT_EQ(target.key, expected);
    }
}

} // namespace
