// The recording device's ray-tracing operations: the Vulkan driver's record functions, fed with
// answers a driver with ray tracing would give.
#include "recording/recording_device.hpp"

#include "recording/recording_pipeline.hpp"
#include "recording/recording_resources.hpp"

#include <cstring>
#include <stdexcept>

namespace rhi {

namespace {

class RecordingRaytracingAnswers : public RaytracingAnswers {
public:
    explicit RecordingRaytracingAnswers(RecordingDevice& device) : device(device) {}

    uint64_t deviceAddress(const RenderBuffer& buffer) const override {
        return device.own<const RecordingBuffer>(&buffer, "buffer")->getDeviceAddress();
    }

    VkAccelerationStructureBuildSizesInfoKHR buildSizes(const VkAccelerationStructureBuildGeometryInfoKHR& build,
                                                        const uint32_t* maxPrimitiveCounts) const override {
        uint64_t primitives = 0;
        for (uint32_t i = 0; i < build.geometryCount; i++) {
            primitives += maxPrimitiveCounts[i];
        }
        const RecordingRaytracingReport& rules = device.report.raytracing;
        VkAccelerationStructureBuildSizesInfoKHR sizes{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR};
        sizes.accelerationStructureSize = rules.structureBase + rules.structurePerPrimitive * primitives;
        sizes.buildScratchSize = rules.scratchBase + rules.scratchPerPrimitive * primitives;
        return sizes;
    }

    const VkPhysicalDeviceRayTracingPipelinePropertiesKHR& pipelineProperties() const override {
        return device.raytracingPipelineProperties;
    }

    VkResult shaderGroupHandles(const RenderPipeline&, uint32_t groupCount, size_t dataSize, void* data) const override {
        VkResult failure = VK_SUCCESS;
        if (device.takeHandleFailure(failure)) {
            return failure;
        }
        const size_t handleSize = device.raytracingPipelineProperties.shaderGroupHandleSize;
        if (dataSize < handleSize * groupCount) {
            return VK_ERROR_UNKNOWN;
        }
        for (uint32_t group = 0; group < groupCount; group++) {
            std::memset(static_cast<uint8_t*>(data) + group * handleSize, recordingHandleByte(group), handleSize);
        }
        return VK_SUCCESS;
    }

private:
    RecordingDevice& device;
};

} // namespace

uint8_t recordingHandleByte(uint32_t groupIndex) {
    return static_cast<uint8_t>(0xA0 + groupIndex);
}

std::unique_ptr<RenderPipeline> RecordingDevice::createRaytracingPipeline(const RenderRaytracingPipelineDesc& desc,
                                                                          const RenderPipeline*) {
    return std::make_unique<RecordingRaytracingPipeline>(this, desc);
}

std::unique_ptr<RenderAccelerationStructure> RecordingDevice::createAccelerationStructure(
    const RenderAccelerationStructureDesc& desc) {
    return std::make_unique<RecordingAccelerationStructure>(this, desc);
}

void RecordingDevice::setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo, const RenderBottomLevelASMesh* meshes,
                                                uint32_t meshCount, bool preferFastBuild, bool preferFastTrace) {
    requireRaytracing(getCapabilities(), "setBottomLevelASBuildInfo");
    fillBottomLevelASBuildInfo(buildInfo, meshes, meshCount, preferFastBuild, preferFastTrace,
                               RecordingRaytracingAnswers(*this));
}

void RecordingDevice::setTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo, const RenderTopLevelASInstance* instances,
                                             uint32_t instanceCount, bool preferFastBuild, bool preferFastTrace) {
    requireRaytracing(getCapabilities(), "setTopLevelASBuildInfo");
    fillTopLevelASBuildInfo(buildInfo, instances, instanceCount, preferFastBuild, preferFastTrace,
                            RecordingRaytracingAnswers(*this));
}

void RecordingDevice::setShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo,
                                                const RenderShaderBindingGroups& groups, const RenderPipeline* pipeline,
                                                RenderDescriptorSet**, uint32_t) {
    requireRaytracing(getCapabilities(), "setShaderBindingTableInfo");
    const auto* raytracing = dynamic_cast<const RecordingRaytracingPipeline*>(pipeline);
    if (raytracing == nullptr || raytracing->device != this) {
        throw std::invalid_argument("A shader binding table needs a ray-tracing pipeline of this recording device");
    }
    fillShaderBindingTableInfo(tableInfo, groups, *raytracing, raytracing->groupCount, RecordingRaytracingAnswers(*this));
}

} // namespace rhi
