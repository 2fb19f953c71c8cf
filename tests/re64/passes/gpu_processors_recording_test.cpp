// The RSP and vertex processors on the recording driver: the descriptors each binding receives from
// the draw-buffer tables, the counts and used sizes a process writes, and the exact passes recorded,
// with the shader library's own layouts.
#include "re64/gpu/render_worker.hpp"
#include "re64/passes/rsp_processor.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/passes/vertex_processor.hpp"
#include "re64/frame/workload.hpp"
#include "recording/recording_command_list.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_interface.hpp"
#include "recording/recording_pipeline.hpp"
#include "recording/recording_resources.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace {

using RE64::OutputBuffers;
using RE64::RSPProcessor;
using RE64::VertexProcessor;
using rhi::RecordedCommand;
namespace Stage = rhi::RenderBarrierStage;
namespace Access = rhi::RenderBufferAccess;
namespace Pair = RE64::DrawBufferPair;

class GpuProcessorsRecorded : public testing::Test {
protected:
    static void SetUpTestSuite() {
        renderInterface = std::make_unique<rhi::RecordingInterface>();
        device = renderInterface->createDevice("");
        library = std::make_unique<RE64::ShaderLibrary>(false, false);
        library->setupCommonShaders(*renderInterface, *device);
    }
    static void TearDownTestSuite() {
        library.reset();
        device.reset();
        renderInterface.reset();
    }

    void SetUp() override {
        worker = std::make_unique<RE64::RenderWorker>(device.get(), "Processors", rhi::RenderCommandListType::DIRECT);
        workload = std::make_unique<RE64::Workload>();
    }

    // Every pair the tables give an element size gets a GPU buffer with its views, as an upload
    // would make it; `colorViews` trims the colour pair's views.
    void growPairs(uint32_t colorViews = 2) {
        for (uint32_t p = 0; p < RE64::DrawBufferCount; p++) {
            const RE64::DrawBufferPairEntry& entry = RE64::DrawBufferPairs[p];
            if (entry.elementBytes == 0) {
                continue;
            }
            const uint32_t views = p == Pair::Colors ? colorViews : entry.formatCount;
            RE64::BufferPair& pair = workload->drawBuffers.pairs[p];
            std::lock_guard lock(*pair.mutex);
            pair.grow(*device, 1024, entry.bufferFlags,
                      std::vector<rhi::RenderFormat>(entry.formats.begin(), entry.formats.begin() + views));
        }
    }

    // `vertices` vertices and `modifications` position modifications, outputs sized for them.
    void shape(uint32_t vertices, uint32_t modifications) {
        workload->drawData.worldIndices.assign(vertices, 0);
        workload->drawData.positionOverrides.assign(size_t(modifications) * 4, 0);
        workload->updateOutputBuffers(worker.get());
    }

    // A frame whose transforms the projection and transform processors drew unless `asDrawn`.
    RSPProcessor::ProcessParams rspParams(uint32_t slot = 0, bool asDrawn = false) {
        return {worker.get(), &workload->drawData, &workload->drawBuffers, &workload->outputBuffers, 0.25f, 0.75f, slot,
                !asDrawn, !asDrawn};
    }

    VertexProcessor::ProcessParams worldParams(bool modernLit, uint32_t slot = 0) {
        return {worker.get(),  &workload->drawData, &workload->drawBuffers, &workload->outputBuffers, 0.75f, 0.25f,
                modernLit, slot};
    }

    std::vector<RecordedCommand> record(const std::function<void()>& body) {
        worker->commandList->begin();
        body();
        worker->commandList->end();
        std::vector<RecordedCommand> commands = static_cast<rhi::RecordingCommandList&>(*worker->commandList).commands;
        return std::vector<RecordedCommand>(commands.begin() + 1, commands.end() - 1);
    }

    const rhi::RenderBuffer* pairBuffer(uint32_t p) const { return workload->drawBuffers.pairs[p].gpuBuffer.get(); }
    const rhi::RenderBufferFormattedView* pairView(uint32_t p, uint32_t v) const {
        return workload->drawBuffers.pairs[p].formattedViews[v].get();
    }
    rhi::RenderBuffer* output(uint32_t i) const { return workload->outputBuffers[i].buffer.get(); }

    static std::unique_ptr<rhi::RecordingInterface> renderInterface;
    static std::unique_ptr<rhi::RenderDevice> device;
    static std::unique_ptr<RE64::ShaderLibrary> library;
    std::unique_ptr<RE64::RenderWorker> worker;
    std::unique_ptr<RE64::Workload> workload;
};

std::unique_ptr<rhi::RecordingInterface> GpuProcessorsRecorded::renderInterface;
std::unique_ptr<rhi::RenderDevice> GpuProcessorsRecorded::device;
std::unique_ptr<RE64::ShaderLibrary> GpuProcessorsRecorded::library;

const std::vector<rhi::RecordedDescriptor>& descriptorsOf(const rhi::RenderDescriptorSetBase& set) {
    return static_cast<const rhi::RecordingDescriptorSet&>(*set.descriptorSet).descriptors;
}

// What one descriptor must hold: a buffer, its formatted view or its structure stride.
struct Expected {
    const char* name;
    const rhi::RenderBuffer* buffer;
    const rhi::RenderBufferFormattedView* view;
    uint32_t stride; // 0: no structured view
};

void expectDescriptors(const rhi::RenderDescriptorSetBase& set, const std::vector<Expected>& expected) {
    const std::vector<rhi::RecordedDescriptor>& descriptors = descriptorsOf(set);
    ASSERT_EQ(descriptors.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        SCOPED_TRACE(expected[i].name);
        const rhi::RecordedDescriptor& d = descriptors[i];
        ASSERT_TRUE(d.written);
        EXPECT_EQ(d.buffer, expected[i].buffer);
        EXPECT_EQ(d.bufferFormattedView, expected[i].view);
        EXPECT_EQ(d.bufferSize, 0u);
        if (expected[i].stride == 0) {
            EXPECT_FALSE(d.bufferStructuredView.has_value());
        } else {
            ASSERT_TRUE(d.bufferStructuredView.has_value());
            EXPECT_EQ(d.bufferStructuredView->structureByteStride, expected[i].stride);
            EXPECT_EQ(d.bufferStructuredView->firstElement, 0u);
        }
    }
}

std::vector<uint8_t> bytesOf(const RE64::RSPProcessConstants& c) {
    std::vector<uint8_t> bytes(sizeof(c));
    std::memcpy(bytes.data(), &c, sizeof(c));
    return bytes;
}

rhi::RecordedBarriers barriers(rhi::RenderBarrierStages stages, std::vector<rhi::RenderBuffer*> buffers,
                               uint32_t access) {
    rhi::RecordedBarriers b;
    b.stages = stages;
    for (rhi::RenderBuffer* buffer : buffers) {
        b.bufferBarriers.push_back({buffer, access, rhi::RenderBarrierStage::NONE});
    }
    return b;
}

// Barriers compare without the previous stages the driver tracks.
void expectBarriers(const RecordedCommand& command, const rhi::RecordedBarriers& expected) {
    const auto* recorded = std::get_if<rhi::RecordedBarriers>(&command);
    ASSERT_NE(recorded, nullptr) << rhi::recordedCommandName(command);
    EXPECT_EQ(recorded->stages, expected.stages);
    ASSERT_EQ(recorded->bufferBarriers.size(), expected.bufferBarriers.size());
    for (size_t i = 0; i < expected.bufferBarriers.size(); i++) {
        EXPECT_EQ(recorded->bufferBarriers[i].buffer, expected.bufferBarriers[i].buffer);
        EXPECT_EQ(recorded->bufferBarriers[i].access, expected.bufferBarriers[i].access);
    }
    EXPECT_TRUE(recorded->textureBarriers.empty());
}

TEST_F(GpuProcessorsRecorded, TheSetsDescribeTheLibrarysLayouts) {
    struct Case {
        const char* name;
        const RE64::ShaderRecord& record;
        const rhi::RenderDescriptorSetDesc& desc;
        uint32_t pushConstantSize;
    };
    const RE64::RSPProcessDescriptorSet process(nullptr);
    const RE64::RSPModifyDescriptorSet modify(nullptr);
    const RE64::RSPWorldDescriptorSet world(nullptr);
    const Case cases[] = {{"rspProcess", library->rspProcess, process.builder.descriptorSetDesc, 16},
                          {"rspModify", library->rspModify, modify.builder.descriptorSetDesc, 4},
                          {"rspWorld", library->rspWorld, world.builder.descriptorSetDesc, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& layout = static_cast<const rhi::RecordingPipelineLayout&>(*c.record.pipelineLayout);
        ASSERT_EQ(layout.descriptorSets.size(), 1u);
        const std::vector<rhi::RenderDescriptorRange>& ranges = layout.descriptorSets[0].descriptorRanges;
        ASSERT_EQ(ranges.size(), c.desc.descriptorRangesCount);
        for (uint32_t i = 0; i < ranges.size(); i++) {
            EXPECT_EQ(ranges[i].type, c.desc.descriptorRanges[i].type) << i;
            EXPECT_EQ(ranges[i].binding, c.desc.descriptorRanges[i].binding) << i;
            EXPECT_EQ(ranges[i].count, 1u);
            EXPECT_EQ(ranges[i].binding, i + 1);
        }
        ASSERT_EQ(layout.pushConstantRanges.size(), 1u);
        EXPECT_EQ(layout.pushConstantRanges[0].size, c.pushConstantSize);
    }
}

TEST_F(GpuProcessorsRecorded, RSPProcessBindsTheTwentyOneDescriptorsOfTheTable) {
    growPairs();
    shape(10, 1);
    RSPProcessor processor(device.get());
    processor.process(rspParams());
    ASSERT_NE(processor.currentProcessSet, nullptr);
    expectDescriptors(*processor.currentProcessSet,
                      {{"srcPos", pairBuffer(Pair::Positions), pairView(Pair::Positions, 0), 0},
                       {"srcVel", pairBuffer(Pair::Velocities), pairView(Pair::Velocities, 0), 0},
                       {"srcTc", pairBuffer(Pair::Texcoords), pairView(Pair::Texcoords, 0), 0},
                       {"srcTcVel", pairBuffer(Pair::TexcoordVelocities), pairView(Pair::TexcoordVelocities, 0), 0},
                       {"srcCol", pairBuffer(Pair::Colors), pairView(Pair::Colors, 0), 0},
                       {"srcNorm", pairBuffer(Pair::Colors), pairView(Pair::Colors, 1), 0},
                       {"srcViewProjIndices", pairBuffer(Pair::ViewProjIndices), pairView(Pair::ViewProjIndices, 0), 0},
                       {"srcWorldIndices", pairBuffer(Pair::WorldIndices), pairView(Pair::WorldIndices, 0), 0},
                       {"srcFogIndices", pairBuffer(Pair::FogIndices), pairView(Pair::FogIndices, 0), 0},
                       {"srcLightIndices", pairBuffer(Pair::LightIndices), pairView(Pair::LightIndices, 0), 0},
                       {"srcLightCounts", pairBuffer(Pair::LightCounts), pairView(Pair::LightCounts, 0), 0},
                       {"srcLookAtIndices", pairBuffer(Pair::LookAtIndices), pairView(Pair::LookAtIndices, 0), 0},
                       {"rspViewportVector", pairBuffer(Pair::Viewports), nullptr, 24},
                       {"rspFogVector", pairBuffer(Pair::RSPFogs), nullptr, 8},
                       {"rspLightVector", pairBuffer(Pair::RSPLights), nullptr, 48},
                       {"rspLookAtVector", pairBuffer(Pair::RSPLookAts), nullptr, 24},
                       {"viewProjTransforms", pairBuffer(Pair::ViewProjTransforms), nullptr, 64},
                       {"worldTransforms", pairBuffer(Pair::WorldTransforms), nullptr, 64},
                       {"dstPos", output(OutputBuffers::ScreenPositions), nullptr, 16},
                       {"dstTc", output(OutputBuffers::Texcoords), nullptr, 8},
                       {"dstCol", output(OutputBuffers::Colors), nullptr, 16}});
    expectDescriptors(*processor.currentModifySet,
                      {{"srcModifyPos", pairBuffer(Pair::PositionOverrides), pairView(Pair::PositionOverrides, 0), 0},
                       {"screenPos", output(OutputBuffers::ScreenPositions), nullptr, 16}});
}

// A frame the projection and transform processors did not draw (no previous frame matched it, no
// aspect change, nothing lit the modern way) reads the transforms as the full sync uploaded them.
TEST_F(GpuProcessorsRecorded, RSPProcessReadsTheUploadedTransformsOnAFrameTheProcessorsDidNotDraw) {
    growPairs();
    for (uint32_t p : {Pair::ViewProjTransformsSource, Pair::WorldTransformsSource}) {
        RE64::BufferPair& pair = workload->drawBuffers.pairs[p];
        std::lock_guard lock(*pair.mutex);
        pair.grow(*device, 1024, rhi::RenderBufferFlag::STORAGE, {});
    }
    shape(10, 0);
    RSPProcessor processor(device.get());
    processor.process(rspParams(0, true));
    ASSERT_NE(processor.currentProcessSet, nullptr);
    const std::vector<rhi::RecordedDescriptor>& descriptors = descriptorsOf(*processor.currentProcessSet);
    ASSERT_EQ(descriptors.size(), 21u);
    ASSERT_NE(pairBuffer(Pair::ViewProjTransformsSource), nullptr);
    ASSERT_NE(pairBuffer(Pair::WorldTransformsSource), nullptr);
    EXPECT_EQ(descriptors[16].buffer, pairBuffer(Pair::ViewProjTransformsSource)) << "viewProjTransforms";
    EXPECT_EQ(descriptors[17].buffer, pairBuffer(Pair::WorldTransformsSource)) << "worldTransforms";
}

TEST_F(GpuProcessorsRecorded, AColourPairWithOneViewLeavesTheNormalsUnbound) {
    growPairs(1);
    shape(4, 0);
    RSPProcessor rsp(device.get());
    rsp.process(rspParams());
    const std::vector<rhi::RecordedDescriptor>& descriptors = descriptorsOf(*rsp.currentProcessSet);
    EXPECT_EQ(descriptors[rsp.currentProcessSet->srcCol].bufferFormattedView, pairView(Pair::Colors, 0));
    EXPECT_FALSE(descriptors[rsp.currentProcessSet->srcNorm].written);

    VertexProcessor world(device.get());
    world.process(worldParams(false));
    EXPECT_FALSE(descriptorsOf(*world.currentSet)[world.currentSet->srcNorm].written);
    EXPECT_TRUE(descriptorsOf(*world.currentSet)[world.currentSet->srcPos].written);
}

TEST_F(GpuProcessorsRecorded, RSPProcessStartsAfterTheVerticesAlreadyWritten) {
    growPairs();
    shape(250, 0);
    workload->outputBuffers[OutputBuffers::ScreenPositions].usedSize = 1600;
    workload->outputBuffers[OutputBuffers::Texcoords].usedSize = 800;
    workload->outputBuffers[OutputBuffers::Colors].usedSize = 1600;
    RSPProcessor processor(device.get());
    processor.process(rspParams());
    EXPECT_EQ(processor.vertexStart, 100u);
    EXPECT_EQ(processor.vertexCount, 150u);
    EXPECT_EQ(processor.prevFrameWeight, 0.25f);
    EXPECT_EQ(processor.curFrameWeight, 0.75f);
    EXPECT_EQ(workload->outputBuffers[OutputBuffers::ScreenPositions].usedSize, 4000u);
    EXPECT_EQ(workload->outputBuffers[OutputBuffers::Texcoords].usedSize, 2000u);
    EXPECT_EQ(workload->outputBuffers[OutputBuffers::Colors].usedSize, 4000u);
    // The world outputs are the vertex processor's.
    EXPECT_EQ(workload->outputBuffers[OutputBuffers::WorldPositions].usedSize, 0u);

    const std::vector<RecordedCommand> commands =
        record([&] { processor.recordCommandList(worker.get(), library.get(), &workload->outputBuffers); });
    const auto* dispatch = std::get_if<rhi::RecordedDispatch>(&commands.at(5));
    ASSERT_NE(dispatch, nullptr);
    EXPECT_EQ(dispatch->threadGroupCountX, 3u); // 150 vertices in groups of 64
    const auto* push = std::get_if<rhi::RecordedPushConstants>(&commands.at(3));
    ASSERT_NE(push, nullptr);
    EXPECT_EQ(push->data, bytesOf({100, 150, 0.25f, 0.75f}));
}

TEST_F(GpuProcessorsRecorded, RSPRecordsTheProcessAndModifyPassesWithTheirBarriers) {
    growPairs();
    shape(130, 65);
    RSPProcessor processor(device.get());
    processor.process(rspParams(3));
    EXPECT_EQ(processor.modifyCount, 65u);
    const std::vector<RecordedCommand> commands =
        record([&] { processor.recordCommandList(worker.get(), library.get(), &workload->outputBuffers); });
    EXPECT_EQ(rhi::recordedCommandNames(commands),
              (std::vector<std::string>{"Barriers", "SetPipeline", "SetPipelineLayout", "PushConstants",
                                        "SetDescriptorSet", "Dispatch", "Barriers", "Barriers", "SetPipeline",
                                        "SetPipelineLayout", "PushConstants", "SetDescriptorSet", "Dispatch",
                                        "Barriers"}));
    rhi::RenderBuffer* screen = output(OutputBuffers::ScreenPositions);
    rhi::RenderBuffer* tc = output(OutputBuffers::Texcoords);
    rhi::RenderBuffer* col = output(OutputBuffers::Colors);
    expectBarriers(commands[0], barriers(Stage::COMPUTE, {screen, tc, col}, Access::WRITE));
    EXPECT_EQ(std::get<rhi::RecordedSetPipeline>(commands[1]).pipeline, library->rspProcess.pipeline.get());
    EXPECT_EQ(std::get<rhi::RecordedSetPipelineLayout>(commands[2]).pipelineLayout,
              library->rspProcess.pipelineLayout.get());
    EXPECT_EQ(std::get<rhi::RecordedSetPipelineLayout>(commands[2]).bindPoint, rhi::RecordedBindPoint::Compute);
    const auto& push = std::get<rhi::RecordedPushConstants>(commands[3]);
    EXPECT_EQ(push.rangeIndex, 0u);
    EXPECT_EQ(push.data, bytesOf({0, 130, 0.25f, 0.75f}));
    const auto& set = std::get<rhi::RecordedSetDescriptorSet>(commands[4]);
    EXPECT_EQ(set.descriptorSet, processor.processSets[3]->descriptorSet.get());
    EXPECT_EQ(set.setIndex, 0u);
    EXPECT_EQ(std::get<rhi::RecordedDispatch>(commands[5]), (rhi::RecordedDispatch{3, 1, 1}));
    expectBarriers(commands[6], barriers(Stage::GRAPHICS, {screen, tc, col}, Access::READ));

    expectBarriers(commands[7], barriers(Stage::COMPUTE, {screen}, Access::WRITE));
    EXPECT_EQ(std::get<rhi::RecordedSetPipeline>(commands[8]).pipeline, library->rspModify.pipeline.get());
    const auto& modifyPush = std::get<rhi::RecordedPushConstants>(commands[10]);
    EXPECT_EQ(modifyPush.data, (std::vector<uint8_t>{65, 0, 0, 0}));
    EXPECT_EQ(std::get<rhi::RecordedSetDescriptorSet>(commands[11]).descriptorSet,
              processor.modifySets[3]->descriptorSet.get());
    EXPECT_EQ(std::get<rhi::RecordedDispatch>(commands[12]), (rhi::RecordedDispatch{2, 1, 1}));
    expectBarriers(commands[13], barriers(Stage::GRAPHICS, {screen}, Access::READ));
}

TEST_F(GpuProcessorsRecorded, NoVerticesNoProcessPassAndNoModificationsNoModifyPass) {
    growPairs();
    // `written` vertices were processed before: the outputs already hold them.
    struct Case {
        uint32_t vertices;
        uint32_t written;
        uint32_t modifications;
        std::vector<std::string> names;
    };
    const std::vector<std::string> pass = {"Barriers",         "SetPipeline", "SetPipelineLayout", "PushConstants",
                                           "SetDescriptorSet", "Dispatch",    "Barriers"};
    const Case cases[] = {{0, 0, 0, {}}, {5, 5, 0, {}}, {5, 5, 2, pass}, {5, 0, 0, pass}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.vertices) + " vertices, " + std::to_string(c.written) + " written, " +
                     std::to_string(c.modifications) + " modifications");
        workload->reset();
        shape(c.vertices, c.modifications);
        workload->outputBuffers[OutputBuffers::ScreenPositions].usedSize = 16 * c.written;
        workload->outputBuffers[OutputBuffers::Texcoords].usedSize = 8 * c.written;
        workload->outputBuffers[OutputBuffers::Colors].usedSize = 16 * c.written;
        RSPProcessor processor(device.get());
        processor.process(rspParams());
        const std::vector<RecordedCommand> commands =
            record([&] { processor.recordCommandList(worker.get(), library.get(), &workload->outputBuffers); });
        EXPECT_EQ(rhi::recordedCommandNames(commands), c.names);
        if (!commands.empty()) {
            const auto& pipeline = std::get<rhi::RecordedSetPipeline>(commands[1]).pipeline;
            EXPECT_EQ(pipeline, c.modifications > 0 ? library->rspModify.pipeline.get() : library->rspProcess.pipeline.get());
        }
    }
}

TEST_F(GpuProcessorsRecorded, ASecondProcessOnASlotOnlyRebindsItsSets) {
    growPairs();
    shape(8, 1);
    RSPProcessor processor(device.get());
    auto& recording = static_cast<rhi::RecordingDevice&>(*device);
    const uint32_t before = recording.creationCount(rhi::RecordingObjectKind::DescriptorSet);
    processor.process(rspParams(2));
    EXPECT_EQ(recording.creationCount(rhi::RecordingObjectKind::DescriptorSet), before + 2);
    RE64::RSPProcessDescriptorSet* first = processor.currentProcessSet;
    const rhi::RenderDescriptorSet* native = first->descriptorSet.get();

    // The pairs grow in between, as a larger upload would make them: the same sets now point there.
    {
        RE64::BufferPair& pair = workload->drawBuffers.pairs[Pair::Positions];
        std::lock_guard lock(*pair.mutex);
        pair.grow(*device, 8192, rhi::RenderBufferFlag::FORMATTED, {rhi::RenderFormat::R32_FLOAT});
    }
    workload->resetRSPOutputBuffers();
    processor.process(rspParams(2));
    EXPECT_EQ(recording.creationCount(rhi::RecordingObjectKind::DescriptorSet), before + 2);
    EXPECT_EQ(processor.currentProcessSet, first);
    EXPECT_EQ(processor.currentProcessSet->descriptorSet.get(), native);
    EXPECT_EQ(descriptorsOf(*first)[first->srcPos].buffer, pairBuffer(Pair::Positions));

    // Another slot gets sets of its own, and the first slot's stay.
    workload->resetRSPOutputBuffers();
    processor.process(rspParams(11));
    EXPECT_EQ(recording.creationCount(rhi::RecordingObjectKind::DescriptorSet), before + 4);
    EXPECT_NE(processor.currentProcessSet, first);
    EXPECT_EQ(processor.processSets[2].get(), first);
}

TEST_F(GpuProcessorsRecorded, ProcessRefusesBadSlotsOverrunsAndUnsizedOutputs) {
    growPairs();
    shape(10, 0);
    RSPProcessor rsp(device.get());
    VertexProcessor world(device.get());
    EXPECT_THROW(rsp.process(rspParams(12)), std::invalid_argument);
    EXPECT_THROW(world.process(worldParams(false, 12)), std::invalid_argument);
    RSPProcessor::ProcessParams noData = rspParams();
    noData.drawData = nullptr;
    EXPECT_THROW(rsp.process(noData), std::invalid_argument);

    // Outputs already past the workload's vertices: the pass would run backwards.
    workload->outputBuffers[OutputBuffers::ScreenPositions].usedSize = 16 * 11;
    EXPECT_THROW(rsp.process(rspParams()), std::logic_error);
    workload->outputBuffers[OutputBuffers::WorldPositions].usedSize = 16 * 11;
    EXPECT_THROW(world.process(worldParams(false)), std::logic_error);
    workload->resetRSPOutputBuffers();
    workload->resetWorldOutputBuffers();

    // More vertices than the outputs were sized for: the shader would write past them.
    workload->drawData.worldIndices.assign(1000, 0);
    EXPECT_THROW(rsp.process(rspParams()), std::logic_error);
    EXPECT_THROW(world.process(worldParams(true)), std::logic_error);
    EXPECT_EQ(workload->outputBuffers[OutputBuffers::ScreenPositions].usedSize, 0u);
    EXPECT_EQ(rsp.currentProcessSet, nullptr);

    // Modifications without screen positions to modify.
    workload = std::make_unique<RE64::Workload>();
    shape(0, 2);
    EXPECT_THROW(rsp.process(rspParams()), std::logic_error);
}

TEST_F(GpuProcessorsRecorded, VertexProcessorBindsTheChosenTransformSet) {
    growPairs();
    shape(20, 0);
    for (bool modernLit : {false, true}) {
        SCOPED_TRACE(modernLit ? "second set" : "first set");
        workload->resetWorldOutputBuffers();
        VertexProcessor processor(device.get());
        processor.process(worldParams(modernLit));
        const uint32_t world = modernLit ? Pair::ModernWorldTransforms : Pair::WorldTransforms;
        const uint32_t invT = modernLit ? Pair::ModernInvTWorldTransforms : Pair::InvTWorldTransforms;
        const uint32_t prev = modernLit ? Pair::ModernPrevWorldTransforms : Pair::PrevWorldTransforms;
        expectDescriptors(*processor.currentSet,
                          {{"srcPos", pairBuffer(Pair::Positions), pairView(Pair::Positions, 0), 0},
                           {"srcVel", pairBuffer(Pair::Velocities), pairView(Pair::Velocities, 0), 0},
                           {"srcNorm", pairBuffer(Pair::Colors), pairView(Pair::Colors, 1), 0},
                           {"srcIndices", pairBuffer(Pair::WorldIndices), pairView(Pair::WorldIndices, 0), 0},
                           {"worldMats", pairBuffer(world), nullptr, 64},
                           {"invTWorldMats", pairBuffer(invT), nullptr, 64},
                           {"prevWorldMats", pairBuffer(prev), nullptr, 64},
                           {"dstPos", output(OutputBuffers::WorldPositions), nullptr, 16},
                           {"dstNorm", output(OutputBuffers::WorldNormals), nullptr, 16},
                           {"dstVel", output(OutputBuffers::WorldVelocities), nullptr, 16}});
        for (uint32_t i : {OutputBuffers::WorldPositions, OutputBuffers::WorldNormals, OutputBuffers::WorldVelocities}) {
            EXPECT_EQ(workload->outputBuffers[i].usedSize, 16u * 20);
        }
        EXPECT_EQ(workload->outputBuffers[OutputBuffers::ScreenPositions].usedSize, 0u);
    }
}

TEST_F(GpuProcessorsRecorded, VertexProcessorPushesThePreviousWeightFirstAndDispatchesOnce) {
    growPairs();
    shape(200, 0);
    workload->outputBuffers[OutputBuffers::WorldPositions].usedSize = 16 * 8;
    workload->outputBuffers[OutputBuffers::WorldNormals].usedSize = 16 * 8;
    workload->outputBuffers[OutputBuffers::WorldVelocities].usedSize = 16 * 8;
    VertexProcessor processor(device.get());
    processor.process(worldParams(true, 5));
    EXPECT_EQ(processor.vertexStart, 8u);
    EXPECT_EQ(processor.vertexCount, 192u);
    EXPECT_EQ(processor.prevFrameWeight, 0.25f);
    EXPECT_EQ(processor.curFrameWeight, 0.75f);
    const std::vector<RecordedCommand> commands =
        record([&] { processor.recordCommandList(worker.get(), library.get(), &workload->outputBuffers); });
    ASSERT_EQ(rhi::recordedCommandNames(commands),
              (std::vector<std::string>{"Barriers", "SetPipeline", "SetPipelineLayout", "PushConstants",
                                        "SetDescriptorSet", "Dispatch", "Barriers"}));
    const std::vector<rhi::RenderBuffer*> outputs = {output(OutputBuffers::WorldPositions),
                                                     output(OutputBuffers::WorldNormals),
                                                     output(OutputBuffers::WorldVelocities)};
    expectBarriers(commands[0], barriers(Stage::COMPUTE, outputs, Access::WRITE));
    EXPECT_EQ(std::get<rhi::RecordedSetPipeline>(commands[1]).pipeline, library->rspWorld.pipeline.get());
    EXPECT_EQ(std::get<rhi::RecordedSetPipelineLayout>(commands[2]).pipelineLayout,
              library->rspWorld.pipelineLayout.get());
    EXPECT_EQ(std::get<rhi::RecordedPushConstants>(commands[3]).data, bytesOf({8, 192, 0.25f, 0.75f}));
    EXPECT_EQ(std::get<rhi::RecordedSetDescriptorSet>(commands[4]).descriptorSet,
              processor.sets[5]->descriptorSet.get());
    EXPECT_EQ(std::get<rhi::RecordedDispatch>(commands[5]), (rhi::RecordedDispatch{3, 1, 1}));
    expectBarriers(commands[6], barriers(Stage::GRAPHICS | Stage::COMPUTE, outputs, Access::READ));

    // Nothing left to do: nothing recorded.
    processor.process(worldParams(true, 5));
    EXPECT_EQ(processor.vertexCount, 0u);
    EXPECT_TRUE(record([&] { processor.recordCommandList(worker.get(), library.get(), &workload->outputBuffers); })
                    .empty());
}

} // namespace
