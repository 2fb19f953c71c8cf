#include "rhi/vulkan_raytracing.hpp"

#include "rhi/vulkan_buffer.hpp"
#include "rhi/vulkan_descriptor_set.hpp"
#include "rhi/vulkan_device.hpp"

#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace rhi {

namespace {

// Per-thread scratch, emptied at each use: pipelines are created on several threads at once.
thread_local RaytracingPipelineRecord pipelineRecord;

} // namespace

uint64_t VulkanRaytracingAnswers::deviceAddress(const RenderBuffer& buffer) const {
    return static_cast<const VulkanBuffer&>(buffer).getDeviceAddress();
}

VkAccelerationStructureBuildSizesInfoKHR VulkanRaytracingAnswers::buildSizes(
    const VkAccelerationStructureBuildGeometryInfoKHR& build, const uint32_t* maxPrimitiveCounts) const {
    VkAccelerationStructureBuildSizesInfoKHR sizes{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR};
    vkGetAccelerationStructureBuildSizesKHR(device.vk, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR, &build,
                                            maxPrimitiveCounts, &sizes);
    return sizes;
}

const VkPhysicalDeviceRayTracingPipelinePropertiesKHR& VulkanRaytracingAnswers::pipelineProperties() const {
    return device.rayTracingPipelineProperties;
}

VkResult VulkanRaytracingAnswers::shaderGroupHandles(const RenderPipeline& pipeline, uint32_t groupCount,
                                                     size_t dataSize, void* data) const {
    return vkGetRayTracingShaderGroupHandlesKHR(device.vk, static_cast<const VulkanRaytracingPipeline&>(pipeline).vk, 0,
                                                groupCount, dataSize, data);
}

VulkanAccelerationStructure::VulkanAccelerationStructure(VulkanDevice* device, const RenderAccelerationStructureDesc& desc)
    : device(device), type(desc.type) {
    requireRaytracing(device->capabilities, "createAccelerationStructure");
    if (desc.buffer.ref == nullptr) {
        throw std::invalid_argument("An acceleration structure needs a buffer to live in");
    }
    VkAccelerationStructureCreateInfoKHR info{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_CREATE_INFO_KHR};
    info.buffer = static_cast<const VulkanBuffer*>(desc.buffer.ref)->vk;
    info.offset = desc.buffer.offset;
    info.size = desc.size;
    info.type = toVk(desc.type);
    const VkResult result = vkCreateAccelerationStructureKHR(device->vk, &info, nullptr, &vk);
    if (result != VK_SUCCESS) {
        std::fprintf(stderr, "vkCreateAccelerationStructureKHR failed with error code 0x%X.\n",
                     static_cast<unsigned>(result));
        vk = VK_NULL_HANDLE;
    }
}

VulkanAccelerationStructure::~VulkanAccelerationStructure() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyAccelerationStructureKHR(device->vk, vk, nullptr);
    }
}

VulkanRaytracingPipeline::VulkanRaytracingPipeline(VulkanDevice* device, const RenderRaytracingPipelineDesc& desc)
    : VulkanPipeline(device, Type::Raytracing) {
    requireRaytracing(device->capabilities, "createRaytracingPipeline");
    if (desc.pipelineLayout == nullptr) {
        throw std::invalid_argument("A ray-tracing pipeline needs a pipeline layout");
    }
    const uint32_t maxDepth = device->rayTracingPipelineProperties.maxRayRecursionDepth;
    if (desc.maxRecursionDepth > maxDepth) {
        throw std::invalid_argument("Ray-tracing recursion depth " + std::to_string(desc.maxRecursionDepth) +
                                    " passes the device's maximum of " + std::to_string(maxDepth));
    }
    buildRaytracingPipelineRecord(desc, vulkanShaderModule, pipelineRecord);
    nameProgramMap = pipelineRecord.nameProgramMap;
    const auto& layout = static_cast<const VulkanPipelineLayout&>(*desc.pipelineLayout);
    descriptorSetCount = static_cast<uint32_t>(layout.descriptorSetLayouts.size());

    VkRayTracingPipelineCreateInfoKHR info{VK_STRUCTURE_TYPE_RAY_TRACING_PIPELINE_CREATE_INFO_KHR};
    info.stageCount = static_cast<uint32_t>(pipelineRecord.stages.size());
    info.pStages = pipelineRecord.stages.empty() ? nullptr : pipelineRecord.stages.data();
    info.groupCount = static_cast<uint32_t>(pipelineRecord.groups.size());
    info.pGroups = pipelineRecord.groups.empty() ? nullptr : pipelineRecord.groups.data();
    info.maxPipelineRayRecursionDepth = desc.maxRecursionDepth;
    info.layout = layout.vk;
    info.basePipelineIndex = -1;
    VkResult result;
    {
        std::lock_guard lock(device->pipelineCacheMutex);
        result = vkCreateRayTracingPipelinesKHR(device->vk, VK_NULL_HANDLE, device->pipelineCache, 1, &info, nullptr, &vk);
    }
    if (result != VK_SUCCESS) {
        std::fprintf(stderr, "vkCreateRayTracingPipelinesKHR failed with error code 0x%X.\n", static_cast<unsigned>(result));
        vk = VK_NULL_HANDLE;
        return;
    }
    groupCount = info.groupCount;
}

VulkanRaytracingPipeline::~VulkanRaytracingPipeline() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyPipeline(device->vk, vk, nullptr);
    }
}

void VulkanRaytracingPipeline::setName(const std::string&) {}

RenderPipelineProgram VulkanRaytracingPipeline::getProgram(const std::string& name) const {
    return programOf(nameProgramMap, name);
}

} // namespace rhi
