#pragma once

// Records of hardware ray tracing: acceleration structures placed in buffers, the size and
// geometry records their builds need, ray-tracing pipelines made of shader libraries and hit
// groups, and the shader binding table a dispatch of rays reads. Nothing here holds a Vulkan type,
// but the byte blobs (`buildData`, `instancesBufferData`, `tableBufferData`) are in the layout the
// device reads: the caller uploads or passes them as they are.
//
// Every operation that takes these records needs the device's `raytracing` capability; without it
// each one is refused with std::runtime_error (requireRaytracing).

#include "rhi/render_pipeline_types.hpp"
#include "rhi/render_types.hpp"

#include <cstdint>
#include <vector>

namespace rhi {

class RenderPipelineLayout;
class RenderShader;

enum class RenderAccelerationStructureType : uint32_t {
    UNKNOWN = 0,
    TOP_LEVEL,
    BOTTOM_LEVEL,
};

// The structure lives in `buffer` at its offset; the structure does not own the buffer.
struct RenderAccelerationStructureDesc {
    RenderAccelerationStructureType type = RenderAccelerationStructureType::UNKNOWN;
    RenderBufferReference buffer;
    uint64_t size = 0; // bytes
};

// One triangle geometry. A null index buffer means the vertices are taken three at a time.
struct RenderBottomLevelASMesh {
    RenderBufferReference indexBuffer;
    RenderBufferReference vertexBuffer;
    RenderFormat indexFormat = RenderFormat::UNKNOWN; // R32_UINT, R16_UINT or R8_UINT
    RenderFormat vertexFormat = RenderFormat::UNKNOWN;
    uint32_t indexCount = 0;
    uint32_t vertexCount = 0;
    uint32_t vertexStride = 0; // bytes
    bool isOpaque = false;
};

struct RenderBottomLevelASBuildInfo {
    uint32_t meshCount = 0;
    uint32_t primitiveCount = 0; // triangles over all meshes
    bool preferFastBuild = false;
    bool preferFastTrace = false;
    uint64_t scratchSize = 0;              // bytes, a multiple of 256
    uint64_t accelerationStructureSize = 0; // bytes, a multiple of 256
    std::vector<uint8_t> buildData; // one 96-byte geometry record per mesh, read by the build
    // The triangles of each mesh: a build gives every geometry its own count, as the driver reads
    // one range per geometry.
    std::vector<uint32_t> geometryPrimitiveCounts;
};

struct RenderTopLevelASInstance {
    RenderBufferReference bottomLevelAS; // the buffer holding the bottom-level structure
    uint32_t instanceID = 0;                          // low 24 bits used
    uint32_t instanceMask = 0;                        // low 8 bits used
    uint32_t instanceContributionToHitGroupIndex = 0; // low 24 bits used
    bool cullDisable = false;
    float transform[3][4] = {}; // row-major 3 x 4
};

struct RenderTopLevelASBuildInfo {
    std::vector<uint8_t> instancesBufferData; // one 64-byte instance record per instance, to upload
    uint32_t instanceCount = 0;
    bool preferFastBuild = false;
    bool preferFastTrace = false;
    uint64_t scratchSize = 0;              // bytes, a multiple of 256
    uint64_t accelerationStructureSize = 0; // bytes, a multiple of 256
};

enum class RenderRaytracingPipelineLibrarySymbolType : uint32_t {
    UNKNOWN = 0,
    RAYGEN,
    MISS,
    CLOSEST_HIT,
    ANY_HIT,
    INTERSECTION,
    CALLABLE,
};

// An entry point of a library's shader. Ray-generation and miss symbols get a shader group of their
// own, named by their export name; callable ones get a stage only.
struct RenderRaytracingPipelineLibrarySymbol {
    const char* importName = nullptr; // the entry point in the shader
    RenderRaytracingPipelineLibrarySymbolType type = RenderRaytracingPipelineLibrarySymbolType::UNKNOWN;
    const char* exportName = nullptr; // null: the import name
    const RenderSpecConstant* specConstants = nullptr;
    uint32_t specConstantsCount = 0;
};

struct RenderRaytracingPipelineLibrary {
    const RenderShader* shader = nullptr;
    const RenderRaytracingPipelineLibrarySymbol* symbols = nullptr;
    uint32_t symbolsCount = 0;
};

// Names symbols by their export names; the last three may be null. A name no symbol has is the
// caller's mistake.
struct RenderRaytracingPipelineHitGroup {
    const char* hitGroupName = nullptr;
    const char* closestHitName = nullptr;
    const char* anyHitName = nullptr;
    const char* intersectionName = nullptr;
};

struct RenderRaytracingPipelineDesc {
    const RenderRaytracingPipelineLibrary* libraries = nullptr;
    uint32_t librariesCount = 0;
    const RenderRaytracingPipelineHitGroup* hitGroups = nullptr;
    uint32_t hitGroupsCount = 0;
    const RenderPipelineLayout* pipelineLayout = nullptr;
    uint32_t maxPayloadSize = 0;   // carried for other backends; Vulkan reads neither
    uint32_t maxAttributeSize = 0;
    uint32_t maxRecursionDepth = 0;
};

// Programs (from RenderPipeline::getProgram) whose shader groups fill one region of a table.
struct RenderShaderBindingGroup {
    const RenderPipelineProgram* pipelinePrograms = nullptr;
    uint32_t pipelineProgramsCount = 0;
};

struct RenderShaderBindingGroups {
    RenderShaderBindingGroup rayGen;
    RenderShaderBindingGroup miss;
    RenderShaderBindingGroup hitGroup;
    RenderShaderBindingGroup callable;
};

// One region of a table; an empty region has size and stride 0.
struct RenderShaderBindingGroupInfo {
    uint64_t offset = 0; // bytes into the table
    uint64_t size = 0;   // bytes
    uint32_t stride = 0; // bytes between records
    uint32_t startIndex = 0;
};

struct RenderShaderBindingGroupsInfo {
    RenderShaderBindingGroupInfo rayGen;
    RenderShaderBindingGroupInfo miss;
    RenderShaderBindingGroupInfo hitGroup;
    RenderShaderBindingGroupInfo callable;
};

struct RenderShaderBindingTableInfo {
    std::vector<uint8_t> tableBufferData; // the table, for the caller to upload
    RenderShaderBindingGroupsInfo groups;  // passed to traceRays with the table's buffer
};

// Throws std::runtime_error naming `operation` and the capability: on a device without ray tracing
// the driver's ray-tracing entry points are missing or belong to an extension it never enabled.
[[noreturn]] void refuseRaytracing(const char* operation);
// Refuses `operation` unless the capabilities report ray tracing.
void requireRaytracing(const RenderDeviceCapabilities& capabilities, const char* operation);

} // namespace rhi
