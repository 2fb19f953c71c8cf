// Ray tracing in the Vulkan driver, on the machine's software rasteriser with validation on. The
// rasteriser has no ray tracing: every ray-tracing operation must be refused before it reaches an
// entry point, which on this device is null or a loader stub of an extension it never enabled.
// With the capability switched on by hand, stand-ins take the place of those entry points and give
// the driver's answers and failures, so the calls the driver makes, and the lines it prints, are
// seen without a ray-tracing device.
#include "gpu_fixture.hpp"
#include "rhi/vulkan_buffer.hpp"
#include "rhi/vulkan_command_list.hpp"
#include "rhi/vulkan_descriptor_set.hpp"
#include "rhi/vulkan_device.hpp"
#include "rhi/vulkan_pipeline.hpp"
#include "rhi/vulkan_raytracing.hpp"
#include "seams/entry_point_swap.hpp"
#include "test_shaders.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using rhi::RenderFormat;
using SymbolType = rhi::RenderRaytracingPipelineLibrarySymbolType;
using rhi_test::thrownText;
namespace BufferFlag = rhi::RenderBufferFlag;

using VulkanRaytracingTest = rhi_test::GpuTest;

std::string refusal(const char* operation) {
    return std::string(operation) + " needs the raytracing capability, which the device does not report";
}

// Puts a stand-in into one of volk's entry points for the life of the object, whatever the slot
// held (null or a stub on this device), and puts that back afterwards.
template <auto& Slot>
class StandIn {
public:
    using Pfn = std::remove_reference_t<decltype(Slot)>;
    explicit StandIn(Pfn standIn) : saved(Slot) { Slot = standIn; }
    ~StandIn() { Slot = saved; }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

private:
    Pfn saved;
};

template <typename Handle>
Handle fakeHandle(uintptr_t value) {
    return reinterpret_cast<Handle>(value);
}

const VkAccelerationStructureKHR StructureHandle = fakeHandle<VkAccelerationStructureKHR>(0xA5A50000);
const VkPipeline PipelineHandle = fakeHandle<VkPipeline>(0xB1B10000);

// What the stand-ins answer and what they saw. One test at a time uses it.
struct StandInDriver {
    unsigned calls = 0; // calls into any ray-tracing stand-in
    VkResult createStructureResult = VK_SUCCESS;
    std::vector<VkAccelerationStructureCreateInfoKHR> structuresCreated;
    std::vector<VkAccelerationStructureKHR> structuresDestroyed;
    VkResult createPipelineResult = VK_SUCCESS;
    struct CreatedPipeline {
        VkDeferredOperationKHR deferred;
        VkPipelineCache cache;
        uint32_t createInfoCount;
        std::vector<VkShaderStageFlagBits> stages;
        std::vector<VkShaderModule> modules;
        std::vector<std::string> entryPoints;
        std::vector<VkRayTracingShaderGroupCreateInfoKHR> groups;
        uint32_t maxRecursionDepth;
        VkPipelineLayout layout;
        bool library;
    };
    std::vector<CreatedPipeline> pipelinesCreated;
    std::vector<VkPipeline> pipelinesDestroyed;
    VkResult handlesResult = VK_SUCCESS;
    struct HandleRead {
        VkPipeline pipeline;
        uint32_t first, count;
        size_t dataSize;
    };
    std::vector<HandleRead> handleReads;
    VkAccelerationStructureBuildSizesInfoKHR sizes{};
    struct SizeQuery {
        VkAccelerationStructureBuildTypeKHR buildType;
        VkAccelerationStructureTypeKHR type;
        uint32_t geometryCount;
        std::vector<uint32_t> maxPrimitiveCounts;
    };
    std::vector<SizeQuery> sizeQueries;
    struct Trace {
        std::array<VkStridedDeviceAddressRegionKHR, 4> regions;
        uint32_t width, height, depth;
    };
    std::vector<Trace> traces;
    struct Build {
        VkAccelerationStructureBuildGeometryInfoKHR info;
        std::vector<VkAccelerationStructureGeometryKHR> geometries;
        std::vector<VkAccelerationStructureBuildRangeInfoKHR> ranges;
    };
    std::vector<Build> builds;
};

StandInDriver standIn;

// Every ray-tracing entry point the driver may call, taken by the stand-ins above.
class RaytracingStandIns {
public:
    RaytracingStandIns() { standIn = StandInDriver{}; }

private:
    StandIn<vkCreateAccelerationStructureKHR> createStructure{
        [](VkDevice, const VkAccelerationStructureCreateInfoKHR* info, const VkAllocationCallbacks*,
           VkAccelerationStructureKHR* structure) {
            standIn.calls++;
            standIn.structuresCreated.push_back(*info);
            *structure = standIn.createStructureResult == VK_SUCCESS ? StructureHandle : VK_NULL_HANDLE;
            return standIn.createStructureResult;
        }};
    StandIn<vkDestroyAccelerationStructureKHR> destroyStructure{
        [](VkDevice, VkAccelerationStructureKHR structure, const VkAllocationCallbacks*) {
            standIn.calls++;
            standIn.structuresDestroyed.push_back(structure);
        }};
    StandIn<vkGetAccelerationStructureBuildSizesKHR> buildSizes{
        [](VkDevice, VkAccelerationStructureBuildTypeKHR buildType, const VkAccelerationStructureBuildGeometryInfoKHR* build,
           const uint32_t* counts, VkAccelerationStructureBuildSizesInfoKHR* sizes) {
            standIn.calls++;
            standIn.sizeQueries.push_back({buildType, build->type, build->geometryCount,
                                           std::vector<uint32_t>(counts, counts + build->geometryCount)});
            sizes->accelerationStructureSize = standIn.sizes.accelerationStructureSize;
            sizes->buildScratchSize = standIn.sizes.buildScratchSize;
            sizes->updateScratchSize = standIn.sizes.updateScratchSize;
        }};
    StandIn<vkCreateRayTracingPipelinesKHR> createPipelines{
        [](VkDevice, VkDeferredOperationKHR deferred, VkPipelineCache cache, uint32_t count,
           const VkRayTracingPipelineCreateInfoKHR* infos, const VkAllocationCallbacks*, VkPipeline* pipelines) {
            standIn.calls++;
            const VkRayTracingPipelineCreateInfoKHR& info = infos[0];
            StandInDriver::CreatedPipeline seen{deferred, cache, count, {}, {}, {},
                                                {info.pGroups, info.pGroups + info.groupCount},
                                                info.maxPipelineRayRecursionDepth, info.layout,
                                                info.pLibraryInfo != nullptr || info.pLibraryInterface != nullptr};
            for (uint32_t i = 0; i < info.stageCount; i++) {
                seen.stages.push_back(info.pStages[i].stage);
                seen.modules.push_back(info.pStages[i].module);
                seen.entryPoints.emplace_back(info.pStages[i].pName);
            }
            standIn.pipelinesCreated.push_back(seen);
            pipelines[0] = standIn.createPipelineResult == VK_SUCCESS ? PipelineHandle : VK_NULL_HANDLE;
            return standIn.createPipelineResult;
        }};
    StandIn<vkGetRayTracingShaderGroupHandlesKHR> groupHandles{
        [](VkDevice, VkPipeline pipeline, uint32_t first, uint32_t count, size_t dataSize, void* data) {
            standIn.calls++;
            standIn.handleReads.push_back({pipeline, first, count, dataSize});
            if (standIn.handlesResult == VK_SUCCESS) {
                for (uint32_t group = 0; group < count; group++) {
                    std::memset(static_cast<uint8_t*>(data) + group * 32, 0xC0 + group, 32);
                }
            }
            return standIn.handlesResult;
        }};
    StandIn<vkCmdTraceRaysKHR> traceRays{
        [](VkCommandBuffer, const VkStridedDeviceAddressRegionKHR* rayGen, const VkStridedDeviceAddressRegionKHR* miss,
           const VkStridedDeviceAddressRegionKHR* hit, const VkStridedDeviceAddressRegionKHR* callable, uint32_t width,
           uint32_t height, uint32_t depth) {
            standIn.calls++;
            standIn.traces.push_back({{*rayGen, *miss, *hit, *callable}, width, height, depth});
        }};
    StandIn<vkCmdBuildAccelerationStructuresKHR> buildStructures{
        [](VkCommandBuffer, uint32_t count, const VkAccelerationStructureBuildGeometryInfoKHR* infos,
           const VkAccelerationStructureBuildRangeInfoKHR* const* ranges) {
            standIn.calls++;
            for (uint32_t i = 0; i < count; i++) {
                const VkAccelerationStructureBuildGeometryInfoKHR& info = infos[i];
                standIn.builds.push_back({info,
                                          {info.pGeometries, info.pGeometries + info.geometryCount},
                                          {ranges[i], ranges[i] + info.geometryCount}});
            }
        }};
};

// Destroys of the stand-in pipeline are kept from the rasteriser and counted; others go through.
class StandInPipelineDestroys {
    using Swap = rhi_test::EntryPointSwap<vkDestroyPipeline>;

public:
    StandInPipelineDestroys()
        : swap([](VkDevice device, VkPipeline pipeline, const VkAllocationCallbacks* allocator) {
              if (pipeline == PipelineHandle) {
                  standIn.pipelinesDestroyed.push_back(pipeline);
              } else {
                  Swap::original()(device, pipeline, allocator);
              }
          }) {}

private:
    Swap swap;
};

rhi::VulkanDevice& vulkan(rhi::RenderDevice& device) {
    return static_cast<rhi::VulkanDevice&>(device);
}

VkBuffer handleOf(const rhi::RenderBuffer& buffer) {
    return static_cast<const rhi::VulkanBuffer&>(buffer).vk;
}

TEST_F(VulkanRaytracingTest, EveryRayTracingOperationIsRefusedOnADeviceWithoutIt) {
    auto device = renderInterface->createDevice("");
    ASSERT_NE(device, nullptr);
    ASSERT_FALSE(device->getCapabilities().raytracing);
    EXPECT_FALSE(vulkan(*device).isExtensionEnabled("VK_KHR_ray_tracing_pipeline"));
    EXPECT_FALSE(vulkan(*device).isExtensionEnabled("VK_KHR_acceleration_structure"));
    RaytracingStandIns standIns; // count any call that slips through

    auto buffer = device->createBuffer({1024, rhi::RenderHeapType::DEFAULT, BufferFlag::STORAGE, false});
    auto layout = device->createPipelineLayout({});
    const rhi::RenderDescriptorRange range{rhi::RenderDescriptorRangeType::CONSTANT_BUFFER, 1, 0, nullptr};
    auto set = device->createDescriptorSet({&range, 1, false, 0});
    auto queue = device->createCommandQueue(rhi::RenderCommandListType::DIRECT);
    auto list = queue->createCommandList();
    auto fence = device->createCommandFence();
    class ForeignStructure : public rhi::RenderAccelerationStructure {} structure;
    rhi::RenderBottomLevelASBuildInfo bottom;
    rhi::RenderTopLevelASBuildInfo top;
    rhi::RenderShaderBindingTableInfo table;
    const rhi::RenderBottomLevelASMesh mesh{{}, {buffer.get(), 0}, RenderFormat::UNKNOWN, RenderFormat::R32G32B32_FLOAT,
                                            0, 3, 12, true};
    const rhi::RenderTopLevelASInstance instance{};
    const rhi::RenderRaytracingPipelineLibrarySymbol symbol{"main", SymbolType::RAYGEN, nullptr, nullptr, 0};
    auto shader = rhi_test::createShader(*device, constants_comp);
    const rhi::RenderRaytracingPipelineLibrary library{shader.get(), &symbol, 1};
    const uint32_t pushed = 0;

    list->begin();
    const struct Row {
        const char* operation;
        std::function<void()> call;
    } rows[] = {
        {"createRaytracingPipeline",
         [&] { device->createRaytracingPipeline({&library, 1, nullptr, 0, layout.get(), 0, 0, 1}, nullptr); }},
        {"createAccelerationStructure",
         [&] { device->createAccelerationStructure({rhi::RenderAccelerationStructureType::TOP_LEVEL, {buffer.get(), 0}, 256}); }},
        {"setBottomLevelASBuildInfo", [&] { device->setBottomLevelASBuildInfo(bottom, &mesh, 1, true, false); }},
        {"setTopLevelASBuildInfo", [&] { device->setTopLevelASBuildInfo(top, &instance, 1, true, false); }},
        {"setShaderBindingTableInfo", [&] { device->setShaderBindingTableInfo(table, {}, nullptr, nullptr, 0); }},
        {"setAccelerationStructure", [&] { set->setAccelerationStructure(0, &structure); }},
        {"traceRays", [&] { list->traceRays(8, 8, 1, {buffer.get(), 0}, {}); }},
        {"setRaytracingPipelineLayout", [&] { list->setRaytracingPipelineLayout(layout.get()); }},
        {"setRaytracingPushConstants", [&] { list->setRaytracingPushConstants(0, &pushed, 0, 4); }},
        {"setRaytracingDescriptorSet", [&] { list->setRaytracingDescriptorSet(set.get(), 0); }},
        {"buildBottomLevelAS", [&] { list->buildBottomLevelAS(&structure, {buffer.get(), 0}, bottom); }},
        {"buildTopLevelAS", [&] { list->buildTopLevelAS(&structure, {buffer.get(), 0}, {buffer.get(), 0}, top); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.operation);
        EXPECT_EQ(thrownText<std::runtime_error>(row.call, {}), refusal(row.operation));
    }
    list->end();
    EXPECT_EQ(standIn.calls, 0u);
    EXPECT_TRUE(bottom.buildData.empty());
    EXPECT_TRUE(top.instancesBufferData.empty());
    EXPECT_TRUE(table.tableBufferData.empty());

    // The list is still whole: it runs and completes.
    const rhi::RenderCommandList* lists[] = {list.get()};
    EXPECT_NE(queue->executeCommandLists(lists, 1, nullptr, nullptr, 0, nullptr, 0, fence.get()), 0u);
    queue->waitForCommandFence(fence.get());
}

// A rasteriser device told it has ray tracing, its ray-tracing entry points stood in for.
class VulkanRaytracingStandInTest : public VulkanRaytracingTest {
protected:
    void SetUp() override {
        VulkanRaytracingTest::SetUp();
        device = renderInterface->createDevice("");
        ASSERT_NE(device, nullptr);
        rhi::VulkanDevice& vk = vulkan(*device);
        // Addresses are real: the buffers below have them.
        ASSERT_TRUE(vk.capabilities.bufferDeviceAddress);
        vk.capabilities.raytracing = true;
        vk.rayTracingPipelineProperties.shaderGroupHandleSize = 32;
        vk.rayTracingPipelineProperties.shaderGroupHandleAlignment = 32;
        vk.rayTracingPipelineProperties.shaderGroupBaseAlignment = 64;
        vk.rayTracingPipelineProperties.maxRayRecursionDepth = 2;
        standIns = std::make_unique<RaytracingStandIns>();
    }

    void TearDown() override {
        // Objects go, last kept first, before the stand-ins they are destroyed through.
        while (!objects.empty()) {
            objects.pop_back();
        }
        standIns.reset();
        device.reset();
    }

    // Buffers with device addresses that need nothing the rasteriser lacks.
    rhi::RenderBuffer& buffer(uint64_t size) {
        return keep(device->createBuffer({size, rhi::RenderHeapType::DEFAULT, BufferFlag::CONSTANT, false}));
    }

    template <typename T>
    T& keep(std::unique_ptr<T> object) {
        T& kept = *object;
        objects.push_back(std::shared_ptr<void>(std::move(object)));
        return kept;
    }

    std::unique_ptr<rhi::RenderDevice> device;
    std::unique_ptr<RaytracingStandIns> standIns;
    std::vector<std::shared_ptr<void>> objects;
};

TEST_F(VulkanRaytracingStandInTest, StructuresAreMadeInTheirBufferAndAFailureLeavesThemEmpty) {
    rhi::RenderBuffer& home = buffer(4096);
    const struct Row {
        const char* name;
        rhi::RenderAccelerationStructureType type;
        VkResult result;
        VkAccelerationStructureTypeKHR vkType;
        const char* line;
    } rows[] = {
        {"top level", rhi::RenderAccelerationStructureType::TOP_LEVEL, VK_SUCCESS,
         VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR, ""},
        {"bottom level", rhi::RenderAccelerationStructureType::BOTTOM_LEVEL, VK_SUCCESS,
         VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR, ""},
        {"no type", rhi::RenderAccelerationStructureType::UNKNOWN, VK_SUCCESS, VK_ACCELERATION_STRUCTURE_TYPE_MAX_ENUM_KHR, ""},
        {"refused by the driver", rhi::RenderAccelerationStructureType::TOP_LEVEL, VK_ERROR_OUT_OF_DEVICE_MEMORY,
         VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR, "vkCreateAccelerationStructureKHR failed with error code 0xFFFFFFFE.\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        standIn.structuresCreated.clear();
        standIn.structuresDestroyed.clear();
        standIn.createStructureResult = row.result;
        std::unique_ptr<rhi::RenderAccelerationStructure> structure;
        testing::internal::CaptureStderr();
        structure = device->createAccelerationStructure({row.type, {&home, 768}, 1024});
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.line);
        ASSERT_NE(structure, nullptr);
        auto& made = static_cast<rhi::VulkanAccelerationStructure&>(*structure);
        EXPECT_EQ(made.vk, row.result == VK_SUCCESS ? StructureHandle : VK_NULL_HANDLE);
        EXPECT_EQ(made.type, row.type);
        ASSERT_EQ(standIn.structuresCreated.size(), 1u);
        const VkAccelerationStructureCreateInfoKHR& info = standIn.structuresCreated[0];
        EXPECT_EQ(info.sType, VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_CREATE_INFO_KHR);
        EXPECT_EQ(info.createFlags, 0u);
        EXPECT_EQ(info.buffer, handleOf(home));
        EXPECT_EQ(info.offset, 768u);
        EXPECT_EQ(info.size, 1024u);
        EXPECT_EQ(info.type, row.vkType);
        EXPECT_EQ(info.deviceAddress, 0u);
        structure.reset();
        // The structure goes with its object; the buffer stays.
        EXPECT_EQ(standIn.structuresDestroyed,
                  row.result == VK_SUCCESS ? std::vector<VkAccelerationStructureKHR>{StructureHandle}
                                           : std::vector<VkAccelerationStructureKHR>{});
    }
    EXPECT_THROW(device->createAccelerationStructure({rhi::RenderAccelerationStructureType::TOP_LEVEL, {}, 256}),
                 std::invalid_argument);
}

TEST_F(VulkanRaytracingStandInTest, DescriptorSetsNameTheStructure) {
    standIn.createStructureResult = VK_SUCCESS;
    auto& structure = keep(device->createAccelerationStructure(
        {rhi::RenderAccelerationStructureType::TOP_LEVEL, {&buffer(1024), 0}, 1024}));
    // The set's own binding is a constant buffer: the rasteriser cannot make a structure binding,
    // and the write is taken before it reaches the driver.
    const rhi::RenderDescriptorRange ranges[] = {{rhi::RenderDescriptorRangeType::CONSTANT_BUFFER, 1, 0, nullptr},
                                                 {rhi::RenderDescriptorRangeType::CONSTANT_BUFFER, 2, 3, nullptr}};
    auto& set = keep(device->createDescriptorSet({ranges, 2, false, 0}));
    struct Seen {
        uint32_t binding, element, count;
        VkStructureType chained;
        uint32_t structureCount;
        VkAccelerationStructureKHR structure;
    };
    std::vector<Seen> seen;
    rhi_test::EntryPointSwap<vkUpdateDescriptorSets> update(
        [&](VkDevice, uint32_t, const VkWriteDescriptorSet* writes, uint32_t, const VkCopyDescriptorSet*) {
            const auto* chained = static_cast<const VkWriteDescriptorSetAccelerationStructureKHR*>(writes[0].pNext);
            ASSERT_NE(chained, nullptr);
            seen.push_back({writes[0].dstBinding, writes[0].dstArrayElement, writes[0].descriptorCount, chained->sType,
                            chained->accelerationStructureCount, chained->pAccelerationStructures[0]});
        });
    set.setAccelerationStructure(2, &structure);
    set.setAccelerationStructure(1, nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].binding, 3u);
    EXPECT_EQ(seen[0].element, 1u);
    EXPECT_EQ(seen[0].count, 1u);
    EXPECT_EQ(seen[0].chained, VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET_ACCELERATION_STRUCTURE_KHR);
    EXPECT_EQ(seen[0].structureCount, 1u);
    EXPECT_EQ(seen[0].structure, StructureHandle);
}

// Two libraries of the constants shader: ray generation and two misses, a closest-hit symbol found
// by its import name, and one hit group.
struct TwoLibraries {
    rhi::RenderRaytracingPipelineLibrarySymbol first[2] = {{"rgen", SymbolType::RAYGEN, nullptr, nullptr, 0},
                                                           {"miss_a", SymbolType::MISS, "missA", nullptr, 0}};
    rhi::RenderRaytracingPipelineLibrarySymbol second[2] = {{"miss_b", SymbolType::MISS, nullptr, nullptr, 0},
                                                            {"chit", SymbolType::CLOSEST_HIT, nullptr, nullptr, 0}};
    rhi::RenderRaytracingPipelineLibrary libraries[2];
    rhi::RenderRaytracingPipelineHitGroup hitGroup{"hit", "chit", nullptr, nullptr};

    TwoLibraries(const rhi::RenderShader* a, const rhi::RenderShader* b) {
        libraries[0] = {a, first, 2};
        libraries[1] = {b, second, 2};
    }
    rhi::RenderRaytracingPipelineDesc desc(const rhi::RenderPipelineLayout* layout, uint32_t depth) const {
        return {libraries, 2, &hitGroup, 1, layout, 0, 0, depth};
    }
};

TEST_F(VulkanRaytracingStandInTest, PipelinesHandTheirStagesAndGroupsToTheDriver) {
    auto& a = keep(rhi_test::createShader(*device, constants_comp));
    auto& b = keep(rhi_test::createShader(*device, seen_comp));
    const rhi::RenderDescriptorRange range{rhi::RenderDescriptorRangeType::CONSTANT_BUFFER, 1, 0, nullptr};
    const rhi::RenderDescriptorSetDesc sets[] = {{&range, 1, false, 0}, {&range, 1, false, 0}};
    auto& layout = keep(device->createPipelineLayout({nullptr, 0, sets, 2}));
    const TwoLibraries libraries(&a, &b);
    const StandInPipelineDestroys destroys;

    auto pipeline = device->createRaytracingPipeline(libraries.desc(&layout, 2), nullptr);
    auto& made = static_cast<rhi::VulkanRaytracingPipeline&>(*pipeline);
    EXPECT_EQ(made.vk, PipelineHandle);
    EXPECT_EQ(made.groupCount, 4u);
    EXPECT_EQ(made.descriptorSetCount, 2u);
    ASSERT_EQ(standIn.pipelinesCreated.size(), 1u);
    const StandInDriver::CreatedPipeline& created = standIn.pipelinesCreated[0];
    EXPECT_EQ(created.deferred, VK_NULL_HANDLE);
    EXPECT_EQ(created.cache, vulkan(*device).pipelineCache);
    EXPECT_EQ(created.createInfoCount, 1u);
    EXPECT_FALSE(created.library);
    EXPECT_EQ(created.maxRecursionDepth, 2u);
    EXPECT_EQ(created.layout, static_cast<rhi::VulkanPipelineLayout&>(layout).vk);
    const VkShaderModule moduleA = static_cast<rhi::VulkanShader&>(a).shaderModule;
    const VkShaderModule moduleB = static_cast<rhi::VulkanShader&>(b).shaderModule;
    EXPECT_EQ(created.stages, (std::vector<VkShaderStageFlagBits>{VK_SHADER_STAGE_RAYGEN_BIT_KHR, VK_SHADER_STAGE_MISS_BIT_KHR,
                                                                  VK_SHADER_STAGE_MISS_BIT_KHR,
                                                                  VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR}));
    EXPECT_EQ(created.modules, (std::vector<VkShaderModule>{moduleA, moduleA, moduleB, moduleB}));
    EXPECT_EQ(created.entryPoints, (std::vector<std::string>{"rgen", "miss_a", "miss_b", "chit"}));
    ASSERT_EQ(created.groups.size(), 4u);
    EXPECT_EQ(created.groups[3].type, VK_RAY_TRACING_SHADER_GROUP_TYPE_TRIANGLES_HIT_GROUP_KHR);
    EXPECT_EQ(created.groups[3].closestHitShader, 3u);
    EXPECT_EQ(created.groups[3].anyHitShader, VK_SHADER_UNUSED_KHR);
    EXPECT_EQ(created.groups[3].intersectionShader, VK_SHADER_UNUSED_KHR);
    EXPECT_EQ(created.groups[2].generalShader, 2u);
    // getProgram answers from the map.
    EXPECT_EQ(pipeline->getProgram("rgen").programIndex, 0u);
    EXPECT_EQ(pipeline->getProgram("missA").programIndex, 1u);
    EXPECT_EQ(pipeline->getProgram("miss_b").programIndex, 2u);
    EXPECT_EQ(pipeline->getProgram("hit").programIndex, 3u);
    EXPECT_THROW(pipeline->getProgram("miss_a"), std::invalid_argument);
    pipeline.reset();
    EXPECT_EQ(standIn.pipelinesDestroyed, std::vector<VkPipeline>{PipelineHandle});

    // Refused by the driver: the line, no handle, no groups; the map still answers.
    standIn.createPipelineResult = VK_ERROR_OUT_OF_HOST_MEMORY;
    testing::internal::CaptureStderr();
    pipeline = device->createRaytracingPipeline(libraries.desc(&layout, 1), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vkCreateRayTracingPipelinesKHR failed with error code 0xFFFFFFFF.\n");
    auto& refused = static_cast<rhi::VulkanRaytracingPipeline&>(*pipeline);
    EXPECT_EQ(refused.vk, VK_NULL_HANDLE);
    EXPECT_EQ(refused.groupCount, 0u);
    EXPECT_EQ(pipeline->getProgram("hit").programIndex, 3u);
    rhi::RenderShaderBindingTableInfo table;
    EXPECT_EQ(thrownText<std::invalid_argument>(
                  [&] { device->setShaderBindingTableInfo(table, {}, pipeline.get(), nullptr, 0); }, {}),
              "A shader binding table needs a pipeline the driver created");
    pipeline.reset();
    EXPECT_EQ(standIn.pipelinesDestroyed.size(), 1u);

    // What the driver cannot take is refused before it is asked.
    const size_t asked = standIn.pipelinesCreated.size();
    EXPECT_EQ(thrownText<std::invalid_argument>([&] { device->createRaytracingPipeline(libraries.desc(&layout, 3), nullptr); }, {}),
              "Ray-tracing recursion depth 3 passes the device's maximum of 2");
    EXPECT_EQ(thrownText<std::invalid_argument>([&] { device->createRaytracingPipeline(libraries.desc(nullptr, 1), nullptr); }, {}),
              "A ray-tracing pipeline needs a pipeline layout");
    EXPECT_EQ(standIn.pipelinesCreated.size(), asked);
}

TEST_F(VulkanRaytracingStandInTest, TablesAreLaidOutFromTheDriversHandles) {
    auto& shader = keep(rhi_test::createShader(*device, constants_comp));
    auto& layout = keep(device->createPipelineLayout({}));
    const TwoLibraries libraries(&shader, &shader);
    const StandInPipelineDestroys destroys;
    auto pipeline = device->createRaytracingPipeline(libraries.desc(&layout, 1), nullptr);
    const rhi::RenderPipelineProgram rayGen[] = {pipeline->getProgram("rgen")};
    const rhi::RenderPipelineProgram misses[] = {pipeline->getProgram("miss_b"), pipeline->getProgram("missA")};
    const rhi::RenderShaderBindingGroups groups{{rayGen, 1}, {misses, 2}, {}, {}};

    rhi::RenderShaderBindingTableInfo table;
    device->setShaderBindingTableInfo(table, groups, pipeline.get(), nullptr, 0);
    ASSERT_EQ(standIn.handleReads.size(), 1u);
    EXPECT_EQ(standIn.handleReads[0].pipeline, PipelineHandle);
    EXPECT_EQ(standIn.handleReads[0].first, 0u);
    EXPECT_EQ(standIn.handleReads[0].count, 4u);
    EXPECT_EQ(standIn.handleReads[0].dataSize, 128u);
    std::vector<uint8_t> expected(256, 0);
    std::memset(expected.data(), 0xC0, 32);
    std::memset(expected.data() + 64, 0xC2, 32);
    std::memset(expected.data() + 128, 0xC1, 32);
    EXPECT_EQ(table.tableBufferData, expected);
    EXPECT_EQ(table.groups.miss.offset, 64u);
    EXPECT_EQ(table.groups.miss.size, 128u);

    standIn.handlesResult = VK_ERROR_INITIALIZATION_FAILED;
    const rhi::RenderShaderBindingTableInfo before = table;
    testing::internal::CaptureStderr();
    device->setShaderBindingTableInfo(table, {{misses, 2}, {}, {}, {}}, pipeline.get(), nullptr, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vkGetRayTracingShaderGroupHandlesKHR failed with error code 0xFFFFFFFD.\n");
    EXPECT_EQ(table.tableBufferData, before.tableBufferData);
    EXPECT_EQ(table.groups.rayGen.size, 64u);
    EXPECT_EQ(table.groups.miss.offset, 64u);
    pipeline.reset();
}

TEST_F(VulkanRaytracingStandInTest, BuildInfosAskTheDriverForSizes) {
    rhi::RenderBuffer& vertices = buffer(1024);
    rhi::RenderBuffer& indices = buffer(1024);
    const rhi::RenderBottomLevelASMesh meshes[] = {
        {{}, {&vertices, 0}, RenderFormat::UNKNOWN, RenderFormat::R32G32B32_FLOAT, 0, 10, 12, false},
        {{&indices, 64}, {&vertices, 128}, RenderFormat::R32_UINT, RenderFormat::R32G32B32_FLOAT, 9, 4, 12, true},
    };
    standIn.sizes.accelerationStructureSize = 700;
    standIn.sizes.buildScratchSize = 1;
    rhi::RenderBottomLevelASBuildInfo bottom;
    device->setBottomLevelASBuildInfo(bottom, meshes, 2, true, false);
    ASSERT_EQ(standIn.sizeQueries.size(), 1u);
    EXPECT_EQ(standIn.sizeQueries[0].buildType, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR);
    EXPECT_EQ(standIn.sizeQueries[0].type, VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR);
    EXPECT_EQ(standIn.sizeQueries[0].maxPrimitiveCounts, (std::vector<uint32_t>{3, 3}));
    EXPECT_EQ(bottom.accelerationStructureSize, 768u);
    EXPECT_EQ(bottom.scratchSize, 256u);
    VkAccelerationStructureGeometryKHR second;
    std::memcpy(&second, bottom.buildData.data() + 96, sizeof(second));
    EXPECT_EQ(second.geometry.triangles.vertexData.deviceAddress, vertices.getDeviceAddress() + 128);
    EXPECT_EQ(second.geometry.triangles.indexData.deviceAddress, indices.getDeviceAddress() + 64);
    EXPECT_NE(vertices.getDeviceAddress(), 0u);

    rhi::RenderTopLevelASInstance instance;
    instance.bottomLevelAS = {&vertices, 256};
    instance.instanceMask = 0x1FF;
    rhi::RenderTopLevelASBuildInfo top;
    device->setTopLevelASBuildInfo(top, &instance, 1, false, true);
    ASSERT_EQ(standIn.sizeQueries.size(), 2u);
    EXPECT_EQ(standIn.sizeQueries[1].type, VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR);
    EXPECT_EQ(standIn.sizeQueries[1].maxPrimitiveCounts, std::vector<uint32_t>{1});
    VkAccelerationStructureInstanceKHR record;
    ASSERT_EQ(top.instancesBufferData.size(), 64u);
    std::memcpy(&record, top.instancesBufferData.data(), sizeof(record));
    EXPECT_EQ(uint32_t(record.mask), 0xFFu);
    EXPECT_EQ(record.accelerationStructureReference, vertices.getDeviceAddress() + 256);
}

TEST_F(VulkanRaytracingStandInTest, CommandListsRecordBuildsBindingsAndTraces) {
    rhi::RenderBuffer& vertices = buffer(1024);
    rhi::RenderBuffer& scratch = buffer(4096);
    rhi::RenderBuffer& instancesBuffer = buffer(1024);
    rhi::RenderBuffer& tableBuffer = buffer(1024);
    const rhi::RenderBottomLevelASMesh meshes[] = {
        {{}, {&vertices, 0}, RenderFormat::UNKNOWN, RenderFormat::R32G32B32_FLOAT, 0, 6, 12, false},
        {{}, {&vertices, 512}, RenderFormat::UNKNOWN, RenderFormat::R32G32B32_FLOAT, 0, 9, 12, true},
    };
    rhi::RenderBottomLevelASBuildInfo bottom;
    device->setBottomLevelASBuildInfo(bottom, meshes, 2, false, true);
    rhi::RenderTopLevelASInstance instance;
    instance.bottomLevelAS = {&scratch, 0};
    rhi::RenderTopLevelASBuildInfo top;
    device->setTopLevelASBuildInfo(top, &instance, 1, true, false);
    auto& bottomStructure = keep(device->createAccelerationStructure(
        {rhi::RenderAccelerationStructureType::BOTTOM_LEVEL, {&vertices, 0}, 256}));

    const rhi::RenderPushConstantRange range{0, 0, 16, 16, rhi::RenderShaderStageFlag::COMPUTE};
    const rhi::RenderDescriptorRange constant{rhi::RenderDescriptorRangeType::CONSTANT_BUFFER, 1, 0, nullptr};
    const rhi::RenderDescriptorSetDesc setDesc{&constant, 1, false, 0};
    auto& layout = keep(device->createPipelineLayout({&range, 1, &setDesc, 1}));
    auto& vulkanLayout = static_cast<rhi::VulkanPipelineLayout&>(layout);
    // As a layout made on a ray-tracing device would read; only the list looks at it.
    vulkanLayout.pushConstantRanges[0].stageFlags =
        VK_SHADER_STAGE_RAYGEN_BIT_KHR | VK_SHADER_STAGE_MISS_BIT_KHR | VK_SHADER_STAGE_COMPUTE_BIT;
    auto& set = keep(device->createDescriptorSet(setDesc));
    auto& shader = keep(rhi_test::createShader(*device, constants_comp));
    const TwoLibraries libraries(&shader, &shader);
    const StandInPipelineDestroys destroys;
    auto pipeline = device->createRaytracingPipeline(libraries.desc(&layout, 1), nullptr);
    const rhi::RenderPipelineProgram rayGen[] = {pipeline->getProgram("rgen")};
    const rhi::RenderPipelineProgram misses[] = {pipeline->getProgram("missA")};
    rhi::RenderShaderBindingTableInfo table;
    device->setShaderBindingTableInfo(table, {{rayGen, 1}, {misses, 1}, {}, {}}, pipeline.get(), nullptr, 0);

    // Binding at the ray-tracing point is taken before it reaches the rasteriser.
    std::vector<std::pair<VkPipelineBindPoint, VkPipeline>> bound;
    rhi_test::EntryPointSwap<vkCmdBindPipeline> bind(
        [&](VkCommandBuffer, VkPipelineBindPoint point, VkPipeline handle) { bound.emplace_back(point, handle); });
    struct Pushed {
        VkPipelineLayout layout;
        VkShaderStageFlags stages;
        uint32_t offset, size;
    };
    std::vector<Pushed> pushes;
    rhi_test::EntryPointSwap<vkCmdPushConstants> push(
        [&](VkCommandBuffer, VkPipelineLayout layout, VkShaderStageFlags stages, uint32_t offset, uint32_t size,
            const void*) { pushes.push_back({layout, stages, offset, size}); });
    std::vector<std::pair<VkPipelineBindPoint, uint32_t>> setsBound;
    rhi_test::EntryPointSwap<vkCmdBindDescriptorSets> bindSets(
        [&](VkCommandBuffer, VkPipelineBindPoint point, VkPipelineLayout, uint32_t first, uint32_t, const VkDescriptorSet*,
            uint32_t, const uint32_t*) { setsBound.emplace_back(point, first); });

    auto list = keep(device->createCommandQueue(rhi::RenderCommandListType::COMPUTE)).createCommandList();
    const uint32_t constants[4] = {};
    list->begin();
    list->setPipeline(pipeline.get());
    list->setRaytracingPipelineLayout(&layout);
    list->setRaytracingPushConstants(0, constants, 4, 8);
    list->setRaytracingPushConstants(0, constants, 0, 0);
    list->setRaytracingDescriptorSet(&set, 0);
    list->buildBottomLevelAS(&bottomStructure, {&scratch, 512}, bottom);
    list->buildTopLevelAS(&bottomStructure, {&scratch, 0}, {&instancesBuffer, 64}, top);
    list->traceRays(320, 240, 1, {&tableBuffer, 256}, table.groups);
    list->end();

    EXPECT_EQ(bound, (std::vector<std::pair<VkPipelineBindPoint, VkPipeline>>{
                         {VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR, PipelineHandle}}));
    ASSERT_EQ(pushes.size(), 2u);
    const VkShaderStageFlags rayStages = VK_SHADER_STAGE_RAYGEN_BIT_KHR | VK_SHADER_STAGE_MISS_BIT_KHR;
    EXPECT_EQ(pushes[0].layout, vulkanLayout.vk);
    EXPECT_EQ(pushes[0].stages, rayStages);
    EXPECT_EQ(pushes[0].offset, 20u);
    EXPECT_EQ(pushes[0].size, 8u);
    EXPECT_EQ(pushes[1].offset, 16u);
    EXPECT_EQ(pushes[1].size, 16u);
    EXPECT_EQ(setsBound, (std::vector<std::pair<VkPipelineBindPoint, uint32_t>>{{VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR, 0}}));

    ASSERT_EQ(standIn.builds.size(), 2u);
    const StandInDriver::Build& bottomBuild = standIn.builds[0];
    EXPECT_EQ(bottomBuild.info.type, VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR);
    EXPECT_EQ(bottomBuild.info.mode, VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR);
    EXPECT_EQ(bottomBuild.info.flags, VkBuildAccelerationStructureFlagsKHR(VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR));
    EXPECT_EQ(bottomBuild.info.srcAccelerationStructure, VK_NULL_HANDLE);
    EXPECT_EQ(bottomBuild.info.dstAccelerationStructure, StructureHandle);
    EXPECT_EQ(bottomBuild.info.scratchData.deviceAddress, scratch.getDeviceAddress() + 512);
    ASSERT_EQ(bottomBuild.geometries.size(), 2u);
    EXPECT_EQ(std::memcmp(bottomBuild.geometries.data(), bottom.buildData.data(), 192), 0);
    // One range per geometry, each with its own triangles.
    ASSERT_EQ(bottomBuild.ranges.size(), 2u);
    EXPECT_EQ(bottomBuild.ranges[0].primitiveCount, 2u);
    EXPECT_EQ(bottomBuild.ranges[1].primitiveCount, 3u);
    EXPECT_EQ(bottomBuild.ranges[1].primitiveOffset, 0u);

    const StandInDriver::Build& topBuild = standIn.builds[1];
    EXPECT_EQ(topBuild.info.type, VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR);
    EXPECT_EQ(topBuild.info.flags, VkBuildAccelerationStructureFlagsKHR(VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR));
    EXPECT_EQ(topBuild.info.scratchData.deviceAddress, scratch.getDeviceAddress());
    ASSERT_EQ(topBuild.geometries.size(), 1u);
    EXPECT_EQ(topBuild.geometries[0].sType, VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR);
    EXPECT_EQ(topBuild.geometries[0].geometryType, VK_GEOMETRY_TYPE_INSTANCES_KHR);
    EXPECT_EQ(topBuild.geometries[0].geometry.instances.sType, VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR);
    EXPECT_EQ(topBuild.geometries[0].geometry.instances.arrayOfPointers, VK_FALSE);
    EXPECT_EQ(topBuild.geometries[0].geometry.instances.data.deviceAddress, instancesBuffer.getDeviceAddress() + 64);
    ASSERT_EQ(topBuild.ranges.size(), 1u);
    EXPECT_EQ(topBuild.ranges[0].primitiveCount, 1u);

    ASSERT_EQ(standIn.traces.size(), 1u);
    const StandInDriver::Trace& trace = standIn.traces[0];
    EXPECT_EQ(trace.width, 320u);
    EXPECT_EQ(trace.height, 240u);
    EXPECT_EQ(trace.depth, 1u);
    const uint64_t base = tableBuffer.getDeviceAddress() + 256;
    EXPECT_EQ(trace.regions[0].deviceAddress, base);
    EXPECT_EQ(trace.regions[0].stride, 64u);
    EXPECT_EQ(trace.regions[0].size, 64u);
    EXPECT_EQ(trace.regions[1].deviceAddress, base + 64);
    EXPECT_EQ(trace.regions[1].size, 64u);
    EXPECT_EQ(trace.regions[2].deviceAddress, 0u);
    EXPECT_EQ(trace.regions[3].deviceAddress, 0u);

    // A build info whose records were torn is refused before anything is recorded.
    rhi::RenderBottomLevelASBuildInfo torn = bottom;
    torn.geometryPrimitiveCounts.pop_back();
    list->begin();
    EXPECT_EQ(thrownText<std::invalid_argument>(
                  [&] { list->buildBottomLevelAS(&bottomStructure, {&scratch, 0}, torn); }, {}),
              "Bottom-level build info has 1 primitive counts for 2 meshes");
    list->end();
    EXPECT_EQ(standIn.builds.size(), 2u);
    pipeline.reset();
}

} // namespace
