#pragma once

// Vulkan queues, fences and semaphores. A VulkanCommandQueue owns no Vulkan queue: it is bound for
// its whole life to the least-loaded native queue of its type's family, and every submission (and
// present) to a native queue holds that queue's mutex. Many rhi queues may share one native queue.

#include "rhi/render_interface.hpp"

#include <volk.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace rhi {

class VulkanCommandQueue;
class VulkanDevice;

// One native queue of the device, with what its bound rhi queues share.
struct VulkanQueue {
    VkQueue vk = VK_NULL_HANDLE;
    // Serialises submissions and presents; created when the first rhi queue binds here and kept
    // for the device's life, so a bound queue always finds it.
    std::unique_ptr<std::mutex> mutex;
    uint64_t submissionSequence = 0; // successful vkQueueSubmit calls; guarded by *mutex
    uint64_t failedSubmissions = 0;  // refused vkQueueSubmit calls; guarded by *mutex
    // The bound rhi queues, whose number is this queue's load; guarded by the family's bindMutex.
    std::unordered_set<VulkanCommandQueue*> virtualQueues;
    // Size of virtualQueues, for the diagnostic lines of submissions that do not take bindMutex.
    std::atomic<uint32_t> virtualQueueCount{0};

    VulkanQueue() = default;
    // Only moved while the device is created, before any queue binds.
    VulkanQueue(VulkanQueue&& other) noexcept;
};

// The native queues fetched from one family; empty for a family the device does not use.
struct VulkanQueueFamily {
    std::vector<VulkanQueue> queues;
    // Held while rhi queues bind and unbind, so queues may be created and destroyed on several
    // threads, also while others submit.
    std::unique_ptr<std::mutex> bindMutex = std::make_unique<std::mutex>();

    // Binds `queue` to the native queue with the fewest bound queues (the lowest index on a tie) and
    // stores the choice in it. Throws std::runtime_error when the family has no native queue.
    void add(VulkanCommandQueue* queue);
    // Unbinds `queue`; a queue that is not bound is ignored. The native queue's mutex stays.
    void remove(VulkanCommandQueue* queue);
};

// The Vulkan pipeline stages a wait on `stages` covers: geometry shading joins the graphics stages
// and the ray-tracing stages join compute only where the device has them.
VkPipelineStageFlags toVkWaitStages(RenderBarrierStages stages, const RenderDeviceCapabilities& capabilities);

class VulkanCommandQueue : public RenderCommandQueue {
public:
    VulkanQueue* queue = nullptr;
    VulkanDevice* device = nullptr;
    uint32_t familyIndex = 0;
    uint32_t queueIndex = 0; // of `queue` in its family
    RenderCommandListType type = RenderCommandListType::UNKNOWN;

    VulkanCommandQueue(VulkanDevice* device, RenderCommandListType type);
    ~VulkanCommandQueue() override;
    VulkanCommandQueue(const VulkanCommandQueue&) = delete;
    VulkanCommandQueue& operator=(const VulkanCommandQueue&) = delete;

    // Never throws; false when the device cannot pair its clock with the host's monotonic clock.
    bool getProfileClockCalibration(ProfileClockCalibration& calibration) override;
    bool sharesNativeQueue(const RenderCommandQueue* other) const override;
    std::unique_ptr<RenderCommandList> createCommandList() override;
    std::unique_ptr<RenderSwapChain> createSwapChain(const RenderSwapChainDesc& desc) override;
    // A refused submission is counted on the native queue and reported on stderr at its 1st,
    // 2nd, 4th, 8th ... occurrence, and returns 0.
    uint64_t executeCommandLists(const RenderCommandList* const* commandLists, uint32_t commandListCount,
                                 const RenderCommandSemaphore* const* waitSemaphores, const RenderBarrierStages* waitStages,
                                 uint32_t waitSemaphoreCount, const RenderCommandSemaphore* const* signalSemaphores,
                                 uint32_t signalSemaphoreCount, RenderCommandFence* signalFence) override;
    uint32_t queryCommandFenceStatus(RenderCommandFence* fence) override;
    // Throws std::logic_error, without waiting, for a fence that no successful submission has
    // signalled since it was last reset: such a wait would never end.
    void waitForCommandFence(RenderCommandFence* fence) override;
};

class VulkanCommandFence : public RenderCommandFence {
public:
    VkFence vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;
    // A successful submission signals this fence and no wait has reset it since.
    std::atomic<bool> submitted{false};

    explicit VulkanCommandFence(VulkanDevice* device);
    ~VulkanCommandFence() override;
    VulkanCommandFence(const VulkanCommandFence&) = delete;
    VulkanCommandFence& operator=(const VulkanCommandFence&) = delete;
};

class VulkanCommandSemaphore : public RenderCommandSemaphore {
public:
    VkSemaphore vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;

    explicit VulkanCommandSemaphore(VulkanDevice* device);
    ~VulkanCommandSemaphore() override;
    VulkanCommandSemaphore(const VulkanCommandSemaphore&) = delete;
    VulkanCommandSemaphore& operator=(const VulkanCommandSemaphore&) = delete;
};

} // namespace rhi
