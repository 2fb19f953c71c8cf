#pragma once

// Vulkan textures, texture views and samplers. A texture owns its image and memory (from the
// device's allocator, or a pool's blocks) and a default view of all its mips and layers; a wrapped
// swap-chain image is never destroyed here. The descriptions are turned into Vulkan create-infos
// by the rules below, which refuse what the device did not report rather than hand it to the
// driver.

#include "rhi/render_interface.hpp"

#include <gpualloc/gpualloc.hpp>
#include <volk.h>

#include <atomic>

#include <vector>

namespace rhi {

class VulkanDevice;
class VulkanPool;

bool isBlockCompressed(RenderFormat format);

// Throws std::invalid_argument for a texture the device cannot make: a dimension or tiling outside
// the lists, a format without a Vulkan equivalent, a block-compressed format without that feature,
// or sample-location-compatible depth without programmable sample locations.
void checkTextureDesc(const RenderTextureDesc& desc, const RenderDeviceCapabilities& capabilities);

// Throws std::invalid_argument for a texture larger than the device's limits: a side past the
// limit of its dimension (a cube's faces by the cube limit) or more layers than the device has.
void checkTextureLimits(const RenderTextureDesc& desc, const RenderDeviceCapabilities& capabilities);

// The image create-info of a texture; sharing is concurrent across `families` when they are more
// than one (the info then points into `families`).
VkImageCreateInfo toVkImageInfo(const RenderTextureDesc& desc, const std::vector<uint32_t>& families);

// All mips and layers, aspect DEPTH for depth targets and COLOR otherwise.
VkImageSubresourceRange toVkSubresourceRange(const RenderTextureDesc& desc);

// 1D or 2D become arrays with more than one layer (a cube's default view is a 2D array).
VkImageViewType defaultViewType(const RenderTextureDesc& desc);

// The create-info of a view of `image`: mip and layer counts clamped to what the texture has past
// the first mip and layer, cube arrays from 7 layers on, unlisted swizzles as identity. Throws
// std::invalid_argument for a view dimension outside the list, a first mip or layer the texture
// does not have, or a format the device cannot give.
VkImageViewCreateInfo toVkViewInfo(const RenderTextureDesc& texture, const RenderTextureViewDesc& view, VkImage image,
                                   const RenderDeviceCapabilities& capabilities);

// The sampler create-info. Throws std::invalid_argument for an unlisted filter, mode or function
// where Vulkan reads it, for mirror-once addressing without the mirror-clamp feature and for
// anisotropy without the anisotropy feature; anisotropy is clamped to [1, the device's limit].
VkSamplerCreateInfo toVkSamplerInfo(const RenderSamplerDesc& desc, const RenderDeviceCapabilities& capabilities);

class VulkanTexture : public RenderTexture {
public:
    VkImage vk = VK_NULL_HANDLE;
    VkImageView imageView = VK_NULL_HANDLE; // the default view
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkImageSubresourceRange subresourceRange{};
    VulkanDevice* device = nullptr;
    VulkanPool* pool = nullptr;
    gpualloc::Allocation* allocation = nullptr;
    gpualloc::AllocationInfo allocationInfo;
    // Kept by barriers, which may run on several threads' lists: each field is exchanged whole
    // (ordering barriers between threads stays the callers' task).
    std::atomic<RenderTextureLayout> layout{RenderTextureLayout::UNKNOWN};
    std::atomic<uint32_t> barrierStages{0}; // stage word of the last barrier
    bool ownsImage = false;
    RenderTextureDesc desc;

    // Creates the image, its memory and its default view; throws on failure, leaving nothing behind.
    VulkanTexture(VulkanDevice* device, VulkanPool* pool, const RenderTextureDesc& desc);
    // Wraps an image owned elsewhere (a swap-chain image); the owner fills desc, the range and
    // the default view.
    VulkanTexture(VulkanDevice* device, VkImage image);
    ~VulkanTexture() override;
    VulkanTexture(const VulkanTexture&) = delete;
    VulkanTexture& operator=(const VulkanTexture&) = delete;

    void createImageView(VkFormat viewFormat);
    void fillSubresourceRange();

    std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc& desc) const override;
    void setName(const std::string& name) override;
};

class VulkanTextureView : public RenderTextureView {
public:
    VkImageView vk = VK_NULL_HANDLE;
    const VulkanTexture* texture = nullptr;
    RenderTextureViewDesc desc;

    // `aspect` 0 keeps the texture's own aspect (depth for depth targets, so shaders read depth).
    VulkanTextureView(const VulkanTexture* texture, const RenderTextureViewDesc& desc, VkImageAspectFlags aspect = 0);
    ~VulkanTextureView() override;
    VulkanTextureView(const VulkanTextureView&) = delete;
    VulkanTextureView& operator=(const VulkanTextureView&) = delete;
};

class VulkanSampler : public RenderSampler {
public:
    VkSampler vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;

    VulkanSampler(VulkanDevice* device, const RenderSamplerDesc& desc);
    ~VulkanSampler() override;
    VulkanSampler(const VulkanSampler&) = delete;
    VulkanSampler& operator=(const VulkanSampler&) = delete;
};

} // namespace rhi
