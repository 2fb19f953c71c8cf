#pragma once

// Vulkan buffers, their typed views and memory pools. Memory comes from the device's gpualloc
// allocator. A buffer's byte ranges are checked against its description before any mapping, and a
// buffer only gets the Vulkan uses its flags ask for and the device can serve.

#include "rhi/render_interface.hpp"

#include <gpualloc/gpualloc.hpp>
#include <volk.h>

#include <atomic>

namespace rhi {

class VulkanDevice;
class VulkanPool;

// The flags that need the ray-tracing extensions' buffer uses.
inline constexpr RenderBufferFlags RaytracingBufferFlags = RenderBufferFlag::ACCELERATION_STRUCTURE |
                                                           RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT |
                                                           RenderBufferFlag::SHADER_BINDING_TABLE;

// The Vulkan usage of a buffer: what its flags ask for, the transfer directions of its heap, and the
// device address where the device has that feature. Bits without a listed meaning add nothing.
VkBufferUsageFlags toVkBufferUsage(RenderBufferFlags flags, RenderHeapType heapType, bool bufferDeviceAddress);

// What the allocator is asked for a buffer of this heap; `committed` asks for memory of its own.
gpualloc::MemoryRequest bufferMemoryRequest(RenderHeapType heapType, bool committed);

// What the allocator is asked for a pool of this heap, with no resource in mind.
gpualloc::MemoryRequest poolMemoryRequest(RenderHeapType heapType);

// Throws std::invalid_argument for flags this device cannot give a buffer: ray-tracing uses without
// the ray-tracing capability, or no use at all.
void checkBufferFlags(RenderBufferFlags flags, RenderHeapType heapType, const RenderDeviceCapabilities& capabilities);

// Throw std::out_of_range for a range (may be null: the whole buffer) that ends before it begins or
// past the buffer's `size` bytes: the host would read or write outside the allocation.
void checkReadRange(const RenderRange* readRange, uint64_t size);
void checkWrittenRange(const RenderRange* writtenRange, uint64_t size);

class VulkanBuffer : public RenderBuffer {
public:
    VkBuffer vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;
    VulkanPool* pool = nullptr; // recorded only: a buffer's memory never comes from its pool
    gpualloc::Allocation* allocation = nullptr;
    gpualloc::AllocationInfo allocationInfo;
    RenderBufferDesc desc;
    // Stage word of the last barrier that covered the buffer. Lists on several threads may cover
    // one buffer: each barrier exchanges the word whole, so it waits for a stage word some barrier
    // wrote; ordering barriers between threads stays the callers' task.
    std::atomic<uint32_t> barrierStages{0};
    VkBufferUsageFlags usage = 0;

    // Throws on failure; nothing is left behind.
    VulkanBuffer(VulkanDevice* device, VulkanPool* pool, const RenderBufferDesc& desc);
    ~VulkanBuffer() override;
    VulkanBuffer(const VulkanBuffer&) = delete;
    VulkanBuffer& operator=(const VulkanBuffer&) = delete;

    void* map(uint32_t subresource, const RenderRange* readRange) override;
    void unmap(uint32_t subresource, const RenderRange* writtenRange) override;
    std::unique_ptr<RenderBufferFormattedView> createBufferFormattedView(RenderFormat format) override;
    void setName(const std::string& name) override;
    // 0 for a buffer without device-address usage, which Vulkan gives no address.
    uint64_t getDeviceAddress() const override;
};

class VulkanBufferFormattedView : public RenderBufferFormattedView {
public:
    VkBufferView vk = VK_NULL_HANDLE;
    VulkanBuffer* buffer = nullptr;

    VulkanBufferFormattedView(VulkanBuffer* buffer, RenderFormat format);
    ~VulkanBufferFormattedView() override;
    VulkanBufferFormattedView(const VulkanBufferFormattedView&) = delete;
    VulkanBufferFormattedView& operator=(const VulkanBufferFormattedView&) = delete;
};

class VulkanPool : public RenderPool {
public:
    gpualloc::Pool* vk = nullptr;
    VulkanDevice* device = nullptr;

    VulkanPool(VulkanDevice* device, const RenderPoolDesc& desc);
    ~VulkanPool() override;
    VulkanPool(const VulkanPool&) = delete;
    VulkanPool& operator=(const VulkanPool&) = delete;

    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) override;
};

} // namespace rhi
