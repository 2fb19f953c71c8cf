#pragma once

// Vulkan acceleration structures and ray-tracing pipelines, and the device's answers that the
// ray-tracing records are made from. Everything here needs the device's raytracing capability and
// refuses with std::runtime_error without it, before any ray-tracing entry point is touched: on
// such a device those entry points are null or belong to an extension it never enabled. A driver
// failure is printed, not thrown: the object comes back without its driver handle.

#include "rhi/render_interface.hpp"
#include "rhi/vulkan_pipeline.hpp"
#include "rhi/vulkan_raytracing_records.hpp"

#include <volk.h>

#include <string>
#include <unordered_map>

namespace rhi {

class VulkanDevice;

// Answers through the device's entry points and its pipeline properties.
class VulkanRaytracingAnswers : public RaytracingAnswers {
public:
    explicit VulkanRaytracingAnswers(const VulkanDevice& device) : device(device) {}

    uint64_t deviceAddress(const RenderBuffer& buffer) const override;
    VkAccelerationStructureBuildSizesInfoKHR buildSizes(const VkAccelerationStructureBuildGeometryInfoKHR& build,
                                                        const uint32_t* maxPrimitiveCounts) const override;
    const VkPhysicalDeviceRayTracingPipelinePropertiesKHR& pipelineProperties() const override;
    VkResult shaderGroupHandles(const RenderPipeline& pipeline, uint32_t groupCount, size_t dataSize,
                                void* data) const override;

private:
    const VulkanDevice& device;
};

// Lives in a buffer it does not own; the buffer outlives it.
class VulkanAccelerationStructure : public RenderAccelerationStructure {
public:
    VkAccelerationStructureKHR vk = VK_NULL_HANDLE; // null when the driver refused it
    VulkanDevice* device = nullptr;
    RenderAccelerationStructureType type = RenderAccelerationStructureType::UNKNOWN;

    // Refuses a desc without a buffer with std::invalid_argument.
    VulkanAccelerationStructure(VulkanDevice* device, const RenderAccelerationStructureDesc& desc);
    ~VulkanAccelerationStructure() override;
    VulkanAccelerationStructure(const VulkanAccelerationStructure&) = delete;
    VulkanAccelerationStructure& operator=(const VulkanAccelerationStructure&) = delete;
};

class VulkanRaytracingPipeline : public VulkanPipeline {
public:
    VkPipeline vk = VK_NULL_HANDLE; // null when the driver refused it
    // The shader group of every ray-generation and miss export and of every hit group.
    std::unordered_map<std::string, RenderPipelineProgram> nameProgramMap;
    uint32_t groupCount = 0; // 0 when the driver refused the pipeline
    uint32_t descriptorSetCount = 0; // sets in its layout

    // Refuses with std::invalid_argument a desc buildRaytracingPipelineRecord refuses, one without
    // a layout, and a recursion depth past the device's maximum.
    VulkanRaytracingPipeline(VulkanDevice* device, const RenderRaytracingPipelineDesc& desc);
    ~VulkanRaytracingPipeline() override;
    VulkanRaytracingPipeline(const VulkanRaytracingPipeline&) = delete;
    VulkanRaytracingPipeline& operator=(const VulkanRaytracingPipeline&) = delete;

    void setName(const std::string& name) override;
    // Refuses a name the pipeline has no program for with std::invalid_argument.
    RenderPipelineProgram getProgram(const std::string& name) const override;
};

} // namespace rhi
