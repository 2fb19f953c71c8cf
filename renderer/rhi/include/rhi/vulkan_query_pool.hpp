#pragma once

// A pool of Vulkan timestamp queries whose results are read without waiting and converted to
// nanoseconds on the scale of the queue's clock calibration.

#include "rhi/render_interface.hpp"

#include <volk.h>

#include <vector>

namespace rhi {

class VulkanDevice;

class VulkanQueryPool : public RenderQueryPool {
public:
    VulkanDevice* device = nullptr;
    std::vector<uint64_t> results; // one per query, zero at creation
    VkQueryPool vk = VK_NULL_HANDLE;

    // Throws std::invalid_argument for a pool of no queries, which Vulkan cannot create, and
    // std::runtime_error when the driver fails.
    VulkanQueryPool(VulkanDevice* device, uint32_t queryCount);
    ~VulkanQueryPool() override;
    VulkanQueryPool(const VulkanQueryPool&) = delete;
    VulkanQueryPool& operator=(const VulkanQueryPool&) = delete;

    void queryResults(uint32_t queryFirst, uint32_t queryCount) override;
    const uint64_t* getResults() const override;
    uint32_t getCount() const override;
};

} // namespace rhi
