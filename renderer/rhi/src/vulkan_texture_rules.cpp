#include "rhi/vulkan_texture.hpp"

#include "rhi/vulkan_convert.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace rhi {

namespace {

template <typename Enum>
[[noreturn]] void refuseUnlisted(const char* what, Enum value) {
    throw std::invalid_argument(std::string("Vulkan ") + what + " " + std::to_string(static_cast<uint32_t>(value)) +
                                " is not one of the listed values");
}

void checkFormat(const char* what, RenderFormat format, const RenderDeviceCapabilities& capabilities) {
    if (toVk(format) == VK_FORMAT_UNDEFINED) {
        throw std::invalid_argument(std::string("Vulkan ") + what + " format " +
                                    std::to_string(static_cast<uint32_t>(format)) + " has no Vulkan equivalent");
    }
    if (isBlockCompressed(format) && !capabilities.textureCompressionBC) {
        throw std::invalid_argument(std::string("Vulkan ") + what + " format " +
                                    std::to_string(static_cast<uint32_t>(format)) +
                                    " is block-compressed, which the device does not support");
    }
}

VkImageAspectFlags aspectOf(const RenderTextureDesc& desc) {
    return (desc.flags & RenderTextureFlag::DEPTH_TARGET) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
}

bool sampleLocationsDepth(const RenderTextureDesc& desc) {
    return desc.multisampling.sampleLocationsEnabled && (desc.flags & RenderTextureFlag::DEPTH_TARGET);
}

VkFilter checkedFilter(const char* what, RenderFilter filter) {
    if (filter != RenderFilter::NEAREST && filter != RenderFilter::LINEAR) {
        refuseUnlisted(what, filter);
    }
    return toVk(filter);
}

VkSamplerAddressMode checkedAddressMode(RenderTextureAddressMode mode, const RenderDeviceCapabilities& capabilities) {
    const VkSamplerAddressMode converted = toVk(mode);
    if (converted == VK_SAMPLER_ADDRESS_MODE_MAX_ENUM) {
        refuseUnlisted("sampler address mode", mode);
    }
    if (mode == RenderTextureAddressMode::MIRROR_ONCE && !capabilities.samplerMirrorClampToEdge) {
        throw std::invalid_argument("Vulkan sampler address mode MIRROR_ONCE needs mirror-clamp-to-edge, which the device "
                                    "does not support");
    }
    return converted;
}

} // namespace

bool isBlockCompressed(RenderFormat format) {
    const auto value = static_cast<uint32_t>(format);
    return value >= static_cast<uint32_t>(RenderFormat::BC1_TYPELESS) &&
           value <= static_cast<uint32_t>(RenderFormat::BC7_UNORM_SRGB);
}

void checkTextureDesc(const RenderTextureDesc& desc, const RenderDeviceCapabilities& capabilities) {
    if (toVk(desc.dimension) == VK_IMAGE_TYPE_MAX_ENUM) {
        refuseUnlisted("texture dimension", desc.dimension);
    }
    if (desc.tiling != RenderTextureTiling::OPTIMAL && desc.tiling != RenderTextureTiling::LINEAR) {
        refuseUnlisted("texture tiling", desc.tiling);
    }
    checkFormat("texture", desc.format, capabilities);
    if (sampleLocationsDepth(desc) && !capabilities.sampleLocations) {
        throw std::invalid_argument("Vulkan depth texture with sample locations needs programmable sample locations, "
                                    "which the device does not support");
    }
}

void checkTextureLimits(const RenderTextureDesc& desc, const RenderDeviceCapabilities& capabilities) {
    const bool cube = (desc.flags & RenderTextureFlag::CUBE) != 0;
    const char* limitName = "maxImageDimension2D";
    uint64_t limit = capabilities.maxTextureSize;
    const char* kind = "2D";
    uint64_t largest = std::max(desc.width, desc.height);
    switch (desc.dimension) {
    case RenderTextureDimension::TEXTURE_1D:
        kind = "1D", limitName = "maxImageDimension1D", limit = capabilities.maxTextureSize1D, largest = desc.width;
        break;
    case RenderTextureDimension::TEXTURE_3D:
        kind = "3D", limitName = "maxImageDimension3D", limit = capabilities.maxTextureSize3D;
        largest = std::max<uint64_t>(largest, desc.depth);
        break;
    default:
        if (cube) {
            kind = "cube", limitName = "maxImageDimensionCube", limit = capabilities.maxTextureSizeCube;
        }
        break;
    }
    if (largest > limit) {
        throw std::invalid_argument(std::string("Vulkan ") + kind + " texture of " + std::to_string(desc.width) +
                                    " x " + std::to_string(desc.height) + " x " + std::to_string(desc.depth) +
                                    " texels exceeds the device's limit " + limitName + " of " +
                                    std::to_string(limit));
    }
    if (desc.arraySize > capabilities.maxTextureArraySize) {
        throw std::invalid_argument("Vulkan texture of " + std::to_string(desc.arraySize) +
                                    " layers exceeds the device's limit maxImageArrayLayers of " +
                                    std::to_string(capabilities.maxTextureArraySize));
    }
}

VkImageCreateInfo toVkImageInfo(const RenderTextureDesc& desc, const std::vector<uint32_t>& families) {
    VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    info.imageType = toVk(desc.dimension);
    info.format = toVk(desc.format);
    info.extent = {desc.width, desc.height, desc.depth};
    info.mipLevels = desc.mipLevels;
    info.arrayLayers = desc.arraySize;
    info.samples = static_cast<VkSampleCountFlagBits>(desc.multisampling.sampleCount);
    info.tiling = desc.tiling == RenderTextureTiling::LINEAR ? VK_IMAGE_TILING_LINEAR : VK_IMAGE_TILING_OPTIMAL;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (families.size() > 1) {
        info.sharingMode = VK_SHARING_MODE_CONCURRENT;
        info.queueFamilyIndexCount = static_cast<uint32_t>(families.size());
        info.pQueueFamilyIndices = families.data();
    } else {
        info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    }
    info.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    if (desc.flags & RenderTextureFlag::RENDER_TARGET) {
        info.usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    }
    if (desc.flags & RenderTextureFlag::DEPTH_TARGET) {
        info.usage |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    }
    if (desc.flags & RenderTextureFlag::STORAGE) {
        info.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
    }
    if (desc.flags & RenderTextureFlag::CUBE) {
        info.flags |= VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
    }
    if (sampleLocationsDepth(desc)) {
        info.flags |= VK_IMAGE_CREATE_SAMPLE_LOCATIONS_COMPATIBLE_DEPTH_BIT_EXT;
    }
    return info;
}

VkImageSubresourceRange toVkSubresourceRange(const RenderTextureDesc& desc) {
    return {aspectOf(desc), 0, desc.mipLevels, 0, desc.arraySize};
}

VkImageViewType defaultViewType(const RenderTextureDesc& desc) {
    switch (desc.dimension) {
    case RenderTextureDimension::TEXTURE_1D:
        return desc.arraySize > 1 ? VK_IMAGE_VIEW_TYPE_1D_ARRAY : VK_IMAGE_VIEW_TYPE_1D;
    case RenderTextureDimension::TEXTURE_2D:
        return desc.arraySize > 1 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
    case RenderTextureDimension::TEXTURE_3D:
        return VK_IMAGE_VIEW_TYPE_3D;
    default:
        refuseUnlisted("texture dimension", desc.dimension);
    }
}

VkImageViewCreateInfo toVkViewInfo(const RenderTextureDesc& texture, const RenderTextureViewDesc& view, VkImage image,
                                   const RenderDeviceCapabilities& capabilities) {
    if (view.mipSlice >= texture.mipLevels || view.arrayIndex >= texture.arraySize) {
        throw std::invalid_argument("Vulkan texture view starts at mip " + std::to_string(view.mipSlice) + " and layer " +
                                    std::to_string(view.arrayIndex) + " of a texture of " +
                                    std::to_string(texture.mipLevels) + " mips and " +
                                    std::to_string(texture.arraySize) + " layers");
    }
    checkFormat("texture view", view.format, capabilities);
    const uint32_t mips = std::min(view.mipLevels, texture.mipLevels - view.mipSlice);
    const uint32_t layers = std::min(view.arraySize, texture.arraySize - view.arrayIndex);

    VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    info.image = image;
    switch (view.dimension) {
    case RenderTextureViewDimension::TEXTURE_1D:
        info.viewType = layers >= 2 ? VK_IMAGE_VIEW_TYPE_1D_ARRAY : VK_IMAGE_VIEW_TYPE_1D;
        break;
    case RenderTextureViewDimension::TEXTURE_2D:
        info.viewType = layers >= 2 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
        break;
    case RenderTextureViewDimension::TEXTURE_3D:
        info.viewType = VK_IMAGE_VIEW_TYPE_3D;
        break;
    case RenderTextureViewDimension::TEXTURE_CUBE:
        info.viewType = layers >= 7 ? VK_IMAGE_VIEW_TYPE_CUBE_ARRAY : VK_IMAGE_VIEW_TYPE_CUBE;
        break;
    default:
        refuseUnlisted("texture view dimension", view.dimension);
    }
    info.format = toVk(view.format);
    info.components = toVk(view.componentMapping);
    info.subresourceRange = {aspectOf(texture), view.mipSlice, mips, view.arrayIndex, layers};
    return info;
}

VkSamplerCreateInfo toVkSamplerInfo(const RenderSamplerDesc& desc, const RenderDeviceCapabilities& capabilities) {
    VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    info.minFilter = checkedFilter("sampler min filter", desc.minFilter);
    info.magFilter = checkedFilter("sampler mag filter", desc.magFilter);
    info.mipmapMode = toVk(desc.mipmapMode);
    if (info.mipmapMode == VK_SAMPLER_MIPMAP_MODE_MAX_ENUM) {
        refuseUnlisted("sampler mipmap mode", desc.mipmapMode);
    }
    info.addressModeU = checkedAddressMode(desc.addressU, capabilities);
    info.addressModeV = checkedAddressMode(desc.addressV, capabilities);
    info.addressModeW = checkedAddressMode(desc.addressW, capabilities);
    info.mipLodBias = desc.mipLODBias;
    info.anisotropyEnable = desc.anisotropyEnabled ? VK_TRUE : VK_FALSE;
    info.maxAnisotropy = static_cast<float>(desc.maxAnisotropy);
    if (desc.anisotropyEnabled) {
        if (!capabilities.samplerAnisotropy) {
            throw std::invalid_argument("Vulkan sampler anisotropy needs the anisotropy feature, which the device does not "
                                        "support");
        }
        info.maxAnisotropy = std::clamp(info.maxAnisotropy, 1.0f, std::max(capabilities.maxSamplerAnisotropy, 1.0f));
    }
    info.compareEnable = desc.comparisonEnabled ? VK_TRUE : VK_FALSE;
    // Vulkan reads the compare op and border colour only where they apply; elsewhere a listed
    // value stands in for an unset one.
    if (desc.comparisonEnabled) {
        info.compareOp = toVk(desc.comparisonFunc);
        if (info.compareOp == VK_COMPARE_OP_MAX_ENUM) {
            refuseUnlisted("sampler comparison function", desc.comparisonFunc);
        }
    } else {
        info.compareOp = VK_COMPARE_OP_NEVER;
    }
    const bool border = info.addressModeU == VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER ||
                        info.addressModeV == VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER ||
                        info.addressModeW == VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    info.borderColor = toVk(desc.borderColor);
    if (info.borderColor == VK_BORDER_COLOR_MAX_ENUM) {
        if (border) {
            refuseUnlisted("sampler border colour", desc.borderColor);
        }
        info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    }
    info.minLod = desc.minLOD;
    info.maxLod = desc.maxLOD;
    info.unnormalizedCoordinates = VK_FALSE;
    return info;
}

} // namespace rhi
