#include "fake_vulkan.hpp"

#include <gtest/gtest.h>

namespace gpualloc_test {

namespace {

FakeGpu* current = nullptr; // one fake device at a time, set by its constructor

template <typename Handle>
Handle make_handle() {
    return reinterpret_cast<Handle>(current->next_handle++);
}

template <typename Handle>
uint64_t key(Handle handle) {
    return reinterpret_cast<uint64_t>(handle);
}

void VKAPI_CALL get_properties(VkPhysicalDevice, VkPhysicalDeviceProperties* properties) {
    *properties = current->properties;
}

void VKAPI_CALL get_memory_properties(VkPhysicalDevice, VkPhysicalDeviceMemoryProperties* memory) {
    *memory = current->memory;
}

VkResult VKAPI_CALL allocate_memory(VkDevice, const VkMemoryAllocateInfo* info, const VkAllocationCallbacks*,
                                    VkDeviceMemory* memory) {
    current->allocate_calls++;
    EXPECT_LT(info->memoryTypeIndex, current->memory.memoryTypeCount);
    EXPECT_GT(info->allocationSize, 0u);
    if (current->failing_types & (1u << info->memoryTypeIndex)) {
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    }
    FakeMemory created;
    created.type = info->memoryTypeIndex;
    created.bytes.resize(info->allocationSize);
    for (auto* next = static_cast<const VkBaseInStructure*>(info->pNext); next != nullptr; next = next->pNext) {
        if (next->sType == VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO) {
            const auto* flags = reinterpret_cast<const VkMemoryAllocateFlagsInfo*>(next);
            created.device_address = (flags->flags & VK_MEMORY_ALLOCATE_DEVICE_ADDRESS_BIT) != 0;
        } else if (next->sType == VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO) {
            const auto* dedicated = reinterpret_cast<const VkMemoryDedicatedAllocateInfo*>(next);
            created.dedicated_buffer = dedicated->buffer;
            created.dedicated_image = dedicated->image;
        } else {
            ADD_FAILURE() << "unexpected structure " << next->sType << " in vkAllocateMemory";
        }
    }
    *memory = make_handle<VkDeviceMemory>();
    current->allocations.emplace(*memory, std::move(created));
    return VK_SUCCESS;
}

void VKAPI_CALL free_memory(VkDevice, VkDeviceMemory memory, const VkAllocationCallbacks*) {
    EXPECT_EQ(current->allocations.erase(memory), 1u) << "freeing memory that is not allocated";
}

VkResult VKAPI_CALL map_memory(VkDevice, VkDeviceMemory memory, VkDeviceSize offset, VkDeviceSize size,
                               VkMemoryMapFlags, void** data) {
    current->map_calls++;
    auto it = current->allocations.find(memory);
    if (it == current->allocations.end()) {
        ADD_FAILURE() << "mapping memory that is not allocated";
        return VK_ERROR_MEMORY_MAP_FAILED;
    }
    EXPECT_FALSE(it->second.mapped) << "memory mapped twice";
    EXPECT_TRUE(current->memory.memoryTypes[it->second.type].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(size, VK_WHOLE_SIZE);
    it->second.mapped = true;
    *data = it->second.bytes.data();
    return VK_SUCCESS;
}

void VKAPI_CALL unmap_memory(VkDevice, VkDeviceMemory memory) {
    current->unmap_calls++;
    auto it = current->allocations.find(memory);
    ASSERT_NE(it, current->allocations.end());
    EXPECT_TRUE(it->second.mapped) << "unmapping memory that is not mapped";
    it->second.mapped = false;
}

void check_ranges(uint32_t count, const VkMappedMemoryRange* ranges) {
    const VkDeviceSize atom = current->properties.limits.nonCoherentAtomSize;
    for (uint32_t i = 0; i < count; i++) {
        const auto it = current->allocations.find(ranges[i].memory);
        ASSERT_NE(it, current->allocations.end());
        const VkDeviceSize size = it->second.bytes.size();
        EXPECT_TRUE(it->second.mapped) << "range of memory that is not mapped";
        EXPECT_EQ(ranges[i].offset % atom, 0u);
        EXPECT_TRUE(ranges[i].size % atom == 0 || ranges[i].offset + ranges[i].size == size);
        EXPECT_LE(ranges[i].offset + ranges[i].size, size);
    }
}

VkResult VKAPI_CALL flush(VkDevice, uint32_t count, const VkMappedMemoryRange* ranges) {
    check_ranges(count, ranges);
    current->flushes.insert(current->flushes.end(), ranges, ranges + count);
    return VK_SUCCESS;
}

VkResult VKAPI_CALL invalidate(VkDevice, uint32_t count, const VkMappedMemoryRange* ranges) {
    check_ranges(count, ranges);
    current->invalidates.insert(current->invalidates.end(), ranges, ranges + count);
    return VK_SUCCESS;
}

FakeResource make_resource(VkDeviceSize size, VkDeviceSize alignment, bool prefers_dedicated) {
    FakeResource resource;
    resource.requirements.size = (size + alignment - 1) / alignment * alignment;
    resource.requirements.alignment = alignment;
    resource.requirements.memoryTypeBits = (1u << current->memory.memoryTypeCount) - 1;
    resource.prefers_dedicated = prefers_dedicated;
    return resource;
}

VkResult VKAPI_CALL create_buffer(VkDevice, const VkBufferCreateInfo* info, const VkAllocationCallbacks*, VkBuffer* buffer) {
    current->create_calls++;
    *buffer = make_handle<VkBuffer>();
    current->resources.emplace(key(*buffer), make_resource(info->size, current->buffer_alignment, info->size >= current->buffer_prefers_dedicated_from));
    return VK_SUCCESS;
}

VkResult VKAPI_CALL create_image(VkDevice, const VkImageCreateInfo* info, const VkAllocationCallbacks*, VkImage* image) {
    current->create_calls++;
    *image = make_handle<VkImage>();
    const VkDeviceSize size = VkDeviceSize(info->extent.width) * info->extent.height * info->extent.depth * 4;
    current->resources.emplace(key(*image), make_resource(size, 4096, false));
    return VK_SUCCESS;
}

void destroy(uint64_t handle) {
    EXPECT_EQ(current->resources.erase(handle), 1u) << "destroying a resource that does not exist";
}

void VKAPI_CALL destroy_buffer(VkDevice, VkBuffer buffer, const VkAllocationCallbacks*) {
    destroy(key(buffer));
}

void VKAPI_CALL destroy_image(VkDevice, VkImage image, const VkAllocationCallbacks*) {
    destroy(key(image));
}

void fill_requirements(uint64_t handle, VkMemoryRequirements2* requirements) {
    const FakeResource& resource = current->resources.at(handle);
    requirements->memoryRequirements = resource.requirements;
    for (auto* next = static_cast<VkBaseOutStructure*>(requirements->pNext); next != nullptr; next = next->pNext) {
        if (next->sType == VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS) {
            auto* dedicated = reinterpret_cast<VkMemoryDedicatedRequirements*>(next);
            dedicated->prefersDedicatedAllocation = resource.prefers_dedicated;
            dedicated->requiresDedicatedAllocation = VK_FALSE;
        }
    }
}

void VKAPI_CALL buffer_requirements(VkDevice, const VkBufferMemoryRequirementsInfo2* info, VkMemoryRequirements2* out) {
    fill_requirements(key(info->buffer), out);
}

void VKAPI_CALL image_requirements(VkDevice, const VkImageMemoryRequirementsInfo2* info, VkMemoryRequirements2* out) {
    fill_requirements(key(info->image), out);
}

VkResult bind(uint64_t handle, VkDeviceMemory memory, VkDeviceSize offset) {
    FakeResource& resource = current->resources.at(handle);
    const auto it = current->allocations.find(memory);
    if (it == current->allocations.end()) {
        ADD_FAILURE() << "binding to memory that is not allocated";
        return VK_ERROR_UNKNOWN;
    }
    EXPECT_EQ(offset % resource.requirements.alignment, 0u);
    EXPECT_LE(offset + resource.requirements.size, it->second.bytes.size());
    if (current->bind_result == VK_SUCCESS) {
        resource.bound = memory;
        resource.offset = offset;
    }
    return current->bind_result;
}

VkResult VKAPI_CALL bind_buffer(VkDevice, VkBuffer buffer, VkDeviceMemory memory, VkDeviceSize offset) {
    return bind(key(buffer), memory, offset);
}

VkResult VKAPI_CALL bind_image(VkDevice, VkImage image, VkDeviceMemory memory, VkDeviceSize offset) {
    return bind(key(image), memory, offset);
}

} // namespace

FakeGpu::FakeGpu() {
    current = this;
    properties.limits.bufferImageGranularity = 1;
    properties.limits.nonCoherentAtomSize = 64;
    set_memory(*this, {{0xF, 0}}, {1ull << 30});
}

FakeGpu::~FakeGpu() {
    EXPECT_TRUE(allocations.empty()) << allocations.size() << " memory objects were never freed";
    EXPECT_TRUE(resources.empty()) << resources.size() << " resources were never destroyed";
    current = nullptr;
}

gpualloc::AllocatorDesc FakeGpu::desc(VkDeviceSize block_size) const {
    gpualloc::AllocatorDesc d;
    d.physical_device = reinterpret_cast<VkPhysicalDevice>(0x10);
    d.device = reinterpret_cast<VkDevice>(0x20);
    d.block_size = block_size;
    gpualloc::VulkanFunctions& f = d.functions;
    f.vkGetPhysicalDeviceProperties = get_properties;
    f.vkGetPhysicalDeviceMemoryProperties = get_memory_properties;
    f.vkAllocateMemory = allocate_memory;
    f.vkFreeMemory = free_memory;
    f.vkMapMemory = map_memory;
    f.vkUnmapMemory = unmap_memory;
    f.vkFlushMappedMemoryRanges = flush;
    f.vkInvalidateMappedMemoryRanges = invalidate;
    f.vkCreateBuffer = create_buffer;
    f.vkDestroyBuffer = destroy_buffer;
    f.vkGetBufferMemoryRequirements2 = buffer_requirements;
    f.vkBindBufferMemory = bind_buffer;
    f.vkCreateImage = create_image;
    f.vkDestroyImage = destroy_image;
    f.vkGetImageMemoryRequirements2 = image_requirements;
    f.vkBindImageMemory = bind_image;
    return d;
}

void set_memory(FakeGpu& gpu, const std::vector<std::pair<VkMemoryPropertyFlags, uint32_t>>& types,
                const std::vector<VkDeviceSize>& heaps) {
    gpu.memory = {};
    gpu.memory.memoryTypeCount = static_cast<uint32_t>(types.size());
    for (size_t i = 0; i < types.size(); i++) {
        gpu.memory.memoryTypes[i] = {types[i].first, types[i].second};
    }
    gpu.memory.memoryHeapCount = static_cast<uint32_t>(heaps.size());
    for (size_t i = 0; i < heaps.size(); i++) {
        gpu.memory.memoryHeaps[i].size = heaps[i];
    }
    for (const auto& [flags, heap] : types) {
        if (flags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) {
            gpu.memory.memoryHeaps[heap].flags |= VK_MEMORY_HEAP_DEVICE_LOCAL_BIT;
        }
    }
}

} // namespace gpualloc_test
