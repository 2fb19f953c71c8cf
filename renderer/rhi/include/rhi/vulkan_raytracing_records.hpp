#pragma once

// The arithmetic of the ray-tracing records, kept apart from the driver: geometry and instance
// records, build sizes, pipeline stages and groups with their program map, shader binding tables
// and the regions a dispatch of rays reads. Whatever the driver answers (device addresses, build
// sizes, group handles, its pipeline properties) comes in through RaytracingAnswers, so the same
// functions serve the Vulkan driver, the recording driver and tests without a ray-tracing device.

#include "rhi/render_interface.hpp"

#include <volk.h>

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

namespace rhi {

// The driver reads these records straight out of the interface's byte blobs.
inline constexpr size_t GeometryRecordSize = 96;
inline constexpr size_t InstanceRecordSize = 64;
static_assert(sizeof(VkAccelerationStructureGeometryKHR) == GeometryRecordSize);
static_assert(sizeof(VkAccelerationStructureInstanceKHR) == InstanceRecordSize);

// Structure, scratch and table sizes are kept in whole 256-byte steps.
uint64_t roundUpTo256(uint64_t size);

// TOP_LEVEL and BOTTOM_LEVEL; other values give the max-enum value.
VkAccelerationStructureTypeKHR toVk(RenderAccelerationStructureType type);

// The stage a symbol's type selects; 0 for a value outside the six types.
VkShaderStageFlagBits toVkStage(RenderRaytracingPipelineLibrarySymbolType type);

// The build flags of the two preferences.
VkBuildAccelerationStructureFlagsKHR buildFlagsOf(bool preferFastBuild, bool preferFastTrace);

// What the driver answers. The Vulkan device answers through its entry points; the recording
// driver and tests answer with values of their own.
class RaytracingAnswers {
public:
    virtual ~RaytracingAnswers() = default;
    // The buffer's device address, before any offset into it.
    virtual uint64_t deviceAddress(const RenderBuffer& buffer) const = 0;
    // Sizes for a device build of `build`, with one maximum primitive count per geometry.
    virtual VkAccelerationStructureBuildSizesInfoKHR buildSizes(const VkAccelerationStructureBuildGeometryInfoKHR& build,
                                                                const uint32_t* maxPrimitiveCounts) const = 0;
    virtual const VkPhysicalDeviceRayTracingPipelinePropertiesKHR& pipelineProperties() const = 0;
    // The handles of the pipeline's first `groupCount` shader groups, `dataSize` bytes.
    virtual VkResult shaderGroupHandles(const RenderPipeline& pipeline, uint32_t groupCount, size_t dataSize,
                                        void* data) const = 0;
};

// The triangle geometry of one mesh, its addresses the buffers' device addresses (unused without a
// buffer); `primitiveCount` receives its triangles.
VkAccelerationStructureGeometryKHR bottomLevelGeometryOf(const RenderBottomLevelASMesh& mesh, uint64_t vertexBufferAddress,
                                                         uint64_t indexBufferAddress, uint32_t& primitiveCount);

// The instance record; `bottomLevelBufferAddress` is that of the bottom-level structure's buffer.
VkAccelerationStructureInstanceKHR topLevelInstanceOf(const RenderTopLevelASInstance& instance,
                                                      uint64_t bottomLevelBufferAddress);

// The one instances geometry of a top-level build, its instances an array at `instancesAddress`.
VkAccelerationStructureGeometryKHR topLevelGeometryOf(uint64_t instancesAddress);

// The build of a structure from a filled info. The bottom-level build reads its geometries out of
// buildInfo.buildData, so the info must outlive the recorded command; the top-level one reads
// `instancesGeometry`. Both builds use the flags the sizes were asked for with. A bottom-level info
// whose records or primitive counts do not match its mesh count is refused with
// std::invalid_argument.
VkAccelerationStructureBuildGeometryInfoKHR bottomLevelBuildOf(const RenderBottomLevelASBuildInfo& buildInfo,
                                                               VkAccelerationStructureKHR dst, uint64_t scratchAddress);
VkAccelerationStructureBuildGeometryInfoKHR topLevelBuildOf(const RenderTopLevelASBuildInfo& buildInfo,
                                                            VkAccelerationStructureKHR dst, uint64_t scratchAddress,
                                                            const VkAccelerationStructureGeometryKHR& instancesGeometry);

void fillBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo, const RenderBottomLevelASMesh* meshes,
                                uint32_t meshCount, bool preferFastBuild, bool preferFastTrace,
                                const RaytracingAnswers& answers);
void fillTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo, const RenderTopLevelASInstance* instances,
                             uint32_t instanceCount, bool preferFastBuild, bool preferFastTrace,
                             const RaytracingAnswers& answers);

// The stride of table records: the handle size rounded up to the handle alignment, then to the
// base alignment (an alignment of 0 is taken as 1).
uint32_t shaderBindingRecordStride(const VkPhysicalDeviceRayTracingPipelinePropertiesKHR& properties);

// The four regions in the order ray generation, miss, hit group, callable, each after the ones
// before it that have programs.
RenderShaderBindingGroupsInfo shaderBindingRegionsOf(const RenderShaderBindingGroups& groups, uint32_t recordStride);

// Reads the pipeline's `groupCount` handles and lays out the table: zeros, with each program's
// handle at its record. A failed handle query prints its line and leaves `tableInfo` untouched. A
// program naming no group of the pipeline is refused with std::invalid_argument.
void fillShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo, const RenderShaderBindingGroups& groups,
                                const RenderPipeline& pipeline, uint32_t groupCount, const RaytracingAnswers& answers);

// The regions of a dispatch of rays from a table at `tableAddress`: a region without records has
// address 0, and the ray-generation region is one record long.
std::array<VkStridedDeviceAddressRegionKHR, 4> traceRaysRegionsOf(uint64_t tableAddress,
                                                                 const RenderShaderBindingGroupsInfo& groups);

// The stages, groups and program map of a ray-tracing pipeline. The create info's pointers lead
// into this record: it must stay in place and unchanged while the pipeline is created.
struct RaytracingPipelineRecord {
    std::vector<VkPipelineShaderStageCreateInfo> stages;
    std::vector<VkRayTracingShaderGroupCreateInfoKHR> groups;
    std::unordered_map<std::string, RenderPipelineProgram> nameProgramMap;
    // Every symbol's constants share these arrays; each symbol with constants has one info.
    std::vector<VkSpecializationMapEntry> specialisationEntries;
    std::vector<uint32_t> specialisationData;
    std::vector<VkSpecializationInfo> specialisations;
};

// Fills `record` (emptied first) from `desc`; `moduleOf` gives a library shader's module. Refuses
// with std::invalid_argument a symbol of no known type, a symbol without an import name, and a hit
// group naming a symbol no library has.
void buildRaytracingPipelineRecord(const RenderRaytracingPipelineDesc& desc,
                                   VkShaderModule (*moduleOf)(const RenderShader* shader),
                                   RaytracingPipelineRecord& record);

// The program of `name` in a pipeline's map; a name the map lacks is refused with
// std::invalid_argument.
RenderPipelineProgram programOf(const std::unordered_map<std::string, RenderPipelineProgram>& nameProgramMap,
                                const std::string& name);

} // namespace rhi
