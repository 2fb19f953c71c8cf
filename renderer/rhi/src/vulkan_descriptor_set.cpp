#include "rhi/vulkan_descriptor_set.hpp"

#include "rhi/vulkan_buffer.hpp"
#include "rhi/vulkan_convert.hpp"
#include "rhi/vulkan_device.hpp"
#include "rhi/vulkan_raytracing.hpp"
#include "rhi/vulkan_texture.hpp"

#include <stdexcept>

namespace rhi {

namespace {

// Per-thread scratch, emptied at each use and keeping its capacity, so layouts and sets may be
// created on several threads at once without a lock.
thread_local std::vector<VkSampler> samplerHandles;
thread_local std::vector<VkDescriptorBindingFlags> bindingFlags;
thread_local std::vector<VkDescriptorSetLayout> setLayoutHandles;
thread_local DescriptorTypeCounts typeCounts;
thread_local std::vector<VkDescriptorPoolSize> poolSizes;

// A boundless last range is update-after-bind, partially bound and of variable count.
constexpr VkDescriptorBindingFlags boundlessBindingFlags = VK_DESCRIPTOR_BINDING_UPDATE_AFTER_BIND_BIT |
                                                           VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT |
                                                           VK_DESCRIPTOR_BINDING_VARIABLE_DESCRIPTOR_COUNT_BIT;

uint32_t boundlessAllocation(const RenderDescriptorSetDesc& desc) {
    return desc.boundlessRangeSize == 0 ? 1 : desc.boundlessRangeSize;
}

} // namespace

VulkanDescriptorSetLayout::VulkanDescriptorSetLayout(VulkanDevice* device, const RenderDescriptorSetDesc& desc)
    : device(device) {
    checkDescriptorSetDesc(desc, device->capabilities);

    // Every handle is gathered before any pointer into the vector is taken.
    samplerHandles.clear();
    for (uint32_t i = 0; i < desc.descriptorRangesCount; i++) {
        const RenderDescriptorRange& range = desc.descriptorRanges[i];
        if (range.immutableSampler != nullptr && range.count > 0) {
            for (uint32_t s = 0; s < range.count; s++) {
                samplerHandles.push_back(static_cast<const VulkanSampler*>(range.immutableSampler[s])->vk);
            }
        }
    }

    size_t samplerOffset = 0;
    setBindings.reserve(desc.descriptorRangesCount);
    for (uint32_t k = 0; k < desc.descriptorRangesCount; k++) {
        const RenderDescriptorRange& range = desc.descriptorRanges[k];
        VkDescriptorSetLayoutBinding binding{};
        binding.binding = range.binding;
        binding.descriptorType = toVk(range.type);
        binding.descriptorCount = range.count;
        binding.stageFlags = VK_SHADER_STAGE_ALL;
        if (range.immutableSampler != nullptr && range.count > 0) {
            binding.pImmutableSamplers = samplerHandles.data() + samplerOffset;
            samplerOffset += range.count;
        }
        setBindings.push_back(binding);
        const auto base = static_cast<uint32_t>(descriptorIndexBases.size());
        descriptorIndexBases.insert(descriptorIndexBases.end(), range.count, base);
        descriptorBindingIndices.insert(descriptorBindingIndices.end(), range.count, k);
    }

    VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    info.bindingCount = static_cast<uint32_t>(setBindings.size());
    info.pBindings = setBindings.empty() ? nullptr : setBindings.data();
    VkDescriptorSetLayoutBindingFlagsCreateInfo flagsInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO};
    if (desc.lastRangeIsBoundless && !setBindings.empty()) {
        bindingFlags.assign(setBindings.size(), 0);
        bindingFlags.back() = boundlessBindingFlags;
        flagsInfo.bindingCount = static_cast<uint32_t>(bindingFlags.size());
        flagsInfo.pBindingFlags = bindingFlags.data();
        info.pNext = &flagsInfo;
        info.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_UPDATE_AFTER_BIND_POOL_BIT;
    }
    checkVulkanResult(vkCreateDescriptorSetLayout(device->vk, &info, nullptr, &vk), "vkCreateDescriptorSetLayout");
    // The handles were copied into the layout; the stored bindings must not point at scratch.
    for (VkDescriptorSetLayoutBinding& binding : setBindings) {
        binding.pImmutableSamplers = nullptr;
    }
}

VulkanDescriptorSetLayout::~VulkanDescriptorSetLayout() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyDescriptorSetLayout(device->vk, vk, nullptr);
    }
}

VulkanPipelineLayout::VulkanPipelineLayout(VulkanDevice* device, const RenderPipelineLayoutDesc& desc) : device(device) {
    checkPipelineLayoutDesc(desc, device->capabilities);
    for (uint32_t i = 0; i < desc.pushConstantRangesCount; i++) {
        const RenderPushConstantRange& range = desc.pushConstantRanges[i];
        pushConstantRanges.push_back({toVkShaderStages(range.stageFlags), range.offset, range.size});
    }
    for (uint32_t i = 0; i < desc.descriptorSetDescsCount; i++) {
        descriptorSetLayouts.push_back(std::make_unique<VulkanDescriptorSetLayout>(device, desc.descriptorSetDescs[i]));
    }
    // Filled only after every set layout is made: creating one reuses other scratch of this thread.
    setLayoutHandles.clear();
    for (const auto& layout : descriptorSetLayouts) {
        setLayoutHandles.push_back(layout->vk);
    }

    VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    info.setLayoutCount = static_cast<uint32_t>(setLayoutHandles.size());
    info.pSetLayouts = setLayoutHandles.empty() ? nullptr : setLayoutHandles.data();
    info.pushConstantRangeCount = static_cast<uint32_t>(pushConstantRanges.size());
    info.pPushConstantRanges = pushConstantRanges.empty() ? nullptr : pushConstantRanges.data();
    checkVulkanResult(vkCreatePipelineLayout(device->vk, &info, nullptr, &vk), "vkCreatePipelineLayout");
}

VulkanPipelineLayout::~VulkanPipelineLayout() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyPipelineLayout(device->vk, vk, nullptr);
    }
    descriptorSetLayouts.clear();
}

VkDescriptorPool VulkanDescriptorSet::createDescriptorPool(VulkanDevice* device, const DescriptorTypeCounts& counts,
                                                           bool updateAfterBind) {
    poolSizes.clear();
    for (const auto& [type, count] : counts) {
        poolSizes.push_back({type, count});
    }
    VkDescriptorPoolCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    info.flags = updateAfterBind ? VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT : 0;
    info.maxSets = 1;
    info.poolSizeCount = static_cast<uint32_t>(poolSizes.size());
    info.pPoolSizes = poolSizes.empty() ? nullptr : poolSizes.data();
    VkDescriptorPool pool = VK_NULL_HANDLE;
    checkVulkanResult(vkCreateDescriptorPool(device->vk, &info, nullptr, &pool), "vkCreateDescriptorPool");
    return pool;
}

VulkanDescriptorSet::VulkanDescriptorSet(VulkanDevice* device, const RenderDescriptorSetDesc& desc) : device(device) {
    checkDescriptorSetDesc(desc, device->capabilities);
    countDescriptorTypes(desc, typeCounts);
    setLayout = std::make_unique<VulkanDescriptorSetLayout>(device, desc);
    descriptorPool = createDescriptorPool(device, typeCounts, desc.lastRangeIsBoundless);

    VkDescriptorSetAllocateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    info.descriptorPool = descriptorPool;
    info.descriptorSetCount = 1;
    info.pSetLayouts = &setLayout->vk;
    VkDescriptorSetVariableDescriptorCountAllocateInfo variableCount{
        VK_STRUCTURE_TYPE_DESCRIPTOR_SET_VARIABLE_DESCRIPTOR_COUNT_ALLOCATE_INFO};
    const uint32_t allocated = boundlessAllocation(desc);
    if (desc.lastRangeIsBoundless) {
        variableCount.descriptorSetCount = 1;
        variableCount.pDescriptorCounts = &allocated;
        info.pNext = &variableCount;
    }
    const VkResult result = vkAllocateDescriptorSets(device->vk, &info, &vk);
    if (result != VK_SUCCESS) {
        vkDestroyDescriptorPool(device->vk, descriptorPool, nullptr);
        descriptorPool = VK_NULL_HANDLE;
        vk = VK_NULL_HANDLE;
        checkVulkanResult(result, "vkAllocateDescriptorSets");
    }
}

VulkanDescriptorSet::~VulkanDescriptorSet() {
    if (descriptorPool != VK_NULL_HANDLE) {
        vkDestroyDescriptorPool(device->vk, descriptorPool, nullptr); // frees the set with it
    }
    setLayout.reset();
}

void VulkanDescriptorSet::write(uint32_t descriptorIndex, VkWriteDescriptorSet& write) const {
    const uint32_t bindingIndex = setLayout->descriptorBindingIndices[descriptorIndex];
    const VkDescriptorSetLayoutBinding& binding = setLayout->setBindings[bindingIndex];
    write.dstSet = vk;
    write.dstBinding = binding.binding;
    write.dstArrayElement = descriptorIndex - setLayout->descriptorIndexBases[descriptorIndex];
    write.descriptorCount = 1;
    write.descriptorType = binding.descriptorType;
    vkUpdateDescriptorSets(device->vk, 1, &write, 0, nullptr);
}

void VulkanDescriptorSet::setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize,
                                    const RenderBufferStructuredView* bufferStructuredView,
                                    const RenderBufferFormattedView* bufferFormattedView) {
    if (buffer == nullptr) {
        return;
    }
    const auto& vulkanBuffer = static_cast<const VulkanBuffer&>(*buffer);
    VkDescriptorBufferInfo info{vulkanBuffer.vk, 0, bufferSize};
    VkWriteDescriptorSet update{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    VkBufferView texelView = VK_NULL_HANDLE;
    if (bufferFormattedView != nullptr) {
        texelView = static_cast<const VulkanBufferFormattedView*>(bufferFormattedView)->vk;
        update.pTexelBufferView = &texelView;
    } else if (bufferStructuredView != nullptr) {
        info.offset = uint64_t(bufferStructuredView->structureByteStride) * bufferStructuredView->firstElement;
    }
    if (bufferSize == 0) {
        // The whole buffer from the start of the view: a range past the buffer's end is invalid.
        info.range = info.offset < vulkanBuffer.desc.size ? vulkanBuffer.desc.size - info.offset : VK_WHOLE_SIZE;
    }
    update.pBufferInfo = &info;
    write(descriptorIndex, update);
}

void VulkanDescriptorSet::setTexture(uint32_t descriptorIndex, const RenderTexture* texture,
                                     RenderTextureLayout textureLayout, const RenderTextureView* textureView) {
    if (texture == nullptr) {
        return;
    }
    VkDescriptorImageInfo info{};
    info.imageView = textureView != nullptr ? static_cast<const VulkanTextureView*>(textureView)->vk
                                            : static_cast<const VulkanTexture*>(texture)->imageView;
    info.imageLayout = toVk(textureLayout);
    VkWriteDescriptorSet update{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    update.pImageInfo = &info;
    write(descriptorIndex, update);
}

void VulkanDescriptorSet::setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) {
    if (sampler == nullptr) {
        return;
    }
    VkDescriptorImageInfo info{};
    info.sampler = static_cast<const VulkanSampler*>(sampler)->vk;
    VkWriteDescriptorSet update{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    update.pImageInfo = &info;
    write(descriptorIndex, update);
}

void VulkanDescriptorSet::setAccelerationStructure(uint32_t descriptorIndex,
                                                   const RenderAccelerationStructure* accelerationStructure) {
    if (accelerationStructure == nullptr) {
        return;
    }
    requireRaytracing(device->capabilities, "setAccelerationStructure");
    const VkAccelerationStructureKHR handle = static_cast<const VulkanAccelerationStructure*>(accelerationStructure)->vk;
    VkWriteDescriptorSetAccelerationStructureKHR structures{
        VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET_ACCELERATION_STRUCTURE_KHR};
    structures.accelerationStructureCount = 1;
    structures.pAccelerationStructures = &handle;
    VkWriteDescriptorSet update{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    update.pNext = &structures;
    write(descriptorIndex, update);
}

} // namespace rhi
