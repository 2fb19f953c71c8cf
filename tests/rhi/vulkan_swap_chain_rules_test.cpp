// The swap chain's pure rules: image counts and extents from the surface's values, the present id
// that pacing waits for, and the refresh rate from a refresh cycle.
#include "rhi/vulkan_swap_chain.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

VkSurfaceCapabilitiesKHR surface(uint32_t minImages, uint32_t maxImages) {
    VkSurfaceCapabilitiesKHR capabilities{};
    capabilities.minImageCount = minImages;
    capabilities.maxImageCount = maxImages;
    return capabilities;
}

TEST(VulkanSwapChainRules, ImageCountsFollowTheSurfacesLimits) {
    struct Case {
        const char* name;
        uint32_t minImages, maxImages, requested, expected;
    };
    const Case cases[] = {
        {"below the minimum, no maximum", 3, 0, 2, 3},
        {"above the maximum", 2, 4, 8, 4},
        {"between the limits", 2, 4, 3, 3},
        {"no maximum keeps a large request", 2, 0, 8, 8},
        {"nothing requested", 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rhi::swapChainImageCount(surface(c.minImages, c.maxImages), c.requested), c.expected);
    }
}

TEST(VulkanSwapChainRules, ExtentIsTheSurfacesUnlessItLetsTheChainDecide) {
    VkSurfaceCapabilitiesKHR capabilities = surface(2, 0);
    capabilities.currentExtent = {640, 480};
    capabilities.minImageExtent = {1, 1};
    capabilities.maxImageExtent = {1600, 900};
    VkExtent2D extent = rhi::swapChainExtent(capabilities, 1920, 1080);
    EXPECT_EQ(extent.width, 640u);
    EXPECT_EQ(extent.height, 480u);

    capabilities.currentExtent = {0xFFFFFFFFu, 0xFFFFFFFFu};
    extent = rhi::swapChainExtent(capabilities, 1920, 1080);
    EXPECT_EQ(extent.width, 1600u);
    EXPECT_EQ(extent.height, 900u);

    capabilities.minImageExtent = {200, 100};
    extent = rhi::swapChainExtent(capabilities, 100, 1000);
    EXPECT_EQ(extent.width, 200u) << "each side is clamped on its own";
    EXPECT_EQ(extent.height, 900u);
}

TEST(VulkanSwapChainRules, PacingWaitsForTheOldestPresentPastTheLatency) {
    struct Case {
        uint64_t presents;
        uint32_t latency;
        std::optional<uint64_t> expected;
    };
    const Case cases[] = {
        {0, 2, std::nullopt}, {1, 2, std::nullopt}, {2, 2, 1}, {5, 2, 4}, {5, 1, 5}, {3, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.presents << " presents, latency " << c.latency);
        EXPECT_EQ(rhi::presentIdToWaitFor(c.presents, c.latency), c.expected);
    }
}

TEST(VulkanSwapChainRules, RefreshRateRoundsTheCycleToWholeHertz) {
    struct Case {
        uint64_t cycleNs;
        uint32_t hz;
    };
    const Case cases[] = {{16'666'667, 60}, {6'944'444, 144}, {0, 0}, {16'949'153, 59}, {33'333'333, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cycleNs);
        EXPECT_EQ(rhi::refreshRateFromCycle(c.cycleNs), c.hz);
    }
}

} // namespace
