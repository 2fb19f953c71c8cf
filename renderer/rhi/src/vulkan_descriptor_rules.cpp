#include "rhi/vulkan_descriptor_set.hpp"

#include "rhi/render_descriptor_counts.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <string>

namespace rhi {

namespace {

constexpr VkDescriptorType descriptorTypeTable[] = {
    VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER,       VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER,
    VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE,        VK_DESCRIPTOR_TYPE_STORAGE_IMAGE,        VK_DESCRIPTOR_TYPE_SAMPLER,
    VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,       VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,       VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
    VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,       VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR,
};

constexpr RenderShaderStageFlags raytracingStages = RenderShaderStageFlag::RAYGEN | RenderShaderStageFlag::ANY_HIT |
                                                    RenderShaderStageFlag::CLOSEST_HIT | RenderShaderStageFlag::MISS |
                                                    RenderShaderStageFlag::CALLABLE;

std::string hexText(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%X", value);
    return text;
}

void checkLimit(uint64_t needed, uint32_t limit, const char* what, const char* limitName) {
    if (needed > limit) {
        throw std::invalid_argument("Vulkan pipeline layout needs " + std::to_string(needed) + " " + what +
                                    "; the device's limit " + limitName + " is " + std::to_string(limit));
    }
}

} // namespace

VkDescriptorType toVk(RenderDescriptorRangeType type) {
    const auto value = static_cast<uint32_t>(type);
    return value >= 1 && value <= std::size(descriptorTypeTable) ? descriptorTypeTable[value - 1]
                                                                  : VK_DESCRIPTOR_TYPE_MAX_ENUM;
}

VkShaderStageFlags toVkShaderStages(RenderShaderStageFlags flags) {
    VkShaderStageFlags stages = 0;
    struct Bit {
        RenderShaderStageFlags flag;
        VkShaderStageFlags stage;
    };
    static constexpr Bit bits[] = {
        {RenderShaderStageFlag::VERTEX, VK_SHADER_STAGE_VERTEX_BIT},
        {RenderShaderStageFlag::GEOMETRY, VK_SHADER_STAGE_GEOMETRY_BIT},
        {RenderShaderStageFlag::PIXEL, VK_SHADER_STAGE_FRAGMENT_BIT},
        {RenderShaderStageFlag::COMPUTE, VK_SHADER_STAGE_COMPUTE_BIT},
        {RenderShaderStageFlag::RAYGEN, VK_SHADER_STAGE_RAYGEN_BIT_KHR},
        {RenderShaderStageFlag::ANY_HIT, VK_SHADER_STAGE_ANY_HIT_BIT_KHR},
        {RenderShaderStageFlag::CLOSEST_HIT, VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR},
        {RenderShaderStageFlag::MISS, VK_SHADER_STAGE_MISS_BIT_KHR},
        {RenderShaderStageFlag::CALLABLE, VK_SHADER_STAGE_CALLABLE_BIT_KHR},
    };
    for (const Bit& bit : bits) {
        if (flags & bit.flag) {
            stages |= bit.stage;
        }
    }
    return stages;
}

void countDescriptorTypes(const RenderDescriptorSetDesc& desc, DescriptorTypeCounts& counts) {
    counts.clear();
    for (uint32_t i = 0; i < desc.descriptorRangesCount; i++) {
        const RenderDescriptorRange& range = desc.descriptorRanges[i];
        const bool boundless = desc.lastRangeIsBoundless && i + 1 == desc.descriptorRangesCount;
        counts[toVk(range.type)] += boundless ? (desc.boundlessRangeSize == 0 ? 1 : desc.boundlessRangeSize) : range.count;
    }
}

void checkDescriptorSetDesc(const RenderDescriptorSetDesc& desc, const RenderDeviceCapabilities& capabilities) {
    if (desc.lastRangeIsBoundless && desc.descriptorRangesCount > 0 && !capabilities.descriptorIndexing) {
        throw std::invalid_argument("Vulkan descriptor set with a boundless last range needs descriptor indexing, "
                                    "which the device does not support");
    }
    for (uint32_t i = 0; i < desc.descriptorRangesCount; i++) {
        if (desc.descriptorRanges[i].type == RenderDescriptorRangeType::ACCELERATION_STRUCTURE && !capabilities.raytracing) {
            throw std::invalid_argument("Vulkan descriptor range of type 11 (acceleration structure) needs ray tracing, "
                                        "which the device does not support");
        }
    }
}

void checkPipelineLayoutDesc(const RenderPipelineLayoutDesc& desc, const RenderDeviceCapabilities& capabilities) {
    checkLimit(desc.descriptorSetDescsCount, capabilities.maxBoundDescriptorSets, "descriptor sets",
               "maxBoundDescriptorSets");
    RenderDescriptorCounts counts;
    for (uint32_t set = 0; set < desc.descriptorSetDescsCount; set++) {
        const RenderDescriptorSetDesc& setDesc = desc.descriptorSetDescs[set];
        checkDescriptorSetDesc(setDesc, capabilities);
        counts += countDescriptors(setDesc);
    }
    checkLimit(counts.samplers, capabilities.maxPerStageDescriptorSamplers, "samplers per stage",
               "maxPerStageDescriptorSamplers");
    checkLimit(counts.sampledImages, capabilities.maxPerStageDescriptorSampledImages, "sampled images per stage",
               "maxPerStageDescriptorSampledImages");
    checkLimit(counts.storageImages, capabilities.maxPerStageDescriptorStorageImages, "storage images per stage",
               "maxPerStageDescriptorStorageImages");
    checkLimit(counts.uniformBuffers, capabilities.maxPerStageDescriptorUniformBuffers, "uniform buffers per stage",
               "maxPerStageDescriptorUniformBuffers");
    checkLimit(counts.storageBuffers, capabilities.maxPerStageDescriptorStorageBuffers, "storage buffers per stage",
               "maxPerStageDescriptorStorageBuffers");
    checkLimit(counts.resources, capabilities.maxPerStageResources, "resources per stage", "maxPerStageResources");
    checkLimit(counts.sampledImages, capabilities.maxDescriptorSetSampledImages, "sampled images in its sets",
               "maxDescriptorSetSampledImages");

    uint64_t pushConstantEnd = 0;
    for (uint32_t i = 0; i < desc.pushConstantRangesCount; i++) {
        const RenderPushConstantRange& range = desc.pushConstantRanges[i];
        pushConstantEnd = std::max<uint64_t>(pushConstantEnd, uint64_t(range.offset) + range.size);
        if ((range.stageFlags & raytracingStages) != 0 && !capabilities.raytracing) {
            throw std::invalid_argument("Vulkan push-constant stages " + hexText(range.stageFlags) +
                                        " need ray tracing, which the device does not support");
        }
        if ((range.stageFlags & RenderShaderStageFlag::GEOMETRY) != 0 && !capabilities.geometryShader) {
            throw std::invalid_argument("Vulkan push-constant stages " + hexText(range.stageFlags) +
                                        " need geometry shaders, which the device does not support");
        }
    }
    checkLimit(pushConstantEnd, capabilities.maxPushConstantsSize, "push-constant bytes", "maxPushConstantsSize");
}

} // namespace rhi
