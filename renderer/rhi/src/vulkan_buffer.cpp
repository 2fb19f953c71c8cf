#include "rhi/vulkan_buffer.hpp"

#include "rhi/vulkan_convert.hpp"
#include "rhi/vulkan_device.hpp"
#include "rhi/vulkan_texture.hpp"

#include <cstdio>
#include <stdexcept>

namespace rhi {

namespace {

// Buffers whose address the shaders or the acceleration-structure builds read.
constexpr RenderBufferFlags DeviceAddressFlags = RenderBufferFlag::CONSTANT | RenderBufferFlag::ACCELERATION_STRUCTURE |
                                                 RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT |
                                                 RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH |
                                                 RenderBufferFlag::SHADER_BINDING_TABLE;

struct FlagUsage {
    RenderBufferFlags flag;
    VkBufferUsageFlags usage;
};

constexpr FlagUsage FlagUsages[] = {
    {RenderBufferFlag::VERTEX, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT},
    {RenderBufferFlag::INDEX, VK_BUFFER_USAGE_INDEX_BUFFER_BIT},
    {RenderBufferFlag::STORAGE, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT},
    {RenderBufferFlag::CONSTANT, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT},
    {RenderBufferFlag::FORMATTED, VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT},
    {RenderBufferFlag::ACCELERATION_STRUCTURE, VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR},
    {RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT, VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR},
    {RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT},
    {RenderBufferFlag::SHADER_BINDING_TABLE, VK_BUFFER_USAGE_SHADER_BINDING_TABLE_BIT_KHR},
};

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%X", value);
    return text;
}

bool outside(const RenderRange* range, uint64_t size) {
    return range != nullptr && (range->end < range->begin || range->end > size);
}

} // namespace

VkBufferUsageFlags toVkBufferUsage(RenderBufferFlags flags, RenderHeapType heapType, bool bufferDeviceAddress) {
    VkBufferUsageFlags usage = 0;
    for (const auto& [flag, flagUsage] : FlagUsages) {
        if (flags & flag) {
            usage |= flagUsage;
        }
    }
    // A formatted buffer is also written through its view only when the shaders may write it.
    if ((flags & RenderBufferFlag::FORMATTED) && (flags & RenderBufferFlag::STORAGE)) {
        usage |= VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT;
    }
    if (bufferDeviceAddress && (flags & DeviceAddressFlags)) {
        usage |= VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;
    }
    switch (heapType) {
    case RenderHeapType::DEFAULT:
    case RenderHeapType::GPU_UPLOAD:
        usage |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        break;
    case RenderHeapType::UPLOAD:
        usage |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
        break;
    case RenderHeapType::READBACK:
        usage |= VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        break;
    case RenderHeapType::UNKNOWN:
        break;
    }
    return usage;
}

gpualloc::MemoryRequest bufferMemoryRequest(RenderHeapType heapType, bool committed) {
    gpualloc::MemoryRequest request;
    switch (heapType) {
    case RenderHeapType::DEFAULT:
        request.use = gpualloc::MemoryUse::device;
        break;
    case RenderHeapType::UPLOAD:
        request.use = gpualloc::MemoryUse::host_sequential_write;
        break;
    case RenderHeapType::READBACK:
        request.use = gpualloc::MemoryUse::host_random_read;
        break;
    case RenderHeapType::GPU_UPLOAD:
        request.use = gpualloc::MemoryUse::host_sequential_write;
        request.required = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
        break;
    case RenderHeapType::UNKNOWN:
        request.use = gpualloc::MemoryUse::any;
        break;
    }
    request.dedicated = committed;
    return request;
}

gpualloc::MemoryRequest poolMemoryRequest(RenderHeapType heapType) {
    // A pool is made with no resource in mind, and host-visible device memory is not asked of it.
    if (heapType == RenderHeapType::GPU_UPLOAD) {
        return {};
    }
    return bufferMemoryRequest(heapType, false);
}

void checkBufferFlags(RenderBufferFlags flags, RenderHeapType heapType, const RenderDeviceCapabilities& capabilities) {
    if ((flags & RaytracingBufferFlags) != 0 && !capabilities.raytracing) {
        throw std::invalid_argument("Vulkan buffer flags " + hex(flags & RaytracingBufferFlags) +
                                    " need ray tracing, which the device does not support");
    }
    if (toVkBufferUsage(flags, heapType, false) == 0) {
        throw std::invalid_argument("Vulkan buffer of flags " + hex(flags) + " and heap " +
                                    std::to_string(static_cast<uint32_t>(heapType)) + " has no use");
    }
}

void checkReadRange(const RenderRange* readRange, uint64_t size) {
    if (outside(readRange, size)) {
        throw std::out_of_range("Vulkan buffer read range is outside the allocation");
    }
}

void checkWrittenRange(const RenderRange* writtenRange, uint64_t size) {
    if (outside(writtenRange, size)) {
        throw std::out_of_range("Vulkan buffer write range is outside the allocation");
    }
}

VulkanBuffer::VulkanBuffer(VulkanDevice* device, VulkanPool* pool, const RenderBufferDesc& desc)
    : device(device), pool(pool), desc(desc) {
    checkBufferFlags(desc.flags, desc.heapType, device->capabilities);
    usage = toVkBufferUsage(desc.flags, desc.heapType, device->capabilities.bufferDeviceAddress);

    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = desc.size;
    info.usage = usage;
    if (device->uniqueFamilyIndices.size() > 1) {
        info.sharingMode = VK_SHARING_MODE_CONCURRENT;
        info.queueFamilyIndexCount = static_cast<uint32_t>(device->uniqueFamilyIndices.size());
        info.pQueueFamilyIndices = device->uniqueFamilyIndices.data();
    } else {
        info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    }

    gpualloc::MemoryRequest request = bufferMemoryRequest(desc.heapType, desc.committed);
    const VkDeviceSize tableAlignment = device->rayTracingPipelineProperties.shaderGroupBaseAlignment;
    if ((desc.flags & RenderBufferFlag::SHADER_BINDING_TABLE) && tableAlignment != 0) {
        request.min_alignment = tableAlignment;
    }
    checkVulkanResult(device->allocator->create_buffer(info, request, &vk, &allocation), "vmaCreateBuffer");
    allocationInfo = gpualloc::Allocator::info(allocation);
}

VulkanBuffer::~VulkanBuffer() {
    if (vk != VK_NULL_HANDLE) {
        device->allocator->destroy_buffer(vk, allocation);
    }
}

void* VulkanBuffer::map(uint32_t, const RenderRange* readRange) {
    checkReadRange(readRange, desc.size);
    gpualloc::Allocator& allocator = *device->allocator;
    void* data = nullptr;
    checkVulkanResult(allocator.map(allocation, &data), "vmaMapMemory");
    if (readRange != nullptr && readRange->begin >= readRange->end) {
        return data;
    }
    const VkResult invalidated = readRange != nullptr
                                     ? allocator.invalidate(allocation, readRange->begin, readRange->end - readRange->begin)
                                     : allocator.invalidate(allocation, 0, VK_WHOLE_SIZE);
    if (invalidated != VK_SUCCESS) {
        allocator.unmap(allocation);
        checkVulkanResult(invalidated, "vmaInvalidateAllocation");
    }
    return data;
}

void VulkanBuffer::unmap(uint32_t, const RenderRange* writtenRange) {
    gpualloc::Allocator& allocator = *device->allocator;
    if (outside(writtenRange, desc.size)) {
        allocator.unmap(allocation);
        checkWrittenRange(writtenRange, desc.size);
    }
    if (writtenRange != nullptr && writtenRange->begin >= writtenRange->end) {
        allocator.unmap(allocation);
        return;
    }
    const VkResult flushed = writtenRange != nullptr
                                 ? allocator.flush(allocation, writtenRange->begin, writtenRange->end - writtenRange->begin)
                                 : allocator.flush(allocation, 0, VK_WHOLE_SIZE);
    allocator.unmap(allocation);
    if (flushed != VK_SUCCESS) {
        throw std::runtime_error("Failed to flush Vulkan host writes");
    }
}

std::unique_ptr<RenderBufferFormattedView> VulkanBuffer::createBufferFormattedView(RenderFormat format) {
    return std::make_unique<VulkanBufferFormattedView>(this, format);
}

void VulkanBuffer::setName(const std::string&) {}

uint64_t VulkanBuffer::getDeviceAddress() const {
    if ((usage & VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT) == 0) {
        return 0;
    }
    VkBufferDeviceAddressInfo info{VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO};
    info.buffer = vk;
    return vkGetBufferDeviceAddress(device->vk, &info);
}

VulkanBufferFormattedView::VulkanBufferFormattedView(VulkanBuffer* buffer, RenderFormat format) : buffer(buffer) {
    VkBufferViewCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO};
    info.buffer = buffer->vk;
    info.format = toVk(format);
    info.offset = 0;
    info.range = buffer->desc.size;
    checkVulkanResult(vkCreateBufferView(buffer->device->vk, &info, nullptr, &vk), "vkCreateBufferView");
}

VulkanBufferFormattedView::~VulkanBufferFormattedView() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyBufferView(buffer->device->vk, vk, nullptr);
    }
}

VulkanPool::VulkanPool(VulkanDevice* device, const RenderPoolDesc& desc) : device(device) {
    uint32_t memoryType = 0;
    checkVulkanResult(device->allocator->find_memory_type(UINT32_MAX, poolMemoryRequest(desc.heapType), &memoryType),
                      "vmaFindMemoryTypeIndex");
    gpualloc::PoolDesc poolDesc;
    poolDesc.memory_type = memoryType;
    poolDesc.min_blocks = desc.minBlockCount;
    poolDesc.max_blocks = desc.maxBlockCount;
    poolDesc.linear = desc.useLinearAlgorithm;
    checkVulkanResult(device->allocator->create_pool(poolDesc, &vk), "vmaCreatePool");
}

VulkanPool::~VulkanPool() {
    device->allocator->destroy_pool(vk);
}

std::unique_ptr<RenderBuffer> VulkanPool::createBuffer(const RenderBufferDesc& desc) {
    return std::make_unique<VulkanBuffer>(device, this, desc);
}

std::unique_ptr<RenderTexture> VulkanPool::createTexture(const RenderTextureDesc& desc) {
    return std::make_unique<VulkanTexture>(device, this, desc);
}

} // namespace rhi
