// Ray tracing on the recording driver: refused as on a device without it unless the device's report
// has the capability, and then filled and logged with every argument, so code that builds
// acceleration structures and traces rays can be checked without a ray-tracing device.
#include "recording/recording_command_list.hpp"
#include "recording/recording_pipeline.hpp"
#include "texture_descs.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using rhi::RenderFormat;
using SymbolType = rhi::RenderRaytracingPipelineLibrarySymbolType;
namespace BufferFlag = rhi::RenderBufferFlag;

std::string refusal(const char* operation) {
    return std::string(operation) + " needs the raytracing capability, which the device does not report";
}

rhi::RecordingDeviceReport withRaytracing() {
    rhi::RecordingDeviceReport report;
    report.capabilities.raytracing = true;
    return report;
}

template <typename E>
std::string thrownText(const std::function<void()>& body) {
    try {
        body();
    } catch (const E& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("(other exception) ") + e.what();
    }
    return "(nothing thrown)";
}

TEST(RecordingRaytracingTest, EveryOperationIsRefusedWithoutTheCapability) {
    rhi::RecordingDevice withoutCapability; // a typical report: no ray tracing
    rhi::RecordingDevice* device = &withoutCapability;
    auto buffer = device->createBuffer({256, rhi::RenderHeapType::DEFAULT, BufferFlag::STORAGE, false});
    auto queue = device->createCommandQueue(rhi::RenderCommandListType::DIRECT);
    auto list = queue->createCommandList();
    const rhi::RenderDescriptorRange range{rhi::RenderDescriptorRangeType::CONSTANT_BUFFER, 1, 0, nullptr};
    auto set = device->createDescriptorSet({&range, 1, false, 0});
    class ForeignStructure : public rhi::RenderAccelerationStructure {} foreign;
    list->begin();
    rhi::RenderBottomLevelASBuildInfo bottom;
    rhi::RenderTopLevelASBuildInfo top;
    rhi::RenderShaderBindingTableInfo table;
    table.tableBufferData = {1, 2, 3};
    const rhi::RenderBottomLevelASMesh mesh{{}, {buffer.get(), 0}, RenderFormat::UNKNOWN,
                                            RenderFormat::R32G32B32_FLOAT, 0, 3, 12, true};
    const struct Row {
        const char* operation;
        std::function<void()> call;
    } rows[] = {
        {"createRaytracingPipeline", [&] { device->createRaytracingPipeline({}, nullptr); }},
        {"createAccelerationStructure",
         [&] { device->createAccelerationStructure({rhi::RenderAccelerationStructureType::BOTTOM_LEVEL, {buffer.get(), 0}, 256}); }},
        {"setBottomLevelASBuildInfo", [&] { device->setBottomLevelASBuildInfo(bottom, &mesh, 1, true, false); }},
        {"setTopLevelASBuildInfo", [&] { device->setTopLevelASBuildInfo(top, nullptr, 0, true, false); }},
        {"setShaderBindingTableInfo", [&] { device->setShaderBindingTableInfo(table, {}, nullptr, nullptr, 0); }},
        {"traceRays", [&] { list->traceRays(1, 1, 1, {buffer.get(), 0}, {}); }},
        {"setRaytracingPipelineLayout", [&] { list->setRaytracingPipelineLayout(nullptr); }},
        {"setRaytracingPushConstants", [&] { list->setRaytracingPushConstants(0, nullptr, 0, 0); }},
        {"setRaytracingDescriptorSet", [&] { list->setRaytracingDescriptorSet(nullptr, 0); }},
        {"buildBottomLevelAS", [&] { list->buildBottomLevelAS(nullptr, {buffer.get(), 0}, bottom); }},
        {"buildTopLevelAS", [&] { list->buildTopLevelAS(nullptr, {buffer.get(), 0}, {buffer.get(), 0}, top); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.operation);
        EXPECT_EQ(thrownText<std::runtime_error>(row.call), refusal(row.operation));
    }
    EXPECT_EQ(thrownText<std::runtime_error>([&] { set->setAccelerationStructure(0, &foreign); }),
              refusal("setAccelerationStructure"));
    EXPECT_TRUE(bottom.buildData.empty());
    EXPECT_EQ(table.tableBufferData, (std::vector<uint8_t>{1, 2, 3}));
    list->end();
    auto& recorded = static_cast<rhi::RecordingCommandList&>(*list);
    EXPECT_EQ(rhi::recordedCommandNames(recorded.commands), (std::vector<std::string>{"Begin", "End"}));
}

// One bottom-level structure of two meshes, a top-level one of two instances, a pipeline and its
// table, all on a recording device with ray tracing.
class RecordingRaytracingFrameTest : public testing::Test {
protected:
    rhi::RecordingDevice device{withRaytracing()};
    std::unique_ptr<rhi::RenderBuffer> geometry = buffer(4096, BufferFlag::ACCELERATION_STRUCTURE_INPUT);
    std::unique_ptr<rhi::RenderBuffer> structures = buffer(8192, BufferFlag::ACCELERATION_STRUCTURE);
    std::unique_ptr<rhi::RenderBuffer> scratch = buffer(4096, BufferFlag::ACCELERATION_STRUCTURE_SCRATCH);
    std::unique_ptr<rhi::RenderBuffer> instances = buffer(1024, BufferFlag::ACCELERATION_STRUCTURE_INPUT);
    std::unique_ptr<rhi::RenderBuffer> tableBuffer = buffer(1024, BufferFlag::SHADER_BINDING_TABLE);
    std::unique_ptr<rhi::RenderShader> shader = device.createShader("spirv", 5, "unused", rhi::RenderShaderFormat::SPIRV);

    std::unique_ptr<rhi::RenderBuffer> buffer(uint64_t size, rhi::RenderBufferFlags flags) {
        return device.createBuffer({size, rhi::RenderHeapType::DEFAULT, flags, false});
    }
};

TEST_F(RecordingRaytracingFrameTest, BuildInfosAndTablesComeFromTheDriversAnswers) {
    const rhi::RenderBottomLevelASMesh meshes[] = {
        {{}, {geometry.get(), 0}, RenderFormat::UNKNOWN, RenderFormat::R32G32B32_FLOAT, 0, 10, 12, false},
        {{geometry.get(), 2048}, {geometry.get(), 512}, RenderFormat::R16_UINT, RenderFormat::R32G32B32_FLOAT, 9, 5, 12, true},
    };
    rhi::RenderBottomLevelASBuildInfo bottom;
    device.setBottomLevelASBuildInfo(bottom, meshes, 2, false, true);
    // Six triangles: a structure of 512 + 6 x 64 = 896 bytes, scratch of 128 + 6 x 32 = 320.
    EXPECT_EQ(bottom.primitiveCount, 6u);
    EXPECT_EQ(bottom.accelerationStructureSize, 1024u);
    EXPECT_EQ(bottom.scratchSize, 512u);
    ASSERT_EQ(bottom.buildData.size(), 192u);
    VkAccelerationStructureGeometryKHR second;
    std::memcpy(&second, bottom.buildData.data() + 96, 96);
    EXPECT_EQ(second.geometry.triangles.indexData.deviceAddress, geometry->getDeviceAddress() + 2048);
    EXPECT_EQ(second.geometry.triangles.vertexData.deviceAddress, geometry->getDeviceAddress() + 512);

    auto layout = device.createPipelineLayout({});
    const rhi::RenderRaytracingPipelineLibrarySymbol symbols[] = {
        {"rgen", SymbolType::RAYGEN, nullptr, nullptr, 0},
        {"miss", SymbolType::MISS, "missA", nullptr, 0},
        {"miss", SymbolType::MISS, "missB", nullptr, 0},
        {"chit", SymbolType::CLOSEST_HIT, nullptr, nullptr, 0},
    };
    const rhi::RenderRaytracingPipelineLibrary library{shader.get(), symbols, 4};
    const rhi::RenderRaytracingPipelineHitGroup hitGroup{"hit", "chit", nullptr, nullptr};
    auto pipeline = device.createRaytracingPipeline({&library, 1, &hitGroup, 1, layout.get(), 0, 0, 1}, nullptr);
    EXPECT_EQ(pipeline->getProgram("missB").programIndex, 2u);
    EXPECT_EQ(pipeline->getProgram("hit").programIndex, 3u);

    const rhi::RenderPipelineProgram rayGen[] = {pipeline->getProgram("rgen")};
    const rhi::RenderPipelineProgram misses[] = {pipeline->getProgram("missB"), pipeline->getProgram("missA")};
    const rhi::RenderPipelineProgram hits[] = {pipeline->getProgram("hit")};
    rhi::RenderShaderBindingTableInfo table;
    device.setShaderBindingTableInfo(table, {{rayGen, 1}, {misses, 2}, {hits, 1}, {}}, pipeline.get(), nullptr, 0);
    ASSERT_EQ(table.tableBufferData.size(), 256u);
    const std::pair<size_t, uint32_t> records[] = {{0, 0}, {64, 2}, {128, 1}, {192, 3}};
    for (const auto& [offset, group] : records) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(table.tableBufferData[offset], rhi::recordingHandleByte(group));
        EXPECT_EQ(table.tableBufferData[offset + 31], rhi::recordingHandleByte(group));
        EXPECT_EQ(table.tableBufferData[offset + 32], 0u);
    }
    EXPECT_EQ(table.groups.hitGroup.offset, 192u);

    // A failed handle read prints the driver's line and leaves the table as it was.
    device.failShaderGroupHandles(1, VK_ERROR_OUT_OF_DEVICE_MEMORY);
    const std::vector<uint8_t> before = table.tableBufferData;
    testing::internal::CaptureStderr();
    device.setShaderBindingTableInfo(table, {{misses, 2}, {}, {}, {}}, pipeline.get(), nullptr, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vkGetRayTracingShaderGroupHandlesKHR failed with error code 0xFFFFFFFE.\n");
    EXPECT_EQ(table.tableBufferData, before);
    EXPECT_EQ(table.groups.rayGen.size, 64u);
}

TEST_F(RecordingRaytracingFrameTest, ABuildAndATraceAreLoggedWithEveryArgument) {
    const rhi::RenderBottomLevelASMesh mesh{{}, {geometry.get(), 0}, RenderFormat::UNKNOWN,
                                            RenderFormat::R32G32B32_FLOAT, 0, 3, 12, true};
    rhi::RenderBottomLevelASBuildInfo bottom;
    device.setBottomLevelASBuildInfo(bottom, &mesh, 1, true, false);
    auto bottomStructure = device.createAccelerationStructure(
        {rhi::RenderAccelerationStructureType::BOTTOM_LEVEL, {structures.get(), 0}, bottom.accelerationStructureSize});
    rhi::RenderTopLevelASInstance instance;
    instance.bottomLevelAS = {structures.get(), 0};
    instance.instanceMask = 0xFF;
    rhi::RenderTopLevelASBuildInfo top;
    device.setTopLevelASBuildInfo(top, &instance, 1, false, true);
    auto topStructure = device.createAccelerationStructure(
        {rhi::RenderAccelerationStructureType::TOP_LEVEL, {structures.get(), 4096}, top.accelerationStructureSize});

    const rhi::RenderPushConstantRange range{0, 0, 0, 8, rhi::RenderShaderStageFlag::RAYGEN};
    const rhi::RenderDescriptorRange structureRange{rhi::RenderDescriptorRangeType::ACCELERATION_STRUCTURE, 1, 0, nullptr};
    const rhi::RenderDescriptorSetDesc setDesc{&structureRange, 1, false, 0};
    auto layout = device.createPipelineLayout({&range, 1, &setDesc, 1});
    auto set = device.createDescriptorSet(setDesc);
    const rhi::RenderRaytracingPipelineLibrarySymbol symbols[] = {{"rgen", SymbolType::RAYGEN, nullptr, nullptr, 0}};
    const rhi::RenderRaytracingPipelineLibrary library{shader.get(), symbols, 1};
    auto pipeline = device.createRaytracingPipeline({&library, 1, nullptr, 0, layout.get(), 0, 0, 1}, nullptr);
    const rhi::RenderPipelineProgram rayGen[] = {pipeline->getProgram("rgen")};
    rhi::RenderShaderBindingTableInfo table;
    device.setShaderBindingTableInfo(table, {{rayGen, 1}, {}, {}, {}}, pipeline.get(), nullptr, 0);

    auto queue = device.createCommandQueue(rhi::RenderCommandListType::DIRECT);
    auto list = queue->createCommandList();
    const uint32_t pushed[2] = {0xCAFE, 0xF00D};
    list->begin();
    list->setPipeline(pipeline.get());
    list->setRaytracingPipelineLayout(layout.get());
    list->setRaytracingDescriptorSet(set.get(), 0);
    list->setRaytracingPushConstants(0, pushed, 0, 0);
    list->buildBottomLevelAS(bottomStructure.get(), {scratch.get(), 256}, bottom);
    rhi::RenderBufferBarrier structuresBarrier{structures.get(), rhi::RenderBufferAccess::READ};
    list->barriers(rhi::RenderBarrierStage::COMPUTE, &structuresBarrier, 1, nullptr, 0);
    list->buildTopLevelAS(topStructure.get(), {scratch.get(), 0}, {instances.get(), 64}, top);
    list->barriers(rhi::RenderBarrierStage::COMPUTE, &structuresBarrier, 1, nullptr, 0);
    list->traceRays(640, 480, 2, {tableBuffer.get(), 256}, table.groups);
    list->end();

    const auto& recorded = static_cast<const rhi::RecordingCommandList&>(*list);
    EXPECT_EQ(rhi::recordedCommandNames(recorded.commands),
              (std::vector<std::string>{"Begin", "SetPipeline", "SetPipelineLayout", "SetDescriptorSet",
                                        "PushConstants", "BuildBottomLevelAS", "Barriers", "BuildTopLevelAS",
                                        "Barriers", "TraceRays", "End"}));
    ASSERT_EQ(recorded.commands.size(), 11u);
    EXPECT_EQ(std::get<rhi::RecordedSetPipeline>(recorded.commands[1]).pipeline, pipeline.get());
    const auto& layoutBinding = std::get<rhi::RecordedSetPipelineLayout>(recorded.commands[2]);
    EXPECT_EQ(layoutBinding.bindPoint, rhi::RecordedBindPoint::Raytracing);
    EXPECT_EQ(layoutBinding.pipelineLayout, layout.get());
    const auto& setBinding = std::get<rhi::RecordedSetDescriptorSet>(recorded.commands[3]);
    EXPECT_EQ(setBinding.bindPoint, rhi::RecordedBindPoint::Raytracing);
    EXPECT_EQ(setBinding.descriptorSet, set.get());
    EXPECT_EQ(setBinding.setIndex, 0u);
    const auto& push = std::get<rhi::RecordedPushConstants>(recorded.commands[4]);
    EXPECT_EQ(push.bindPoint, rhi::RecordedBindPoint::Raytracing);
    EXPECT_EQ(push.rangeIndex, 0u);
    EXPECT_EQ(push.offset, 0u);
    EXPECT_EQ(push.size, 0u);
    EXPECT_EQ(push.data, (std::vector<uint8_t>{0xFE, 0xCA, 0, 0, 0x0D, 0xF0, 0, 0}));

    const auto& bottomBuild = std::get<rhi::RecordedBuildBottomLevelAS>(recorded.commands[5]);
    EXPECT_EQ(bottomBuild.dstAccelerationStructure, bottomStructure.get());
    EXPECT_EQ(bottomBuild.scratchBuffer.ref, scratch.get());
    EXPECT_EQ(bottomBuild.scratchBuffer.offset, 256u);
    EXPECT_EQ(bottomBuild.buildInfo.buildData, bottom.buildData);
    EXPECT_EQ(bottomBuild.buildInfo.geometryPrimitiveCounts, std::vector<uint32_t>{1});
    EXPECT_EQ(bottomBuild.buildInfo.meshCount, 1u);
    EXPECT_EQ(bottomBuild.buildInfo.primitiveCount, 1u);
    EXPECT_TRUE(bottomBuild.buildInfo.preferFastBuild);
    EXPECT_FALSE(bottomBuild.buildInfo.preferFastTrace);
    EXPECT_EQ(bottomBuild.buildInfo.scratchSize, bottom.scratchSize);
    EXPECT_EQ(bottomBuild.buildInfo.accelerationStructureSize, bottom.accelerationStructureSize);

    const auto& topBuild = std::get<rhi::RecordedBuildTopLevelAS>(recorded.commands[7]);
    EXPECT_EQ(topBuild.dstAccelerationStructure, topStructure.get());
    EXPECT_EQ(topBuild.scratchBuffer.ref, scratch.get());
    EXPECT_EQ(topBuild.scratchBuffer.offset, 0u);
    EXPECT_EQ(topBuild.instancesBuffer.ref, instances.get());
    EXPECT_EQ(topBuild.instancesBuffer.offset, 64u);
    EXPECT_EQ(topBuild.buildInfo.instancesBufferData, top.instancesBufferData);
    EXPECT_EQ(topBuild.buildInfo.instanceCount, 1u);
    EXPECT_FALSE(topBuild.buildInfo.preferFastBuild);
    EXPECT_TRUE(topBuild.buildInfo.preferFastTrace);
    EXPECT_EQ(topBuild.buildInfo.scratchSize, top.scratchSize);
    EXPECT_EQ(topBuild.buildInfo.accelerationStructureSize, top.accelerationStructureSize);

    const auto& trace = std::get<rhi::RecordedTraceRays>(recorded.commands[9]);
    EXPECT_EQ(trace.width, 640u);
    EXPECT_EQ(trace.height, 480u);
    EXPECT_EQ(trace.depth, 2u);
    EXPECT_EQ(trace.shaderBindingTable.ref, tableBuffer.get());
    EXPECT_EQ(trace.shaderBindingTable.offset, 256u);
    EXPECT_EQ(trace.groups.rayGen.offset, table.groups.rayGen.offset);
    EXPECT_EQ(trace.groups.rayGen.size, 64u);
    EXPECT_EQ(trace.groups.rayGen.stride, 64u);
    EXPECT_EQ(trace.groups.miss.size, 0u);
    EXPECT_EQ(trace.groups.hitGroup.size, 0u);
    EXPECT_EQ(trace.groups.callable.size, 0u);

    // The queue's submission carries the same entries as the list.
    const rhi::RenderCommandList* lists[] = {list.get()};
    EXPECT_EQ(queue->executeCommandLists(lists, 1, nullptr, nullptr, 0, nullptr, 0, nullptr), 1u);
    const std::vector<rhi::RecordedSubmission> submissions = device.submissions();
    ASSERT_EQ(submissions.size(), 1u);
    ASSERT_EQ(submissions[0].commandLists.size(), 1u);
    EXPECT_EQ(submissions[0].commandLists[0], recorded.commands);

    // The set names the top-level structure; without ray tracing it could not.
    set->setAccelerationStructure(0, topStructure.get());
    set->setAccelerationStructure(0, nullptr); // writes nothing
    const auto& structureSet = static_cast<const rhi::RecordingDescriptorSet&>(*set);
    EXPECT_TRUE(structureSet.descriptors[0].written);
    EXPECT_EQ(structureSet.descriptors[0].accelerationStructure, topStructure.get());
    EXPECT_THROW(set->setAccelerationStructure(1, topStructure.get()), std::out_of_range);

    // A new recording starts the log afresh.
    list->begin();
    EXPECT_EQ(rhi::recordedCommandNames(recorded.commands), std::vector<std::string>{"Begin"});
    list->end();

    // Builds and traces run outside render passes: a pass left open is closed first.
    auto target = device.createTexture(
        rhi_test::make2D(8, 8, RenderFormat::R8G8B8A8_UNORM, rhi::RenderTextureFlag::RENDER_TARGET));
    auto framebuffer = rhi_test::framebufferOf(device, *target);
    const rhi::RenderTextureBarrier toColor{target.get(), rhi::RenderTextureLayout::COLOR_WRITE};
    const struct {
        const char* name;
        std::function<void()> call;
    } outsidePasses[] = {
        {"BuildBottomLevelAS", [&] { list->buildBottomLevelAS(bottomStructure.get(), {scratch.get(), 0}, bottom); }},
        {"BuildTopLevelAS",
         [&] { list->buildTopLevelAS(topStructure.get(), {scratch.get(), 0}, {instances.get(), 0}, top); }},
        {"TraceRays", [&] { list->traceRays(8, 8, 1, {tableBuffer.get(), 256}, table.groups); }},
    };
    for (const auto& operation : outsidePasses) {
        SCOPED_TRACE(operation.name);
        list->begin();
        list->barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
        list->setFramebuffer(framebuffer.get());
        list->clearColor(0, {0, 0, 0, 1});
        operation.call();
        list->end();
        EXPECT_EQ(rhi::recordedCommandNames(recorded.commands),
                  (std::vector<std::string>{"Begin", "Barriers", "SetFramebuffer", "RenderPassBegin", "ClearColor",
                                            "RenderPassEnd", operation.name, "End"}));
    }
}

TEST_F(RecordingRaytracingFrameTest, TornBuildInfosAndForeignObjectsAreRefused) {
    auto queue = device.createCommandQueue(rhi::RenderCommandListType::COMPUTE);
    auto list = queue->createCommandList();
    list->begin();
    rhi::RenderBottomLevelASBuildInfo bottom;
    const rhi::RenderBottomLevelASMesh mesh{{}, {geometry.get(), 0}, RenderFormat::UNKNOWN,
                                            RenderFormat::R32G32B32_FLOAT, 0, 3, 12, true};
    device.setBottomLevelASBuildInfo(bottom, &mesh, 1, true, false);
    auto structure = device.createAccelerationStructure(
        {rhi::RenderAccelerationStructureType::BOTTOM_LEVEL, {structures.get(), 0}, bottom.accelerationStructureSize});

    rhi::RenderBottomLevelASBuildInfo noCounts = bottom;
    noCounts.geometryPrimitiveCounts.clear();
    EXPECT_EQ(thrownText<std::invalid_argument>([&] { list->buildBottomLevelAS(structure.get(), {scratch.get(), 0}, noCounts); }),
              "Bottom-level build info has 0 primitive counts for 1 meshes");
    rhi::RenderBottomLevelASBuildInfo noRecords = bottom;
    noRecords.meshCount = 2;
    EXPECT_EQ(thrownText<std::invalid_argument>([&] { list->buildBottomLevelAS(structure.get(), {scratch.get(), 0}, noRecords); }),
              "Bottom-level build info holds 96 bytes of geometry for 2 meshes");

    rhi::RecordingDevice other(withRaytracing());
    auto otherBuffer = other.createBuffer({256, rhi::RenderHeapType::DEFAULT, BufferFlag::SHADER_BINDING_TABLE, false});
    EXPECT_THROW(list->traceRays(1, 1, 1, {otherBuffer.get(), 0}, {}), std::invalid_argument);
    EXPECT_THROW(device.createAccelerationStructure({rhi::RenderAccelerationStructureType::TOP_LEVEL, {}, 256}),
                 std::invalid_argument);
    EXPECT_EQ(thrownText<std::logic_error>([&] { list->setRaytracingPushConstants(0, nullptr, 0, 4); }),
              "Recording ray-tracing push constants of range 0 without a pipeline layout");
    list->end();
    EXPECT_EQ(rhi::recordedCommandNames(static_cast<rhi::RecordingCommandList&>(*list).commands),
              (std::vector<std::string>{"Begin", "End"}));
}

} // namespace
