#include "rhi/vulkan_raytracing_records.hpp"

#include "rhi/vulkan_command_list.hpp"
#include "rhi/vulkan_convert.hpp"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace rhi {

namespace {

// Per-thread scratch, emptied at each use and keeping its capacity: build infos and tables may be
// filled on several threads at once.
thread_local std::vector<uint32_t> geometryPrimitiveCounts;
thread_local std::vector<uint8_t> groupHandles;

constexpr VkShaderStageFlagBits NoStage = VkShaderStageFlagBits(0);

uint64_t alignUp(uint64_t value, uint64_t alignment) {
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

VkRayTracingShaderGroupCreateInfoKHR unusedGroup(VkRayTracingShaderGroupTypeKHR type) {
    VkRayTracingShaderGroupCreateInfoKHR group{VK_STRUCTURE_TYPE_RAY_TRACING_SHADER_GROUP_CREATE_INFO_KHR};
    group.type = type;
    group.generalShader = VK_SHADER_UNUSED_KHR;
    group.closestHitShader = VK_SHADER_UNUSED_KHR;
    group.anyHitShader = VK_SHADER_UNUSED_KHR;
    group.intersectionShader = VK_SHADER_UNUSED_KHR;
    return group;
}

void layOutRegion(const RenderShaderBindingGroup& group, uint32_t stride, uint64_t& offset,
                  RenderShaderBindingGroupInfo& region) {
    const bool used = group.pipelineProgramsCount > 0;
    region.size = uint64_t(group.pipelineProgramsCount) * stride;
    region.stride = used ? stride : 0;
    region.startIndex = 0;
    region.offset = used ? offset : 0;
    offset += region.size;
}

void checkPrograms(const RenderShaderBindingGroup& group, uint32_t groupCount) {
    for (uint32_t i = 0; i < group.pipelineProgramsCount; i++) {
        if (group.pipelinePrograms[i].programIndex >= groupCount) {
            throw std::invalid_argument("Shader binding table names program " +
                                        std::to_string(group.pipelinePrograms[i].programIndex) +
                                        ", but the pipeline has " + std::to_string(groupCount) + " shader groups");
        }
    }
}

void copyHandles(const RenderShaderBindingGroup& group, const RenderShaderBindingGroupInfo& region, uint32_t handleSize,
                 uint8_t* table) {
    for (uint32_t i = 0; i < group.pipelineProgramsCount; i++) {
        std::memcpy(table + region.offset + uint64_t(i) * region.stride,
                    groupHandles.data() + size_t(group.pipelinePrograms[i].programIndex) * handleSize, handleSize);
    }
}

VkStridedDeviceAddressRegionKHR traceRegionOf(uint64_t tableAddress, const RenderShaderBindingGroupInfo& group) {
    VkStridedDeviceAddressRegionKHR region{};
    region.deviceAddress = group.size != 0 ? tableAddress + group.offset + uint64_t(group.startIndex) * group.stride : 0;
    region.stride = group.stride;
    region.size = group.size;
    return region;
}

} // namespace

uint64_t roundUpTo256(uint64_t size) {
    return alignUp(size, 256);
}

VkAccelerationStructureTypeKHR toVk(RenderAccelerationStructureType type) {
    switch (type) {
    case RenderAccelerationStructureType::TOP_LEVEL:
        return VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR;
    case RenderAccelerationStructureType::BOTTOM_LEVEL:
        return VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
    default:
        return VK_ACCELERATION_STRUCTURE_TYPE_MAX_ENUM_KHR;
    }
}

VkShaderStageFlagBits toVkStage(RenderRaytracingPipelineLibrarySymbolType type) {
    using Type = RenderRaytracingPipelineLibrarySymbolType;
    switch (type) {
    case Type::RAYGEN:
        return VK_SHADER_STAGE_RAYGEN_BIT_KHR;
    case Type::MISS:
        return VK_SHADER_STAGE_MISS_BIT_KHR;
    case Type::CLOSEST_HIT:
        return VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR;
    case Type::ANY_HIT:
        return VK_SHADER_STAGE_ANY_HIT_BIT_KHR;
    case Type::INTERSECTION:
        return VK_SHADER_STAGE_INTERSECTION_BIT_KHR;
    case Type::CALLABLE:
        return VK_SHADER_STAGE_CALLABLE_BIT_KHR;
    default:
        return NoStage;
    }
}

VkBuildAccelerationStructureFlagsKHR buildFlagsOf(bool preferFastBuild, bool preferFastTrace) {
    return (preferFastBuild ? VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR : 0) |
           (preferFastTrace ? VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR : 0);
}

VkAccelerationStructureGeometryKHR bottomLevelGeometryOf(const RenderBottomLevelASMesh& mesh, uint64_t vertexBufferAddress,
                                                         uint64_t indexBufferAddress, uint32_t& primitiveCount) {
    VkAccelerationStructureGeometryKHR geometry{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR};
    geometry.geometryType = VK_GEOMETRY_TYPE_TRIANGLES_KHR;
    // Each triangle's any-hit shader runs once, as the renderer's shaders expect.
    geometry.flags = VK_GEOMETRY_NO_DUPLICATE_ANY_HIT_INVOCATION_BIT_KHR | (mesh.isOpaque ? VK_GEOMETRY_OPAQUE_BIT_KHR : 0);
    VkAccelerationStructureGeometryTrianglesDataKHR& triangles = geometry.geometry.triangles;
    triangles.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_TRIANGLES_DATA_KHR;
    triangles.vertexFormat = toVk(mesh.vertexFormat);
    if (mesh.vertexBuffer.ref != nullptr) {
        triangles.vertexData.deviceAddress = vertexBufferAddress + mesh.vertexBuffer.offset;
    }
    triangles.vertexStride = mesh.vertexStride;
    triangles.maxVertex = mesh.vertexCount > 0 ? mesh.vertexCount - 1 : 0;
    if (mesh.indexBuffer.ref != nullptr) {
        triangles.indexType = toVkIndexType(mesh.indexFormat);
        triangles.indexData.deviceAddress = indexBufferAddress + mesh.indexBuffer.offset;
        primitiveCount = mesh.indexCount / 3;
    } else {
        triangles.indexType = VK_INDEX_TYPE_NONE_KHR;
        primitiveCount = mesh.vertexCount / 3;
    }
    return geometry;
}

VkAccelerationStructureInstanceKHR topLevelInstanceOf(const RenderTopLevelASInstance& instance,
                                                      uint64_t bottomLevelBufferAddress) {
    VkAccelerationStructureInstanceKHR record{};
    static_assert(sizeof(record.transform.matrix) == sizeof(instance.transform));
    std::memcpy(record.transform.matrix, instance.transform, sizeof(instance.transform));
    record.instanceCustomIndex = instance.instanceID & 0xFFFFFFu;
    record.mask = instance.instanceMask & 0xFFu;
    record.instanceShaderBindingTableRecordOffset = instance.instanceContributionToHitGroupIndex & 0xFFFFFFu;
    record.flags = instance.cullDisable ? VK_GEOMETRY_INSTANCE_TRIANGLE_FACING_CULL_DISABLE_BIT_KHR : 0;
    record.accelerationStructureReference = bottomLevelBufferAddress + instance.bottomLevelAS.offset;
    return record;
}

VkAccelerationStructureGeometryKHR topLevelGeometryOf(uint64_t instancesAddress) {
    VkAccelerationStructureGeometryKHR geometry{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR};
    geometry.geometryType = VK_GEOMETRY_TYPE_INSTANCES_KHR;
    VkAccelerationStructureGeometryInstancesDataKHR& instances = geometry.geometry.instances;
    instances.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR;
    instances.arrayOfPointers = VK_FALSE;
    instances.data.deviceAddress = instancesAddress;
    return geometry;
}

VkAccelerationStructureBuildGeometryInfoKHR bottomLevelBuildOf(const RenderBottomLevelASBuildInfo& buildInfo,
                                                               VkAccelerationStructureKHR dst, uint64_t scratchAddress) {
    if (buildInfo.buildData.size() != size_t(buildInfo.meshCount) * GeometryRecordSize) {
        throw std::invalid_argument("Bottom-level build info holds " + std::to_string(buildInfo.buildData.size()) +
                                    " bytes of geometry for " + std::to_string(buildInfo.meshCount) + " meshes");
    }
    if (buildInfo.geometryPrimitiveCounts.size() != buildInfo.meshCount) {
        throw std::invalid_argument("Bottom-level build info has " + std::to_string(buildInfo.geometryPrimitiveCounts.size()) +
                                    " primitive counts for " + std::to_string(buildInfo.meshCount) + " meshes");
    }
    VkAccelerationStructureBuildGeometryInfoKHR build{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR};
    build.type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
    build.flags = buildFlagsOf(buildInfo.preferFastBuild, buildInfo.preferFastTrace);
    build.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    build.dstAccelerationStructure = dst;
    build.geometryCount = buildInfo.meshCount;
    build.pGeometries = buildInfo.meshCount > 0
                            ? reinterpret_cast<const VkAccelerationStructureGeometryKHR*>(buildInfo.buildData.data())
                            : nullptr;
    build.scratchData.deviceAddress = scratchAddress;
    return build;
}

VkAccelerationStructureBuildGeometryInfoKHR topLevelBuildOf(const RenderTopLevelASBuildInfo& buildInfo,
                                                            VkAccelerationStructureKHR dst, uint64_t scratchAddress,
                                                            const VkAccelerationStructureGeometryKHR& instancesGeometry) {
    VkAccelerationStructureBuildGeometryInfoKHR build{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR};
    build.type = VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR;
    // The sizes were asked for with these flags; a build with others may need more room.
    build.flags = buildFlagsOf(buildInfo.preferFastBuild, buildInfo.preferFastTrace);
    build.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    build.dstAccelerationStructure = dst;
    build.geometryCount = 1;
    build.pGeometries = &instancesGeometry;
    build.scratchData.deviceAddress = scratchAddress;
    return build;
}

void fillBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo, const RenderBottomLevelASMesh* meshes,
                                uint32_t meshCount, bool preferFastBuild, bool preferFastTrace,
                                const RaytracingAnswers& answers) {
    geometryPrimitiveCounts.resize(meshCount);
    buildInfo.buildData.resize(size_t(meshCount) * GeometryRecordSize);
    uint32_t primitiveCount = 0;
    for (uint32_t i = 0; i < meshCount; i++) {
        const RenderBottomLevelASMesh& mesh = meshes[i];
        const uint64_t vertexAddress = mesh.vertexBuffer.ref != nullptr ? answers.deviceAddress(*mesh.vertexBuffer.ref) : 0;
        const uint64_t indexAddress = mesh.indexBuffer.ref != nullptr ? answers.deviceAddress(*mesh.indexBuffer.ref) : 0;
        const VkAccelerationStructureGeometryKHR geometry =
            bottomLevelGeometryOf(mesh, vertexAddress, indexAddress, geometryPrimitiveCounts[i]);
        std::memcpy(buildInfo.buildData.data() + size_t(i) * GeometryRecordSize, &geometry, GeometryRecordSize);
        primitiveCount += geometryPrimitiveCounts[i];
    }
    buildInfo.meshCount = meshCount;
    buildInfo.primitiveCount = primitiveCount;
    buildInfo.geometryPrimitiveCounts.assign(geometryPrimitiveCounts.begin(), geometryPrimitiveCounts.end());
    buildInfo.preferFastBuild = preferFastBuild;
    buildInfo.preferFastTrace = preferFastTrace;

    const VkAccelerationStructureBuildGeometryInfoKHR build = bottomLevelBuildOf(buildInfo, VK_NULL_HANDLE, 0);
    const VkAccelerationStructureBuildSizesInfoKHR sizes = answers.buildSizes(build, geometryPrimitiveCounts.data());
    buildInfo.scratchSize = roundUpTo256(sizes.buildScratchSize);
    buildInfo.accelerationStructureSize = roundUpTo256(sizes.accelerationStructureSize);
}

void fillTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo, const RenderTopLevelASInstance* instances,
                             uint32_t instanceCount, bool preferFastBuild, bool preferFastTrace,
                             const RaytracingAnswers& answers) {
    buildInfo.instancesBufferData.resize(size_t(instanceCount) * InstanceRecordSize);
    for (uint32_t i = 0; i < instanceCount; i++) {
        const uint64_t address =
            instances[i].bottomLevelAS.ref != nullptr ? answers.deviceAddress(*instances[i].bottomLevelAS.ref) : 0;
        const VkAccelerationStructureInstanceKHR record = topLevelInstanceOf(instances[i], address);
        std::memcpy(buildInfo.instancesBufferData.data() + size_t(i) * InstanceRecordSize, &record, InstanceRecordSize);
    }
    buildInfo.instanceCount = instanceCount;
    buildInfo.preferFastBuild = preferFastBuild;
    buildInfo.preferFastTrace = preferFastTrace;

    const VkAccelerationStructureGeometryKHR geometry = topLevelGeometryOf(0);
    const VkAccelerationStructureBuildGeometryInfoKHR build = topLevelBuildOf(buildInfo, VK_NULL_HANDLE, 0, geometry);
    const VkAccelerationStructureBuildSizesInfoKHR sizes = answers.buildSizes(build, &instanceCount);
    buildInfo.scratchSize = roundUpTo256(sizes.buildScratchSize);
    buildInfo.accelerationStructureSize = roundUpTo256(sizes.accelerationStructureSize);
}

uint32_t shaderBindingRecordStride(const VkPhysicalDeviceRayTracingPipelinePropertiesKHR& properties) {
    const uint64_t aligned = alignUp(properties.shaderGroupHandleSize, properties.shaderGroupHandleAlignment);
    return static_cast<uint32_t>(alignUp(aligned, properties.shaderGroupBaseAlignment));
}

RenderShaderBindingGroupsInfo shaderBindingRegionsOf(const RenderShaderBindingGroups& groups, uint32_t recordStride) {
    RenderShaderBindingGroupsInfo regions;
    uint64_t offset = 0;
    layOutRegion(groups.rayGen, recordStride, offset, regions.rayGen);
    layOutRegion(groups.miss, recordStride, offset, regions.miss);
    layOutRegion(groups.hitGroup, recordStride, offset, regions.hitGroup);
    layOutRegion(groups.callable, recordStride, offset, regions.callable);
    return regions;
}

void fillShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo, const RenderShaderBindingGroups& groups,
                                const RenderPipeline& pipeline, uint32_t groupCount, const RaytracingAnswers& answers) {
    // A program past the pipeline's groups would copy a handle from outside the ones read.
    for (const RenderShaderBindingGroup* group : {&groups.rayGen, &groups.miss, &groups.hitGroup, &groups.callable}) {
        checkPrograms(*group, groupCount);
    }
    const VkPhysicalDeviceRayTracingPipelinePropertiesKHR& properties = answers.pipelineProperties();
    const uint32_t handleSize = properties.shaderGroupHandleSize;
    groupHandles.resize(size_t(handleSize) * groupCount);
    const VkResult result = answers.shaderGroupHandles(pipeline, groupCount, groupHandles.size(), groupHandles.data());
    if (result != VK_SUCCESS) {
        std::fprintf(stderr, "vkGetRayTracingShaderGroupHandlesKHR failed with error code 0x%X.\n",
                     static_cast<unsigned>(result));
        return;
    }

    const RenderShaderBindingGroupsInfo regions = shaderBindingRegionsOf(groups, shaderBindingRecordStride(properties));
    const uint64_t tableSize = regions.rayGen.size + regions.miss.size + regions.hitGroup.size + regions.callable.size;
    tableInfo.tableBufferData.assign(roundUpTo256(tableSize), 0);
    uint8_t* table = tableInfo.tableBufferData.data();
    copyHandles(groups.rayGen, regions.rayGen, handleSize, table);
    copyHandles(groups.miss, regions.miss, handleSize, table);
    copyHandles(groups.hitGroup, regions.hitGroup, handleSize, table);
    copyHandles(groups.callable, regions.callable, handleSize, table);
    tableInfo.groups = regions;
}

std::array<VkStridedDeviceAddressRegionKHR, 4> traceRaysRegionsOf(uint64_t tableAddress,
                                                                 const RenderShaderBindingGroupsInfo& groups) {
    std::array<VkStridedDeviceAddressRegionKHR, 4> regions = {
        traceRegionOf(tableAddress, groups.rayGen), traceRegionOf(tableAddress, groups.miss),
        traceRegionOf(tableAddress, groups.hitGroup), traceRegionOf(tableAddress, groups.callable)};
    // One ray-generation record runs per dispatch: the region is that record.
    regions[0].size = groups.rayGen.stride;
    return regions;
}

void buildRaytracingPipelineRecord(const RenderRaytracingPipelineDesc& desc,
                                   VkShaderModule (*moduleOf)(const RenderShader* shader),
                                   RaytracingPipelineRecord& record) {
    using Type = RenderRaytracingPipelineLibrarySymbolType;
    record.stages.clear();
    record.groups.clear();
    record.nameProgramMap.clear();
    record.specialisationEntries.clear();
    record.specialisationData.clear();
    record.specialisations.clear();

    // The constants of every symbol first: the arrays grow, so the infos point into them only once
    // they are complete. Entries and words go in step, one entry per word.
    for (uint32_t l = 0; l < desc.librariesCount; l++) {
        const RenderRaytracingPipelineLibrary& library = desc.libraries[l];
        for (uint32_t s = 0; s < library.symbolsCount; s++) {
            const RenderRaytracingPipelineLibrarySymbol& symbol = library.symbols[s];
            for (uint32_t j = 0; j < symbol.specConstantsCount; j++) {
                record.specialisationEntries.push_back({symbol.specConstants[j].index, 4 * j, 4});
                record.specialisationData.push_back(symbol.specConstants[j].value);
            }
            if (symbol.specConstantsCount > 0) {
                record.specialisations.push_back({symbol.specConstantsCount, nullptr, 4 * size_t(symbol.specConstantsCount),
                                                  nullptr});
            }
        }
    }
    size_t first = 0;
    for (VkSpecializationInfo& info : record.specialisations) {
        info.pMapEntries = record.specialisationEntries.data() + first;
        info.pData = record.specialisationData.data() + first;
        first += info.mapEntryCount;
    }

    std::unordered_map<std::string, uint32_t> stageIndices;
    size_t specialisation = 0;
    for (uint32_t l = 0; l < desc.librariesCount; l++) {
        const RenderRaytracingPipelineLibrary& library = desc.libraries[l];
        for (uint32_t s = 0; s < library.symbolsCount; s++) {
            const RenderRaytracingPipelineLibrarySymbol& symbol = library.symbols[s];
            if (symbol.importName == nullptr) {
                throw std::invalid_argument("Ray-tracing library symbol " + std::to_string(s) + " of library " +
                                            std::to_string(l) + " has no import name");
            }
            const VkShaderStageFlagBits stage = toVkStage(symbol.type);
            if (stage == NoStage) {
                throw std::invalid_argument(std::string("Ray-tracing library symbol \"") + symbol.importName +
                                            "\" has type " + std::to_string(uint32_t(symbol.type)) +
                                            ", which selects no shader stage");
            }
            const std::string name = symbol.exportName != nullptr ? symbol.exportName : symbol.importName;
            const auto stageIndex = static_cast<uint32_t>(record.stages.size());
            if (symbol.type == Type::RAYGEN || symbol.type == Type::MISS) {
                VkRayTracingShaderGroupCreateInfoKHR group = unusedGroup(VK_RAY_TRACING_SHADER_GROUP_TYPE_GENERAL_KHR);
                group.generalShader = stageIndex;
                record.nameProgramMap[name] = {static_cast<uint32_t>(record.groups.size())};
                record.groups.push_back(group);
            }
            VkPipelineShaderStageCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
            info.stage = stage;
            info.module = moduleOf(library.shader);
            info.pName = symbol.importName;
            info.pSpecializationInfo = symbol.specConstantsCount > 0 ? &record.specialisations[specialisation++] : nullptr;
            record.stages.push_back(info);
            stageIndices[name] = stageIndex;
        }
    }

    for (uint32_t h = 0; h < desc.hitGroupsCount; h++) {
        const RenderRaytracingPipelineHitGroup& hitGroup = desc.hitGroups[h];
        if (hitGroup.hitGroupName == nullptr) {
            throw std::invalid_argument("Ray-tracing hit group " + std::to_string(h) + " has no name");
        }
        auto stageOf = [&](const char* symbolName) {
            if (symbolName == nullptr) {
                return VK_SHADER_UNUSED_KHR;
            }
            const auto found = stageIndices.find(symbolName);
            if (found == stageIndices.end()) {
                throw std::invalid_argument(std::string("Ray-tracing hit group \"") + hitGroup.hitGroupName +
                                            "\" names \"" + symbolName + "\", which no library symbol exports");
            }
            return found->second;
        };
        VkRayTracingShaderGroupCreateInfoKHR group = unusedGroup(VK_RAY_TRACING_SHADER_GROUP_TYPE_TRIANGLES_HIT_GROUP_KHR);
        group.closestHitShader = stageOf(hitGroup.closestHitName);
        group.anyHitShader = stageOf(hitGroup.anyHitName);
        group.intersectionShader = stageOf(hitGroup.intersectionName);
        record.nameProgramMap[hitGroup.hitGroupName] = {static_cast<uint32_t>(record.groups.size())};
        record.groups.push_back(group);
    }
}

RenderPipelineProgram programOf(const std::unordered_map<std::string, RenderPipelineProgram>& nameProgramMap,
                                const std::string& name) {
    const auto found = nameProgramMap.find(name);
    if (found == nameProgramMap.end()) {
        throw std::invalid_argument("Ray-tracing pipeline has no program named \"" + name + "\"");
    }
    return found->second;
}

} // namespace rhi
