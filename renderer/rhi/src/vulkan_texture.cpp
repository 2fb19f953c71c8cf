#include "rhi/vulkan_texture.hpp"

#include "rhi/vulkan_buffer.hpp"
#include "rhi/vulkan_convert.hpp"
#include "rhi/vulkan_device.hpp"

namespace rhi {

VulkanTexture::VulkanTexture(VulkanDevice* device, VulkanPool* pool, const RenderTextureDesc& desc)
    : device(device), pool(pool), ownsImage(true), desc(desc) {
    checkTextureDesc(desc, device->capabilities);
    checkTextureLimits(desc, device->capabilities);
    const VkImageCreateInfo info = toVkImageInfo(desc, device->uniqueFamilyIndices);
    gpualloc::MemoryRequest request;
    request.use = gpualloc::MemoryUse::device;
    request.dedicated = desc.committed;
    request.pool = pool != nullptr ? pool->vk : nullptr;
    checkVulkanResult(device->allocator->create_image(info, request, &vk, &allocation), "vmaCreateImage");
    allocationInfo = gpualloc::Allocator::info(allocation);
    format = info.format;
    fillSubresourceRange();
    try {
        createImageView(format);
    } catch (...) {
        device->allocator->destroy_image(vk, allocation);
        throw;
    }
}

VulkanTexture::VulkanTexture(VulkanDevice* device, VkImage image) : vk(image), device(device), ownsImage(false) {}

VulkanTexture::~VulkanTexture() {
    if (imageView != VK_NULL_HANDLE) {
        vkDestroyImageView(device->vk, imageView, nullptr);
    }
    if (ownsImage && vk != VK_NULL_HANDLE) {
        device->allocator->destroy_image(vk, allocation);
    }
}

void VulkanTexture::fillSubresourceRange() {
    subresourceRange = toVkSubresourceRange(desc);
}

void VulkanTexture::createImageView(VkFormat viewFormat) {
    VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    info.image = vk;
    info.viewType = defaultViewType(desc);
    info.format = viewFormat;
    info.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                       VK_COMPONENT_SWIZZLE_IDENTITY};
    info.subresourceRange = subresourceRange;
    checkVulkanResult(vkCreateImageView(device->vk, &info, nullptr, &imageView), "vkCreateImageView");
}

std::unique_ptr<RenderTextureView> VulkanTexture::createTextureView(const RenderTextureViewDesc& viewDesc) const {
    return std::make_unique<VulkanTextureView>(this, viewDesc);
}

void VulkanTexture::setName(const std::string&) {}

VulkanTextureView::VulkanTextureView(const VulkanTexture* texture, const RenderTextureViewDesc& desc,
                                     VkImageAspectFlags aspect)
    : texture(texture), desc(desc) {
    VkImageViewCreateInfo info = toVkViewInfo(texture->desc, desc, texture->vk, texture->device->capabilities);
    if (aspect != 0) {
        info.subresourceRange.aspectMask = aspect;
    }
    checkVulkanResult(vkCreateImageView(texture->device->vk, &info, nullptr, &vk), "vkCreateImageView");
}

VulkanTextureView::~VulkanTextureView() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyImageView(texture->device->vk, vk, nullptr);
    }
}

VulkanSampler::VulkanSampler(VulkanDevice* device, const RenderSamplerDesc& desc) : device(device) {
    const VkSamplerCreateInfo info = toVkSamplerInfo(desc, device->capabilities);
    checkVulkanResult(vkCreateSampler(device->vk, &info, nullptr, &vk), "vkCreateSampler");
}

VulkanSampler::~VulkanSampler() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroySampler(device->vk, vk, nullptr);
    }
}

} // namespace rhi
