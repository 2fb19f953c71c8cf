// The arithmetic of the ray-tracing records, fed with driver answers chosen here: geometry and
// instance records read back byte for byte, build sizes, pipeline stages, groups and program maps,
// shader binding tables and the regions a dispatch of rays reads. The records' buffers and shaders
// are the recording driver's; what a driver would answer comes from FixedAnswers.
#include "recording/recording_device.hpp"
#include "rhi/vulkan_raytracing_records.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using rhi::RenderFormat;
using SymbolType = rhi::RenderRaytracingPipelineLibrarySymbolType;

// Answers chosen by the test; the size queries and handle reads it saw are kept.
class FixedAnswers : public rhi::RaytracingAnswers {
public:
    std::map<const rhi::RenderBuffer*, uint64_t> addresses;
    VkAccelerationStructureBuildSizesInfoKHR sizes{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR};
    VkPhysicalDeviceRayTracingPipelinePropertiesKHR properties{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_PROPERTIES_KHR};
    VkResult handleResult = VK_SUCCESS;

    struct SizeQuery {
        VkAccelerationStructureTypeKHR type;
        VkBuildAccelerationStructureFlagsKHR flags;
        VkBuildAccelerationStructureModeKHR mode;
        std::vector<VkAccelerationStructureGeometryKHR> geometries;
        std::vector<uint32_t> maxPrimitiveCounts;
    };
    mutable std::vector<SizeQuery> sizeQueries;
    mutable std::vector<uint32_t> handleReads; // group counts asked for

    FixedAnswers() {
        properties.shaderGroupHandleSize = 32;
        properties.shaderGroupHandleAlignment = 32;
        properties.shaderGroupBaseAlignment = 64;
    }

    uint64_t deviceAddress(const rhi::RenderBuffer& buffer) const override { return addresses.at(&buffer); }

    VkAccelerationStructureBuildSizesInfoKHR buildSizes(const VkAccelerationStructureBuildGeometryInfoKHR& build,
                                                        const uint32_t* maxPrimitiveCounts) const override {
        sizeQueries.push_back({build.type, build.flags, build.mode,
                               std::vector<VkAccelerationStructureGeometryKHR>(build.pGeometries,
                                                                               build.pGeometries + build.geometryCount),
                               std::vector<uint32_t>(maxPrimitiveCounts, maxPrimitiveCounts + build.geometryCount)});
        return sizes;
    }

    const VkPhysicalDeviceRayTracingPipelinePropertiesKHR& pipelineProperties() const override { return properties; }

    // Every byte of group g's handle is 0x11 x (g + 1).
    VkResult shaderGroupHandles(const rhi::RenderPipeline&, uint32_t groupCount, size_t dataSize,
                                void* data) const override {
        handleReads.push_back(groupCount);
        if (handleResult != VK_SUCCESS) {
            return handleResult;
        }
        EXPECT_EQ(dataSize, size_t(properties.shaderGroupHandleSize) * groupCount);
        for (uint32_t g = 0; g < groupCount; g++) {
            std::memset(static_cast<uint8_t*>(data) + g * properties.shaderGroupHandleSize, 0x11 * (g + 1),
                        properties.shaderGroupHandleSize);
        }
        return VK_SUCCESS;
    }
};

uint8_t handleByte(uint32_t group) {
    return uint8_t(0x11 * (group + 1));
}

VkAccelerationStructureGeometryKHR geometryAt(const std::vector<uint8_t>& buildData, size_t index) {
    VkAccelerationStructureGeometryKHR geometry;
    std::memcpy(&geometry, buildData.data() + index * rhi::GeometryRecordSize, sizeof(geometry));
    return geometry;
}

template <typename T>
T readAt(const std::vector<uint8_t>& bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// The buffers and shaders the records name: objects of the recording driver.
class RaytracingRecordsTest : public testing::Test {
protected:
    rhi::RecordingDevice device;
    std::unique_ptr<rhi::RenderBuffer> vertices = buffer();
    std::unique_ptr<rhi::RenderBuffer> indices = buffer();
    std::unique_ptr<rhi::RenderBuffer> structures = buffer();
    FixedAnswers answers;

    void SetUp() override {
        answers.addresses = {{vertices.get(), 0x10000}, {indices.get(), 0x20000}, {structures.get(), 0x30000}};
    }

    std::unique_ptr<rhi::RenderBuffer> buffer() {
        return device.createBuffer({1024, rhi::RenderHeapType::DEFAULT, rhi::RenderBufferFlag::STORAGE, false});
    }
};

TEST(RaytracingRoundingTest, SizesRoundUpToWhole256ByteSteps) {
    const struct {
        uint64_t size;
        uint64_t rounded;
    } rows[] = {{0, 0}, {1, 256}, {255, 256}, {256, 256}, {257, 512}, {512, 512}, {0x100000001, 0x100000100}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.size);
        EXPECT_EQ(rhi::roundUpTo256(row.size), row.rounded);
    }
}

TEST_F(RaytracingRecordsTest, MeshesBecomeTriangleGeometryRecords) {
    using Mesh = rhi::RenderBottomLevelASMesh;
    constexpr VkGeometryFlagsKHR noDuplicate = VK_GEOMETRY_NO_DUPLICATE_ANY_HIT_INVOCATION_BIT_KHR;
    const struct Row {
        const char* name;
        Mesh mesh;
        uint32_t primitives;
        uint32_t maxVertex;
        VkIndexType indexType;
        uint64_t vertexData;
        uint64_t indexData;
        VkGeometryFlagsKHR flags;
    } rows[] = {
        {"10 vertices without indices", Mesh{{}, {vertices.get(), 16}, RenderFormat::UNKNOWN, RenderFormat::R32G32B32_FLOAT, 0, 10, 12, false},
         3, 9, VK_INDEX_TYPE_NONE_KHR, 0x10010, 0, noDuplicate},
        {"9 16-bit indices, opaque", Mesh{{indices.get(), 8}, {vertices.get(), 0}, RenderFormat::R16_UINT, RenderFormat::R32G32B32_FLOAT, 9, 4, 12, true},
         3, 3, VK_INDEX_TYPE_UINT16, 0x10000, 0x20008, noDuplicate | VK_GEOMETRY_OPAQUE_BIT_KHR},
        {"10 32-bit indices", Mesh{{indices.get(), 0}, {vertices.get(), 0}, RenderFormat::R32_UINT, RenderFormat::R32G32B32_FLOAT, 10, 6, 16, false},
         3, 5, VK_INDEX_TYPE_UINT32, 0x10000, 0x20000, noDuplicate},
        {"8-bit indices", Mesh{{indices.get(), 0}, {vertices.get(), 0}, RenderFormat::R8_UINT, RenderFormat::R32G32B32_FLOAT, 6, 3, 12, false},
         2, 2, VK_INDEX_TYPE_UINT8_EXT, 0x10000, 0x20000, noDuplicate},
        {"an index format with no index type", Mesh{{indices.get(), 0}, {vertices.get(), 0}, RenderFormat::R32G32_UINT, RenderFormat::R32G32B32_FLOAT, 3, 3, 12, false},
         1, 2, VK_INDEX_TYPE_MAX_ENUM, 0x10000, 0x20000, noDuplicate},
        {"no vertex buffer", Mesh{{}, {}, RenderFormat::UNKNOWN, RenderFormat::R32G32B32_FLOAT, 0, 2, 12, true},
         0, 1, VK_INDEX_TYPE_NONE_KHR, 0, 0, noDuplicate | VK_GEOMETRY_OPAQUE_BIT_KHR},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        answers.sizeQueries.clear();
        rhi::RenderBottomLevelASBuildInfo info;
        rhi::fillBottomLevelASBuildInfo(info, &row.mesh, 1, false, false, answers);
        ASSERT_EQ(info.buildData.size(), 96u);
        // The record as the driver reads it: type, stride and flags at their byte offsets.
        EXPECT_EQ(readAt<uint32_t>(info.buildData, 0), uint32_t(VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR));
        EXPECT_EQ(readAt<uint32_t>(info.buildData, 16), uint32_t(VK_GEOMETRY_TYPE_TRIANGLES_KHR));
        EXPECT_EQ(readAt<uint32_t>(info.buildData, 88), row.flags);
        const VkAccelerationStructureGeometryKHR geometry = geometryAt(info.buildData, 0);
        const VkAccelerationStructureGeometryTrianglesDataKHR& triangles = geometry.geometry.triangles;
        EXPECT_EQ(triangles.sType, VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_TRIANGLES_DATA_KHR);
        EXPECT_EQ(triangles.vertexFormat, VK_FORMAT_R32G32B32_SFLOAT);
        EXPECT_EQ(triangles.vertexData.deviceAddress, row.vertexData);
        EXPECT_EQ(triangles.vertexStride, row.mesh.vertexStride);
        EXPECT_EQ(triangles.maxVertex, row.maxVertex);
        EXPECT_EQ(triangles.indexType, row.indexType);
        EXPECT_EQ(triangles.indexData.deviceAddress, row.indexData);
        EXPECT_EQ(triangles.transformData.deviceAddress, 0u);
        EXPECT_EQ(info.primitiveCount, row.primitives);
        EXPECT_EQ(info.geometryPrimitiveCounts, std::vector<uint32_t>{row.primitives});
        ASSERT_EQ(answers.sizeQueries.size(), 1u);
        EXPECT_EQ(answers.sizeQueries[0].maxPrimitiveCounts, std::vector<uint32_t>{row.primitives});
    }
}

TEST_F(RaytracingRecordsTest, BottomLevelInfoAsksForSizesOfAllMeshesAndRoundsThem) {
    const rhi::RenderBottomLevelASMesh meshes[] = {
        {{}, {vertices.get(), 0}, RenderFormat::UNKNOWN, RenderFormat::R32G32B32_FLOAT, 0, 10, 12, false},
        {{indices.get(), 0}, {vertices.get(), 120}, RenderFormat::R32_UINT, RenderFormat::R32G32B32_FLOAT, 12, 8, 12, true},
    };
    const struct {
        bool fastBuild;
        bool fastTrace;
        uint64_t scratch;
        uint64_t structure;
        uint64_t roundedScratch;
        uint64_t roundedStructure;
        VkBuildAccelerationStructureFlagsKHR flags;
    } rows[] = {
        {true, false, 1, 512, 256, 512, VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR},
        {false, true, 256, 513, 256, 768, VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR},
        {true, true, 0, 1000, 0, 1024,
         VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR | VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR},
        {false, false, 300, 1, 512, 256, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.fastBuild << row.fastTrace);
        answers.sizeQueries.clear();
        answers.sizes.buildScratchSize = row.scratch;
        answers.sizes.accelerationStructureSize = row.structure;
        rhi::RenderBottomLevelASBuildInfo info;
        info.buildData.assign(1000, 0xEE); // resized, not appended to
        rhi::fillBottomLevelASBuildInfo(info, meshes, 2, row.fastBuild, row.fastTrace, answers);
        EXPECT_EQ(info.meshCount, 2u);
        EXPECT_EQ(info.primitiveCount, 7u);
        EXPECT_EQ(info.geometryPrimitiveCounts, (std::vector<uint32_t>{3, 4}));
        EXPECT_EQ(info.preferFastBuild, row.fastBuild);
        EXPECT_EQ(info.preferFastTrace, row.fastTrace);
        EXPECT_EQ(info.scratchSize, row.roundedScratch);
        EXPECT_EQ(info.accelerationStructureSize, row.roundedStructure);
        ASSERT_EQ(info.buildData.size(), 192u);
        EXPECT_EQ(geometryAt(info.buildData, 1).geometry.triangles.vertexData.deviceAddress, 0x10000u + 120);

        ASSERT_EQ(answers.sizeQueries.size(), 1u);
        const FixedAnswers::SizeQuery& query = answers.sizeQueries[0];
        EXPECT_EQ(query.type, VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR);
        EXPECT_EQ(query.mode, VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR);
        EXPECT_EQ(query.flags, row.flags);
        ASSERT_EQ(query.geometries.size(), 2u);
        EXPECT_EQ(std::memcmp(query.geometries.data(), info.buildData.data(), 192), 0);
        EXPECT_EQ(query.maxPrimitiveCounts, (std::vector<uint32_t>{3, 4}));

        // The build reads the same records with the same flags.
        const VkAccelerationStructureBuildGeometryInfoKHR build = rhi::bottomLevelBuildOf(info, VK_NULL_HANDLE, 0x5000);
        EXPECT_EQ(build.flags, row.flags);
        EXPECT_EQ(build.geometryCount, 2u);
        EXPECT_EQ(static_cast<const void*>(build.pGeometries), static_cast<const void*>(info.buildData.data()));
        EXPECT_EQ(build.scratchData.deviceAddress, 0x5000u);
    }

    rhi::RenderBottomLevelASBuildInfo torn;
    rhi::fillBottomLevelASBuildInfo(torn, meshes, 2, false, false, answers);
    torn.buildData.resize(96);
    EXPECT_THROW(rhi::bottomLevelBuildOf(torn, VK_NULL_HANDLE, 0), std::invalid_argument);
}

TEST_F(RaytracingRecordsTest, InstancesBecome64ByteRecordsWithTheirFieldsMasked) {
    rhi::RenderTopLevelASInstance instance;
    instance.bottomLevelAS = {structures.get(), 0x200};
    for (int row = 0; row < 3; row++) {
        for (int column = 0; column < 4; column++) {
            instance.transform[row][column] = float(row * 10 + column) + 0.5f;
        }
    }
    const struct Row {
        const char* name;
        uint32_t id;
        uint32_t mask;
        uint32_t contribution;
        bool cullDisable;
        uint32_t word12; // custom index, then mask in the top byte
        uint32_t word13; // binding-table offset, then flags in the top byte
    } rows[] = {
        {"fields in range", 0x123456, 0xFF, 0x000007, false, 0xFF123456, 0x00000007},
        {"mask 0x1FF", 5, 0x1FF, 0, false, 0xFF000005, 0x00000000},
        {"an id above 24 bits", 0x7654321, 0x01, 0, false, 0x01654321, 0x00000000},
        {"a contribution above 24 bits, culling off", 0, 0x0F, 0xABCDEF12, true, 0x0F000000, 0x01CDEF12},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        instance.instanceID = row.id;
        instance.instanceMask = row.mask;
        instance.instanceContributionToHitGroupIndex = row.contribution;
        instance.cullDisable = row.cullDisable;
        answers.sizeQueries.clear();
        rhi::RenderTopLevelASBuildInfo info;
        const rhi::RenderTopLevelASInstance twice[] = {instance, instance};
        rhi::fillTopLevelASBuildInfo(info, twice, 2, true, false, answers);
        ASSERT_EQ(info.instancesBufferData.size(), 128u);
        EXPECT_EQ(info.instanceCount, 2u);
        for (size_t record = 0; record < 2; record++) {
            const size_t base = record * 64;
            for (int i = 0; i < 12; i++) {
                EXPECT_EQ(readAt<float>(info.instancesBufferData, base + 4 * i), float(i / 4 * 10 + i % 4) + 0.5f) << i;
            }
            EXPECT_EQ(readAt<uint32_t>(info.instancesBufferData, base + 48), row.word12);
            EXPECT_EQ(readAt<uint32_t>(info.instancesBufferData, base + 52), row.word13);
            EXPECT_EQ(readAt<uint64_t>(info.instancesBufferData, base + 56), 0x30200u);
        }
        ASSERT_EQ(answers.sizeQueries.size(), 1u);
        const FixedAnswers::SizeQuery& query = answers.sizeQueries[0];
        EXPECT_EQ(query.type, VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR);
        EXPECT_EQ(query.flags, VkBuildAccelerationStructureFlagsKHR(VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR));
        ASSERT_EQ(query.geometries.size(), 1u);
        EXPECT_EQ(query.geometries[0].geometryType, VK_GEOMETRY_TYPE_INSTANCES_KHR);
        EXPECT_EQ(query.geometries[0].geometry.instances.arrayOfPointers, VK_FALSE);
        EXPECT_EQ(query.maxPrimitiveCounts, std::vector<uint32_t>{2});
    }
}

TEST_F(RaytracingRecordsTest, TopLevelBuildReadsTheInstancesAtTheirAddress) {
    answers.sizes.buildScratchSize = 1;
    answers.sizes.accelerationStructureSize = 256;
    rhi::RenderTopLevelASBuildInfo info;
    rhi::fillTopLevelASBuildInfo(info, nullptr, 0, false, true, answers);
    EXPECT_TRUE(info.instancesBufferData.empty());
    EXPECT_EQ(info.scratchSize, 256u);
    EXPECT_EQ(info.accelerationStructureSize, 256u);
    EXPECT_TRUE(info.preferFastTrace);

    const VkAccelerationStructureGeometryKHR instances = rhi::topLevelGeometryOf(0x40040);
    EXPECT_EQ(instances.geometry.instances.sType, VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR);
    EXPECT_EQ(instances.geometry.instances.data.deviceAddress, 0x40040u);
    const auto dst = reinterpret_cast<VkAccelerationStructureKHR>(uintptr_t(0x77));
    const VkAccelerationStructureBuildGeometryInfoKHR build = rhi::topLevelBuildOf(info, dst, 0x9000, instances);
    EXPECT_EQ(build.type, VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR);
    EXPECT_EQ(build.mode, VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR);
    EXPECT_EQ(build.flags, VkBuildAccelerationStructureFlagsKHR(VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR));
    EXPECT_EQ(build.srcAccelerationStructure, VK_NULL_HANDLE);
    EXPECT_EQ(build.dstAccelerationStructure, dst);
    EXPECT_EQ(build.geometryCount, 1u);
    EXPECT_EQ(build.pGeometries, &instances);
    EXPECT_EQ(build.scratchData.deviceAddress, 0x9000u);
}

TEST(ShaderBindingTableTest, RecordStrideIsTheHandleAlignedTwice) {
    const struct {
        uint32_t handle, handleAlignment, baseAlignment, stride;
    } rows[] = {{32, 32, 64, 64}, {32, 64, 64, 64}, {48, 32, 64, 64}, {20, 8, 32, 32}, {32, 32, 32, 32},
                {32, 0, 0, 32},   {72, 16, 64, 128}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.handle << " " << row.handleAlignment << " " << row.baseAlignment);
        VkPhysicalDeviceRayTracingPipelinePropertiesKHR properties{};
        properties.shaderGroupHandleSize = row.handle;
        properties.shaderGroupHandleAlignment = row.handleAlignment;
        properties.shaderGroupBaseAlignment = row.baseAlignment;
        EXPECT_EQ(rhi::shaderBindingRecordStride(properties), row.stride);
    }
}

TEST(ShaderBindingTableTest, RegionsFollowOneAnotherAndEmptyOnesAreZero) {
    const rhi::RenderPipelineProgram programs[] = {{0}, {1}, {2}, {3}, {4}};
    const struct Row {
        const char* name;
        uint32_t rayGen, miss, hitGroup, callable;
        uint64_t offsets[4];
        uint64_t sizes[4];
        uint32_t strides[4];
    } rows[] = {
        {"one ray generation, two misses", 1, 2, 0, 0, {0, 64, 0, 0}, {64, 128, 0, 0}, {64, 64, 0, 0}},
        {"every region", 1, 1, 2, 1, {0, 64, 128, 256}, {64, 64, 128, 64}, {64, 64, 64, 64}},
        {"no misses", 2, 0, 1, 0, {0, 0, 128, 0}, {128, 0, 64, 0}, {64, 0, 64, 0}},
        {"nothing", 0, 0, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const rhi::RenderShaderBindingGroups groups{
            {programs, row.rayGen}, {programs, row.miss}, {programs, row.hitGroup}, {programs, row.callable}};
        const rhi::RenderShaderBindingGroupsInfo info = rhi::shaderBindingRegionsOf(groups, 64);
        const rhi::RenderShaderBindingGroupInfo* regions[] = {&info.rayGen, &info.miss, &info.hitGroup, &info.callable};
        for (int i = 0; i < 4; i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(regions[i]->offset, row.offsets[i]);
            EXPECT_EQ(regions[i]->size, row.sizes[i]);
            EXPECT_EQ(regions[i]->stride, row.strides[i]);
            EXPECT_EQ(regions[i]->startIndex, 0u);
        }
    }
}

TEST_F(RaytracingRecordsTest, TableHoldsEachProgramsHandleAtItsRecord) {
    auto shader = device.createShader("x", 1, "main", rhi::RenderShaderFormat::SPIRV);
    auto layout = device.createPipelineLayout({});
    auto pipeline = device.createComputePipeline({layout.get(), shader.get(), nullptr, 0});
    const rhi::RenderPipelineProgram rayGen[] = {{0}};
    const rhi::RenderPipelineProgram misses[] = {{2}, {1}};
    const rhi::RenderShaderBindingGroups groups{{rayGen, 1}, {misses, 2}, {}, {}};

    rhi::RenderShaderBindingTableInfo table;
    rhi::fillShaderBindingTableInfo(table, groups, *pipeline, 3, answers);
    EXPECT_EQ(answers.handleReads, std::vector<uint32_t>{3});
    EXPECT_EQ(table.groups.rayGen.offset, 0u);
    EXPECT_EQ(table.groups.miss.offset, 64u);
    EXPECT_EQ(table.groups.hitGroup.offset, 0u);
    EXPECT_EQ(table.groups.callable.offset, 0u);
    EXPECT_EQ(table.groups.rayGen.size, 64u);
    EXPECT_EQ(table.groups.miss.size, 128u);
    EXPECT_EQ(table.groups.hitGroup.size, 0u);
    EXPECT_EQ(table.groups.callable.size, 0u);
    ASSERT_EQ(table.tableBufferData.size(), 256u);
    std::vector<uint8_t> expected(256, 0);
    std::memset(expected.data() + 0, handleByte(0), 32);
    std::memset(expected.data() + 64, handleByte(2), 32);
    std::memset(expected.data() + 128, handleByte(1), 32);
    EXPECT_EQ(table.tableBufferData, expected);

    // Rays read from the table's address: the ray-generation region is one record, empty ones 0.
    const auto regions = rhi::traceRaysRegionsOf(0x80000, table.groups);
    EXPECT_EQ(regions[0].deviceAddress, 0x80000u);
    EXPECT_EQ(regions[0].stride, 64u);
    EXPECT_EQ(regions[0].size, 64u);
    EXPECT_EQ(regions[1].deviceAddress, 0x80040u);
    EXPECT_EQ(regions[1].stride, 64u);
    EXPECT_EQ(regions[1].size, 128u);
    for (int i = 2; i < 4; i++) {
        EXPECT_EQ(regions[i].deviceAddress, 0u) << i;
        EXPECT_EQ(regions[i].stride, 0u) << i;
        EXPECT_EQ(regions[i].size, 0u) << i;
    }
}

TEST(ShaderBindingTableTest, TraceRegionsStartAtTheStartIndexAndRayGenerationIsOneRecord) {
    rhi::RenderShaderBindingGroupsInfo groups;
    groups.rayGen = {0, 128, 64, 1};    // two records, the second one used
    groups.miss = {128, 192, 64, 2};
    groups.hitGroup = {320, 64, 64, 0};
    groups.callable = {384, 0, 0, 3};   // empty: address 0 whatever its start
    const auto regions = rhi::traceRaysRegionsOf(0x1000, groups);
    EXPECT_EQ(regions[0].deviceAddress, 0x1000u + 64);
    EXPECT_EQ(regions[0].size, 64u);
    EXPECT_EQ(regions[1].deviceAddress, 0x1000u + 128 + 128);
    EXPECT_EQ(regions[1].size, 192u);
    EXPECT_EQ(regions[2].deviceAddress, 0x1000u + 320);
    EXPECT_EQ(regions[3].deviceAddress, 0u);
}

TEST_F(RaytracingRecordsTest, FailedHandleReadPrintsItsLineAndLeavesTheTableAlone) {
    auto shader = device.createShader("x", 1, "main", rhi::RenderShaderFormat::SPIRV);
    auto layout = device.createPipelineLayout({});
    auto pipeline = device.createComputePipeline({layout.get(), shader.get(), nullptr, 0});
    const rhi::RenderPipelineProgram programs[] = {{0}, {1}};
    const rhi::RenderShaderBindingGroups groups{{programs, 1}, {programs + 1, 1}, {}, {}};

    rhi::RenderShaderBindingTableInfo table;
    table.tableBufferData.assign(7, 0x5A);
    table.groups.miss = {1, 2, 3, 4};
    const rhi::RenderShaderBindingTableInfo before = table;
    auto same = [&before](const rhi::RenderShaderBindingTableInfo& t) {
        return t.tableBufferData == before.tableBufferData && t.groups.miss.offset == 1 && t.groups.miss.size == 2 &&
               t.groups.miss.stride == 3 && t.groups.miss.startIndex == 4 && t.groups.rayGen.size == 0;
    };

    const struct {
        VkResult result;
        const char* line;
    } rows[] = {
        {VK_ERROR_OUT_OF_HOST_MEMORY, "vkGetRayTracingShaderGroupHandlesKHR failed with error code 0xFFFFFFFF.\n"},
        {VK_ERROR_DEVICE_LOST, "vkGetRayTracingShaderGroupHandlesKHR failed with error code 0xFFFFFFFC.\n"},
        {VK_INCOMPLETE, "vkGetRayTracingShaderGroupHandlesKHR failed with error code 0x5.\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        answers.handleResult = row.result;
        testing::internal::CaptureStderr();
        rhi::fillShaderBindingTableInfo(table, groups, *pipeline, 2, answers);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.line);
        EXPECT_TRUE(same(table));
    }

    // A program past the pipeline's groups is refused before anything is read.
    answers.handleResult = VK_SUCCESS;
    answers.handleReads.clear();
    const rhi::RenderPipelineProgram past[] = {{2}};
    try {
        rhi::fillShaderBindingTableInfo(table, {{programs, 1}, {}, {past, 1}, {}}, *pipeline, 2, answers);
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Shader binding table names program 2, but the pipeline has 2 shader groups");
    }
    EXPECT_TRUE(answers.handleReads.empty());
    EXPECT_TRUE(same(table));
}

// Module handles stand for the two library shaders.
const rhi::RenderShader* firstShader = nullptr;
VkShaderModule moduleOfShader(const rhi::RenderShader* shader) {
    return reinterpret_cast<VkShaderModule>(uintptr_t(shader == firstShader ? 0x100 : 0x200));
}

struct PipelineDesc {
    rhi::RenderSpecConstant constants[2] = {{5, 7}, {9, 11}};
    rhi::RenderSpecConstant lateConstant[1] = {{1, 0xDEAD}};
    rhi::RenderRaytracingPipelineLibrarySymbol first[5] = {
        {"rgen", SymbolType::RAYGEN, nullptr, nullptr, 0},
        {"miss_main", SymbolType::MISS, "miss", nullptr, 0},
        {"chit", SymbolType::CLOSEST_HIT, nullptr, nullptr, 0},
        {"ahit", SymbolType::ANY_HIT, "anyhit", nullptr, 0},
        {"call", SymbolType::CALLABLE, nullptr, lateConstant, 1},
    };
    rhi::RenderRaytracingPipelineLibrarySymbol second[2] = {
        {"miss2", SymbolType::MISS, nullptr, constants, 2},
        {"isect", SymbolType::INTERSECTION, "sphere", nullptr, 0},
    };
    rhi::RenderRaytracingPipelineLibrary libraries[2];
    rhi::RenderRaytracingPipelineHitGroup hitGroups[2] = {
        {"closestOnly", "chit", nullptr, nullptr},
        {"everything", "chit", "anyhit", "sphere"},
    };
    rhi::RenderRaytracingPipelineDesc desc;

    PipelineDesc(const rhi::RenderShader* a, const rhi::RenderShader* b, const rhi::RenderPipelineLayout* layout) {
        libraries[0] = {a, first, 5};
        libraries[1] = {b, second, 2};
        desc = {libraries, 2, hitGroups, 2, layout, 32, 8, 1};
    }
};

TEST_F(RaytracingRecordsTest, PipelineGroupsStagesAndProgramsFollowTheSymbols) {
    auto a = device.createShader("a", 1, "unused", rhi::RenderShaderFormat::SPIRV);
    auto b = device.createShader("b", 1, "unused", rhi::RenderShaderFormat::SPIRV);
    firstShader = a.get();
    PipelineDesc given(a.get(), b.get(), nullptr);
    rhi::RaytracingPipelineRecord record;
    record.stages.resize(3); // emptied first
    rhi::buildRaytracingPipelineRecord(given.desc, moduleOfShader, record);

    // Every symbol is a stage, in order, entered by its import name.
    const struct {
        VkShaderStageFlagBits stage;
        uintptr_t module;
        const char* entry;
    } stages[] = {
        {VK_SHADER_STAGE_RAYGEN_BIT_KHR, 0x100, "rgen"},       {VK_SHADER_STAGE_MISS_BIT_KHR, 0x100, "miss_main"},
        {VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR, 0x100, "chit"},  {VK_SHADER_STAGE_ANY_HIT_BIT_KHR, 0x100, "ahit"},
        {VK_SHADER_STAGE_CALLABLE_BIT_KHR, 0x100, "call"},     {VK_SHADER_STAGE_MISS_BIT_KHR, 0x200, "miss2"},
        {VK_SHADER_STAGE_INTERSECTION_BIT_KHR, 0x200, "isect"},
    };
    ASSERT_EQ(record.stages.size(), 7u);
    for (size_t i = 0; i < 7; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(record.stages[i].sType, VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
        EXPECT_EQ(record.stages[i].stage, stages[i].stage);
        EXPECT_EQ(uintptr_t(record.stages[i].module), stages[i].module);
        EXPECT_STREQ(record.stages[i].pName, stages[i].entry);
    }
    // Constants per symbol: ids, offsets 4 x j, size 4, their values as data.
    for (size_t i : {0, 1, 2, 3, 6}) {
        EXPECT_EQ(record.stages[i].pSpecializationInfo, nullptr) << i;
    }
    const VkSpecializationInfo* callable = record.stages[4].pSpecializationInfo;
    ASSERT_NE(callable, nullptr);
    ASSERT_EQ(callable->mapEntryCount, 1u);
    EXPECT_EQ(callable->pMapEntries[0].constantID, 1u);
    EXPECT_EQ(callable->pMapEntries[0].offset, 0u);
    EXPECT_EQ(callable->dataSize, 4u);
    EXPECT_EQ(static_cast<const uint32_t*>(callable->pData)[0], 0xDEADu);
    const VkSpecializationInfo* miss2 = record.stages[5].pSpecializationInfo;
    ASSERT_NE(miss2, nullptr);
    ASSERT_EQ(miss2->mapEntryCount, 2u);
    EXPECT_EQ(miss2->dataSize, 8u);
    EXPECT_EQ(miss2->pMapEntries[0].constantID, 5u);
    EXPECT_EQ(miss2->pMapEntries[0].offset, 0u);
    EXPECT_EQ(miss2->pMapEntries[0].size, 4u);
    EXPECT_EQ(miss2->pMapEntries[1].constantID, 9u);
    EXPECT_EQ(miss2->pMapEntries[1].offset, 4u);
    EXPECT_EQ(static_cast<const uint32_t*>(miss2->pData)[0], 7u);
    EXPECT_EQ(static_cast<const uint32_t*>(miss2->pData)[1], 11u);

    // Ray generation and misses get general groups; each hit group a triangles group; the callable
    // symbol none.
    constexpr uint32_t unused = VK_SHADER_UNUSED_KHR;
    const struct {
        VkRayTracingShaderGroupTypeKHR type;
        uint32_t general, closestHit, anyHit, intersection;
    } groups[] = {
        {VK_RAY_TRACING_SHADER_GROUP_TYPE_GENERAL_KHR, 0, unused, unused, unused},
        {VK_RAY_TRACING_SHADER_GROUP_TYPE_GENERAL_KHR, 1, unused, unused, unused},
        {VK_RAY_TRACING_SHADER_GROUP_TYPE_GENERAL_KHR, 5, unused, unused, unused},
        {VK_RAY_TRACING_SHADER_GROUP_TYPE_TRIANGLES_HIT_GROUP_KHR, unused, 2, unused, unused},
        {VK_RAY_TRACING_SHADER_GROUP_TYPE_TRIANGLES_HIT_GROUP_KHR, unused, 2, 3, 6},
    };
    ASSERT_EQ(record.groups.size(), 5u);
    for (size_t i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(record.groups[i].sType, VK_STRUCTURE_TYPE_RAY_TRACING_SHADER_GROUP_CREATE_INFO_KHR);
        EXPECT_EQ(record.groups[i].type, groups[i].type);
        EXPECT_EQ(record.groups[i].generalShader, groups[i].general);
        EXPECT_EQ(record.groups[i].closestHitShader, groups[i].closestHit);
        EXPECT_EQ(record.groups[i].anyHitShader, groups[i].anyHit);
        EXPECT_EQ(record.groups[i].intersectionShader, groups[i].intersection);
    }

    // Exports by their export name, or the import name without one; callables and hit shaders
    // have no program.
    const std::unordered_map<std::string, rhi::RenderPipelineProgram>& map = record.nameProgramMap;
    ASSERT_EQ(map.size(), 5u);
    const std::pair<const char*, uint32_t> programs[] = {
        {"rgen", 0}, {"miss", 1}, {"miss2", 2}, {"closestOnly", 3}, {"everything", 4}};
    for (const auto& [name, index] : programs) {
        SCOPED_TRACE(name);
        EXPECT_EQ(rhi::programOf(map, name).programIndex, index);
    }
    for (const char* absent : {"miss_main", "call", "chit", "anyhit"}) {
        SCOPED_TRACE(absent);
        EXPECT_EQ(map.count(absent), 0u);
    }
    try {
        rhi::programOf(map, "call");
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Ray-tracing pipeline has no program named \"call\"");
    }
}

TEST_F(RaytracingRecordsTest, PipelineDescsTheDriverCannotTakeAreRefused) {
    auto a = device.createShader("a", 1, "unused", rhi::RenderShaderFormat::SPIRV);
    const struct Row {
        const char* name;
        void (*edit)(PipelineDesc&);
        const char* text;
    } rows[] = {
        {"a hit group naming an import name that is exported under another",
         [](PipelineDesc& d) { d.hitGroups[1].anyHitName = "ahit"; },
         "Ray-tracing hit group \"everything\" names \"ahit\", which no library symbol exports"},
        {"a hit group naming nothing there is",
         [](PipelineDesc& d) { d.hitGroups[0].closestHitName = "nowhere"; },
         "Ray-tracing hit group \"closestOnly\" names \"nowhere\", which no library symbol exports"},
        {"a symbol of no type", [](PipelineDesc& d) { d.first[2].type = SymbolType::UNKNOWN; },
         "Ray-tracing library symbol \"chit\" has type 0, which selects no shader stage"},
        {"a symbol past the types", [](PipelineDesc& d) { d.second[0].type = SymbolType(7); },
         "Ray-tracing library symbol \"miss2\" has type 7, which selects no shader stage"},
        {"a symbol without an import name", [](PipelineDesc& d) { d.second[1].importName = nullptr; },
         "Ray-tracing library symbol 1 of library 1 has no import name"},
        {"a hit group without a name", [](PipelineDesc& d) { d.hitGroups[1].hitGroupName = nullptr; },
         "Ray-tracing hit group 1 has no name"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PipelineDesc given(a.get(), a.get(), nullptr);
        row.edit(given);
        rhi::RaytracingPipelineRecord record;
        try {
            rhi::buildRaytracingPipelineRecord(given.desc, moduleOfShader, record);
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), row.text);
        }
    }
}

} // namespace
