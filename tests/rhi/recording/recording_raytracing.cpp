#include "recording/recording_raytracing.hpp"

#include "recording/recording_arrays.hpp"
#include "recording/recording_pipeline.hpp"
#include "recording/recording_resources.hpp"

#include <cstring>
#include <stdexcept>

namespace rhi {

namespace {

// Answers as a driver with ray tracing would, from the device's report.
class RecordingRaytracingAnswers : public RaytracingAnswers {
public:
    explicit RecordingRaytracingAnswers(RecordingRaytracingDevice& device) : device(device) {}

    uint64_t deviceAddress(const RenderBuffer& buffer) const override {
        return device.own<const RecordingBuffer>(&buffer, "buffer")->getDeviceAddress();
    }

    VkAccelerationStructureBuildSizesInfoKHR buildSizes(const VkAccelerationStructureBuildGeometryInfoKHR& build,
                                                        const uint32_t* maxPrimitiveCounts) const override {
        uint64_t primitives = 0;
        for (uint32_t i = 0; i < build.geometryCount; i++) {
            primitives += maxPrimitiveCounts[i];
        }
        const RecordingRaytracingReport& report = device.raytracingReport;
        VkAccelerationStructureBuildSizesInfoKHR sizes{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR};
        sizes.accelerationStructureSize = report.structureBase + report.structurePerPrimitive * primitives;
        sizes.buildScratchSize = report.scratchBase + report.scratchPerPrimitive * primitives;
        return sizes;
    }

    const VkPhysicalDeviceRayTracingPipelinePropertiesKHR& pipelineProperties() const override {
        return device.pipelineProperties;
    }

    VkResult shaderGroupHandles(const RenderPipeline&, uint32_t groupCount, size_t dataSize, void* data) const override {
        VkResult failure = VK_SUCCESS;
        if (device.takeHandleFailure(failure)) {
            return failure;
        }
        const size_t handleSize = device.pipelineProperties.shaderGroupHandleSize;
        if (dataSize < handleSize * groupCount) {
            return VK_ERROR_UNKNOWN;
        }
        for (uint32_t group = 0; group < groupCount; group++) {
            std::memset(static_cast<uint8_t*>(data) + group * handleSize, recordingHandleByte(group), handleSize);
        }
        return VK_SUCCESS;
    }

private:
    RecordingRaytracingDevice& device;
};

// A recording device has no shader modules; the stages keep their shaders instead.
VkShaderModule noModule(const RenderShader*) {
    return VK_NULL_HANDLE;
}

} // namespace

uint8_t recordingHandleByte(uint32_t groupIndex) {
    return static_cast<uint8_t>(0xA0 + groupIndex);
}

RecordingAccelerationStructure::RecordingAccelerationStructure(RecordingDevice* device,
                                                               const RenderAccelerationStructureDesc& desc)
    : device(device), desc(desc) {
    requireRaytracing(device->getCapabilities(), "createAccelerationStructure");
    if (desc.buffer.ref == nullptr) {
        throw std::invalid_argument("An acceleration structure needs a buffer to live in");
    }
    device->own<const RecordingBuffer>(desc.buffer.ref, "buffer");
}

RecordingRaytracingPipeline::RecordingRaytracingPipeline(RecordingDevice* device, const RenderRaytracingPipelineDesc& desc,
                                                         uint32_t maxRayRecursionDepth)
    : device(device), maxRecursionDepth(desc.maxRecursionDepth) {
    requireRaytracing(device->getCapabilities(), "createRaytracingPipeline");
    const auto* layout = device->own<const RecordingPipelineLayout>(desc.pipelineLayout, "pipeline layout");
    if (layout == nullptr) {
        throw std::invalid_argument("A ray-tracing pipeline needs a pipeline layout");
    }
    if (desc.maxRecursionDepth > maxRayRecursionDepth) {
        throw std::invalid_argument("Ray-tracing recursion depth " + std::to_string(desc.maxRecursionDepth) +
                                    " passes the device's maximum of " + std::to_string(maxRayRecursionDepth));
    }
    RaytracingPipelineRecord record;
    buildRaytracingPipelineRecord(desc, noModule, record);
    for (uint32_t l = 0; l < desc.librariesCount; l++) {
        const RenderRaytracingPipelineLibrary& library = desc.libraries[l];
        device->own<const RecordingShader>(library.shader, "shader");
        for (uint32_t s = 0; s < library.symbolsCount; s++) {
            const RenderRaytracingPipelineLibrarySymbol& symbol = library.symbols[s];
            const VkPipelineShaderStageCreateInfo& stage = record.stages[stages.size()];
            stages.push_back({stage.stage, library.shader, symbol.importName,
                              copiedArray(symbol.specConstants, symbol.specConstantsCount)});
        }
    }
    groups = record.groups;
    nameProgramMap = record.nameProgramMap;
    groupCount = static_cast<uint32_t>(groups.size());
    descriptorSetCount = static_cast<uint32_t>(layout->descriptorSets.size());
}

void RecordingRaytracingPipeline::setName(const std::string& newName) {
    name = newName;
}

RenderPipelineProgram RecordingRaytracingPipeline::getProgram(const std::string& programName) const {
    return programOf(nameProgramMap, programName);
}

void RecordingRaytracingDescriptorSet::setAccelerationStructure(uint32_t descriptorIndex,
                                                                const RenderAccelerationStructure* accelerationStructure) {
    if (accelerationStructure == nullptr) {
        return;
    }
    requireRaytracing(device->getCapabilities(), "setAccelerationStructure");
    device->own<const RecordingAccelerationStructure>(accelerationStructure, "acceleration structure");
    if (descriptorIndex >= descriptors.size()) {
        throw std::out_of_range("Recording descriptor set has no descriptor " + std::to_string(descriptorIndex) +
                                " (it has " + std::to_string(descriptors.size()) + ")");
    }
    RecordedDescriptor& descriptor = descriptors[descriptorIndex];
    if (descriptor.type != RenderDescriptorRangeType::ACCELERATION_STRUCTURE) {
        throw std::invalid_argument("Recording descriptor " + std::to_string(descriptorIndex) +
                                    " is not of an acceleration-structure range");
    }
    descriptor.written = true;
    structures[descriptorIndex] = accelerationStructure;
}

RecordingRaytracingDevice::RecordingRaytracingDevice(const RecordingDeviceReport& report,
                                                     const RecordingRaytracingReport& raytracingReport)
    : RecordingDevice(report), raytracingReport(raytracingReport) {
    pipelineProperties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_PROPERTIES_KHR;
    pipelineProperties.shaderGroupHandleSize = raytracingReport.shaderGroupHandleSize;
    pipelineProperties.shaderGroupHandleAlignment = raytracingReport.shaderGroupHandleAlignment;
    pipelineProperties.shaderGroupBaseAlignment = raytracingReport.shaderGroupBaseAlignment;
    pipelineProperties.maxRayRecursionDepth = raytracingReport.maxRayRecursionDepth;
}

std::unique_ptr<RenderCommandQueue> RecordingRaytracingDevice::createCommandQueue(RenderCommandListType type) {
    countCreation(RecordingObjectKind::CommandQueue);
    return std::make_unique<RecordingRaytracingCommandQueue>(this, type);
}

std::unique_ptr<RenderDescriptorSet> RecordingRaytracingDevice::createDescriptorSet(const RenderDescriptorSetDesc& desc) {
    countCreation(RecordingObjectKind::DescriptorSet);
    return std::make_unique<RecordingRaytracingDescriptorSet>(this, desc);
}

std::unique_ptr<RenderPipeline> RecordingRaytracingDevice::createRaytracingPipeline(const RenderRaytracingPipelineDesc& desc,
                                                                                    const RenderPipeline*) {
    return std::make_unique<RecordingRaytracingPipeline>(this, desc, pipelineProperties.maxRayRecursionDepth);
}

std::unique_ptr<RenderAccelerationStructure> RecordingRaytracingDevice::createAccelerationStructure(
    const RenderAccelerationStructureDesc& desc) {
    return std::make_unique<RecordingAccelerationStructure>(this, desc);
}

void RecordingRaytracingDevice::setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo,
                                                          const RenderBottomLevelASMesh* meshes, uint32_t meshCount,
                                                          bool preferFastBuild, bool preferFastTrace) {
    requireRaytracing(getCapabilities(), "setBottomLevelASBuildInfo");
    fillBottomLevelASBuildInfo(buildInfo, meshes, meshCount, preferFastBuild, preferFastTrace,
                               RecordingRaytracingAnswers(*this));
}

void RecordingRaytracingDevice::setTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo,
                                                       const RenderTopLevelASInstance* instances, uint32_t instanceCount,
                                                       bool preferFastBuild, bool preferFastTrace) {
    requireRaytracing(getCapabilities(), "setTopLevelASBuildInfo");
    fillTopLevelASBuildInfo(buildInfo, instances, instanceCount, preferFastBuild, preferFastTrace,
                            RecordingRaytracingAnswers(*this));
}

void RecordingRaytracingDevice::setShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo,
                                                          const RenderShaderBindingGroups& groups,
                                                          const RenderPipeline* pipeline, RenderDescriptorSet**, uint32_t) {
    requireRaytracing(getCapabilities(), "setShaderBindingTableInfo");
    const auto* raytracing = dynamic_cast<const RecordingRaytracingPipeline*>(pipeline);
    if (raytracing == nullptr || raytracing->device != this) {
        throw std::invalid_argument("A shader binding table needs a ray-tracing pipeline of this recording device");
    }
    fillShaderBindingTableInfo(tableInfo, groups, *raytracing, raytracing->groupCount, RecordingRaytracingAnswers(*this));
}

void RecordingRaytracingDevice::failShaderGroupHandles(uint32_t count, VkResult result) {
    std::lock_guard lock(scriptMutex);
    handleFailuresLeft = count;
    handleFailure = result;
}

bool RecordingRaytracingDevice::takeHandleFailure(VkResult& result) {
    std::lock_guard lock(scriptMutex);
    if (handleFailuresLeft == 0) {
        return false;
    }
    handleFailuresLeft--;
    result = handleFailure;
    return true;
}

std::unique_ptr<RenderCommandList> RecordingRaytracingCommandQueue::createCommandList() {
    device->countCreation(RecordingObjectKind::CommandList);
    return std::make_unique<RecordingRaytracingCommandList>(this);
}

RecordingRaytracingCommandList::RecordingRaytracingCommandList(RecordingCommandQueue* commandQueue)
    : RecordingCommandList(commandQueue) {}

void RecordingRaytracingCommandList::require(const char* operation) const {
    requireRaytracing(device->getCapabilities(), operation);
}

void RecordingRaytracingCommandList::begin() {
    RecordingCommandList::begin();
    raytracingCommands.clear();
}

void RecordingRaytracingCommandList::end() {
    RecordingCommandList::end();
    raytracingPipelineLayout = nullptr;
}

void RecordingRaytracingCommandList::setPipeline(const RenderPipeline* pipeline) {
    if (dynamic_cast<const RecordingRaytracingPipeline*>(pipeline) == nullptr) {
        return RecordingCommandList::setPipeline(pipeline);
    }
    device->own<const RecordingRaytracingPipeline>(pipeline, "pipeline"); // of this device
    commands.emplace_back(RecordedSetPipeline{pipeline});
}

void RecordingRaytracingCommandList::traceRays(uint32_t width, uint32_t height, uint32_t depth,
                                               RenderBufferReference shaderBindingTable,
                                               const RenderShaderBindingGroupsInfo& groups) {
    require("traceRays");
    device->own<const RecordingBuffer>(shaderBindingTable.ref, "buffer");
    log(RecordedTraceRays{width, height, depth, shaderBindingTable, groups});
}

void RecordingRaytracingCommandList::setRaytracingPipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    require("setRaytracingPipelineLayout");
    raytracingPipelineLayout = device->own<const RecordingPipelineLayout>(pipelineLayout, "pipeline layout");
    log(RecordedSetRaytracingPipelineLayout{pipelineLayout});
}

void RecordingRaytracingCommandList::setRaytracingPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset,
                                                                uint32_t size) {
    require("setRaytracingPushConstants");
    const RecordingPipelineLayout* layout = raytracingPipelineLayout;
    if (layout == nullptr || rangeIndex >= layout->pushConstantRanges.size()) {
        throw std::logic_error("Recording ray-tracing push constants of range " + std::to_string(rangeIndex) +
                               (layout == nullptr ? " without a pipeline layout"
                                                  : " that the pipeline layout does not have"));
    }
    const uint32_t pushed = size != 0 ? size : layout->pushConstantRanges[rangeIndex].size;
    RecordedRaytracingPushConstants recorded{rangeIndex, offset, size, {}};
    if (data != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        recorded.data.assign(bytes, bytes + pushed);
    }
    log(std::move(recorded));
}

void RecordingRaytracingCommandList::setRaytracingDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    require("setRaytracingDescriptorSet");
    device->own<RecordingDescriptorSet>(descriptorSet, "descriptor set");
    log(RecordedSetRaytracingDescriptorSet{descriptorSet, setIndex});
}

void RecordingRaytracingCommandList::buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                                        RenderBufferReference scratchBuffer,
                                                        const RenderBottomLevelASBuildInfo& buildInfo) {
    require("buildBottomLevelAS");
    device->own<const RecordingAccelerationStructure>(dstAccelerationStructure, "acceleration structure");
    device->own<const RecordingBuffer>(scratchBuffer.ref, "buffer");
    // The Vulkan driver's own checks: the records must match the mesh count.
    bottomLevelBuildOf(buildInfo, VK_NULL_HANDLE, 0);
    log(RecordedBuildBottomLevelAS{dstAccelerationStructure, scratchBuffer, buildInfo});
}

void RecordingRaytracingCommandList::buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                                     RenderBufferReference scratchBuffer,
                                                     RenderBufferReference instancesBuffer,
                                                     const RenderTopLevelASBuildInfo& buildInfo) {
    require("buildTopLevelAS");
    device->own<const RecordingAccelerationStructure>(dstAccelerationStructure, "acceleration structure");
    device->own<const RecordingBuffer>(scratchBuffer.ref, "buffer");
    device->own<const RecordingBuffer>(instancesBuffer.ref, "buffer");
    log(RecordedBuildTopLevelAS{dstAccelerationStructure, scratchBuffer, instancesBuffer, buildInfo});
}

std::vector<std::string> RecordingRaytracingCommandList::allCommandNames() const {
    static const char* const raytracingNames[] = {"TraceRays",
                                                  "BuildBottomLevelAS",
                                                  "BuildTopLevelAS",
                                                  "SetRaytracingPipelineLayout",
                                                  "RaytracingPushConstants",
                                                  "SetRaytracingDescriptorSet"};
    std::vector<std::string> names;
    size_t next = 0;
    for (size_t i = 0; i <= commands.size(); i++) {
        for (; next < raytracingCommands.size() && raytracingCommands[next].position == i; next++) {
            names.emplace_back(raytracingNames[raytracingCommands[next].command.index()]);
        }
        if (i < commands.size()) {
            names.push_back(recordedCommandName(commands[i]));
        }
    }
    return names;
}

} // namespace rhi
