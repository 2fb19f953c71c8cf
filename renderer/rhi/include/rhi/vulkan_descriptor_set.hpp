#pragma once

// Vulkan descriptor-set layouts, pipeline layouts and descriptor sets. Every binding is visible to
// every shader stage, so a layout is refused before Vulkan sees it when its sets together pass one
// of the device's per-stage limits; a boundless range or an acceleration structure is refused on a
// device without the capability it needs. Each descriptor set has a pool of its own, sized for it.

#include "rhi/render_interface.hpp"

#include <volk.h>

#include <memory>
#include <unordered_map>
#include <vector>

namespace rhi {

class VulkanDevice;

using DescriptorTypeCounts = std::unordered_map<VkDescriptorType, uint32_t>;

// Unlisted values give VK_DESCRIPTOR_TYPE_MAX_ENUM.
VkDescriptorType toVk(RenderDescriptorRangeType type);
// Bit 8 and bits above 9 add no stage.
VkShaderStageFlags toVkShaderStages(RenderShaderStageFlags flags);

// The descriptors a set's pool must hold, per Vulkan type; a boundless last range counts its
// allocated size (1 when that is 0) instead of its declared count. `counts` is emptied first.
void countDescriptorTypes(const RenderDescriptorSetDesc& desc, DescriptorTypeCounts& counts);

// Throw std::invalid_argument, naming the missing capability or the limit passed, for what the
// device cannot serve.
void checkDescriptorSetDesc(const RenderDescriptorSetDesc& desc, const RenderDeviceCapabilities& capabilities);
void checkPipelineLayoutDesc(const RenderPipelineLayoutDesc& desc, const RenderDeviceCapabilities& capabilities);

class VulkanDescriptorSetLayout {
public:
    VkDescriptorSetLayout vk = VK_NULL_HANDLE;
    std::vector<VkDescriptorSetLayoutBinding> setBindings; // one per range, in range order
    // Per flat descriptor index: the index of its range's first descriptor, and its range's
    // position in setBindings.
    std::vector<uint32_t> descriptorIndexBases;
    std::vector<uint32_t> descriptorBindingIndices;
    VulkanDevice* device = nullptr;

    // Throws on failure; nothing is left behind.
    VulkanDescriptorSetLayout(VulkanDevice* device, const RenderDescriptorSetDesc& desc);
    ~VulkanDescriptorSetLayout();
    VulkanDescriptorSetLayout(const VulkanDescriptorSetLayout&) = delete;
    VulkanDescriptorSetLayout& operator=(const VulkanDescriptorSetLayout&) = delete;
};

class VulkanPipelineLayout : public RenderPipelineLayout {
public:
    VkPipelineLayout vk = VK_NULL_HANDLE;
    std::vector<VkPushConstantRange> pushConstantRanges; // for command lists
    std::vector<std::unique_ptr<VulkanDescriptorSetLayout>> descriptorSetLayouts; // one per set
    VulkanDevice* device = nullptr;

    VulkanPipelineLayout(VulkanDevice* device, const RenderPipelineLayoutDesc& desc);
    ~VulkanPipelineLayout() override;
    VulkanPipelineLayout(const VulkanPipelineLayout&) = delete;
    VulkanPipelineLayout& operator=(const VulkanPipelineLayout&) = delete;
};

class VulkanDescriptorSet : public RenderDescriptorSet {
public:
    VkDescriptorSet vk = VK_NULL_HANDLE;
    std::unique_ptr<VulkanDescriptorSetLayout> setLayout;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE; // holds only this set
    VulkanDevice* device = nullptr;

    VulkanDescriptorSet(VulkanDevice* device, const RenderDescriptorSetDesc& desc);
    ~VulkanDescriptorSet() override;
    VulkanDescriptorSet(const VulkanDescriptorSet&) = delete;
    VulkanDescriptorSet& operator=(const VulkanDescriptorSet&) = delete;

    void setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize,
                   const RenderBufferStructuredView* bufferStructuredView,
                   const RenderBufferFormattedView* bufferFormattedView) override;
    void setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout textureLayout,
                    const RenderTextureView* textureView) override;
    void setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) override;
    // A non-null structure needs the raytracing capability (std::runtime_error without it).
    void setAccelerationStructure(uint32_t descriptorIndex, const RenderAccelerationStructure* accelerationStructure) override;

    // A pool for one set with these counts; the caller owns it. Throws on failure.
    static VkDescriptorPool createDescriptorPool(VulkanDevice* device, const DescriptorTypeCounts& typeCounts,
                                                 bool updateAfterBind);

private:
    // Fills binding, element and type for the descriptor and writes it.
    void write(uint32_t descriptorIndex, VkWriteDescriptorSet& write) const;
};

} // namespace rhi
