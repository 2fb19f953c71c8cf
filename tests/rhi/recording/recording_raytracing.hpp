#pragma once

// Ray tracing on the recording driver, for tests without a ray-tracing device. A
// RecordingRaytracingDevice is a recording device that also answers the ray-tracing operations:
// when its report has the raytracing capability it fills build infos and binding tables through
// the Vulkan driver's own record functions, fed with answers of its own (buffer addresses as its
// buffers have them, build sizes from a fixed rule, handles of known bytes), and its command lists
// log the ray-tracing commands with every argument; without the capability it refuses each one as
// the Vulkan driver does. A plain RecordingDevice refuses them all.
//
// The ray-tracing commands have a log of their own beside the list's `commands`: each entry
// carries its position, the number of `commands` entries before it.

#include "recording/recording_command_list.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_pipeline.hpp"
#include "recording/recording_queue.hpp"
#include "rhi/vulkan_raytracing_records.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace rhi {

// What the device answers for ray tracing, as a driver with it would.
struct RecordingRaytracingReport {
    uint32_t shaderGroupHandleSize = 32;
    uint32_t shaderGroupHandleAlignment = 32;
    uint32_t shaderGroupBaseAlignment = 64;
    uint32_t maxRayRecursionDepth = 31;
    // Build sizes: the structure takes structureBase + structurePerPrimitive bytes for each
    // primitive of the build, its scratch space scratchBase + scratchPerPrimitive each.
    uint64_t structureBase = 512;
    uint64_t structurePerPrimitive = 64;
    uint64_t scratchBase = 128;
    uint64_t scratchPerPrimitive = 32;
};

// Every byte of shader group i's handle.
uint8_t recordingHandleByte(uint32_t groupIndex);

class RecordingAccelerationStructure : public RenderAccelerationStructure {
public:
    RecordingDevice* device = nullptr;
    RenderAccelerationStructureDesc desc;

    RecordingAccelerationStructure(RecordingDevice* device, const RenderAccelerationStructureDesc& desc);
};

// The stages and groups the Vulkan driver would hand to the driver, without their pointers.
struct RecordedRaytracingStage {
    VkShaderStageFlagBits stage = VkShaderStageFlagBits(0);
    const RenderShader* shader = nullptr;
    std::string entryPoint;
    std::vector<RenderSpecConstant> specConstants;
};

class RecordingRaytracingPipeline : public RenderPipeline {
public:
    RecordingDevice* device = nullptr;
    std::string name;
    std::vector<RecordedRaytracingStage> stages;
    std::vector<VkRayTracingShaderGroupCreateInfoKHR> groups;
    std::unordered_map<std::string, RenderPipelineProgram> nameProgramMap;
    uint32_t groupCount = 0;
    uint32_t descriptorSetCount = 0;
    uint32_t maxRecursionDepth = 0;

    // Refuses what the Vulkan driver refuses, with the same exception types.
    RecordingRaytracingPipeline(RecordingDevice* device, const RenderRaytracingPipelineDesc& desc,
                                uint32_t maxRayRecursionDepth);

    void setName(const std::string& name) override;
    RenderPipelineProgram getProgram(const std::string& name) const override;
};

// A recording descriptor set that also takes acceleration structures: `structures` holds, by
// flat index, the last structure written there.
class RecordingRaytracingDescriptorSet : public RecordingDescriptorSet {
public:
    std::unordered_map<uint32_t, const RenderAccelerationStructure*> structures;

    using RecordingDescriptorSet::RecordingDescriptorSet;
    // Refused without the raytracing capability; a flat index past the set throws
    // std::out_of_range; the descriptor must be of an acceleration-structure range.
    void setAccelerationStructure(uint32_t descriptorIndex, const RenderAccelerationStructure* accelerationStructure) override;
};

class RecordingRaytracingDevice : public RecordingDevice {
public:
    const RecordingRaytracingReport raytracingReport;
    VkPhysicalDeviceRayTracingPipelinePropertiesKHR pipelineProperties{};

    explicit RecordingRaytracingDevice(const RecordingDeviceReport& report = {},
                                       const RecordingRaytracingReport& raytracingReport = {});

    std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType type) override;
    std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc& desc) override;
    std::unique_ptr<RenderPipeline> createRaytracingPipeline(const RenderRaytracingPipelineDesc& desc,
                                                             const RenderPipeline* previousPipeline) override;
    std::unique_ptr<RenderAccelerationStructure> createAccelerationStructure(
        const RenderAccelerationStructureDesc& desc) override;
    void setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo, const RenderBottomLevelASMesh* meshes,
                                   uint32_t meshCount, bool preferFastBuild, bool preferFastTrace) override;
    void setTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo, const RenderTopLevelASInstance* instances,
                                uint32_t instanceCount, bool preferFastBuild, bool preferFastTrace) override;
    // Refuses a pipeline that is not a ray-tracing one of this device with std::invalid_argument.
    void setShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo, const RenderShaderBindingGroups& groups,
                                   const RenderPipeline* pipeline, RenderDescriptorSet** descriptorSets,
                                   uint32_t descriptorSetCount) override;

    // The next `count` handle reads fail with `result`, as a driver's handle query can.
    void failShaderGroupHandles(uint32_t count, VkResult result);
    bool takeHandleFailure(VkResult& result);

private:
    std::mutex scriptMutex;
    uint32_t handleFailuresLeft = 0;      // guarded by scriptMutex
    VkResult handleFailure = VK_SUCCESS;  // guarded by scriptMutex
};

class RecordingRaytracingCommandQueue : public RecordingCommandQueue {
public:
    using RecordingCommandQueue::RecordingCommandQueue;
    std::unique_ptr<RenderCommandList> createCommandList() override;
};

struct RecordedTraceRays {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    RenderBufferReference shaderBindingTable;
    RenderShaderBindingGroupsInfo groups;
};

struct RecordedBuildBottomLevelAS {
    const RenderAccelerationStructure* dstAccelerationStructure = nullptr;
    RenderBufferReference scratchBuffer;
    RenderBottomLevelASBuildInfo buildInfo; // a copy
};

struct RecordedBuildTopLevelAS {
    const RenderAccelerationStructure* dstAccelerationStructure = nullptr;
    RenderBufferReference scratchBuffer;
    RenderBufferReference instancesBuffer;
    RenderTopLevelASBuildInfo buildInfo; // a copy
};

struct RecordedSetRaytracingPipelineLayout {
    const RenderPipelineLayout* pipelineLayout = nullptr;
};

// `data` holds the bytes pushed: `size` of them, or the whole range's size when `size` is 0.
struct RecordedRaytracingPushConstants {
    uint32_t rangeIndex = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    std::vector<uint8_t> data;
};

struct RecordedSetRaytracingDescriptorSet {
    const RenderDescriptorSet* descriptorSet = nullptr;
    uint32_t setIndex = 0;
};

struct RecordedRaytracingCommand {
    size_t position = 0; // entries of the list's `commands` recorded before it
    std::variant<RecordedTraceRays, RecordedBuildBottomLevelAS, RecordedBuildTopLevelAS,
                 RecordedSetRaytracingPipelineLayout, RecordedRaytracingPushConstants,
                 RecordedSetRaytracingDescriptorSet>
        command;
};

// Binding a ray-tracing pipeline goes to `commands` as a RecordedSetPipeline; everything else of
// ray tracing goes to `raytracingCommands`.
class RecordingRaytracingCommandList : public RecordingCommandList {
public:
    std::vector<RecordedRaytracingCommand> raytracingCommands; // since the last begin()
    const RecordingPipelineLayout* raytracingPipelineLayout = nullptr;

    explicit RecordingRaytracingCommandList(RecordingCommandQueue* commandQueue);

    void begin() override;
    void end() override;
    void setPipeline(const RenderPipeline* pipeline) override;
    void traceRays(uint32_t width, uint32_t height, uint32_t depth, RenderBufferReference shaderBindingTable,
                   const RenderShaderBindingGroupsInfo& groups) override;
    void setRaytracingPipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    // Without a layout, or with a range the layout lacks, throws std::logic_error.
    void setRaytracingPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setRaytracingDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure, RenderBufferReference scratchBuffer,
                            const RenderBottomLevelASBuildInfo& buildInfo) override;
    void buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure, RenderBufferReference scratchBuffer,
                         RenderBufferReference instancesBuffer, const RenderTopLevelASBuildInfo& buildInfo) override;

    // The names of both logs in recording order: the entries of `commands` by
    // recordedCommandName, the ray-tracing ones by their type without "Recorded".
    std::vector<std::string> allCommandNames() const;

private:
    void require(const char* operation) const;
    template <typename Command>
    void log(Command command) {
        raytracingCommands.push_back({commands.size(), std::move(command)});
    }
};

} // namespace rhi
