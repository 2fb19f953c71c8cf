// The recording driver's own behaviour, beyond the contract it shares with the Vulkan driver: the
// log read back, the cases the software rasteriser cannot show, scripted faults, and the refusal
// of objects that are not its own.
#include "gpu_fixture.hpp"
#include "texture_descs.hpp"
#include "recording/recording_command_list.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_interface.hpp"
#include "recording/recording_pipeline.hpp"
#include "recording/recording_queue.hpp"
#include "recording/recording_resources.hpp"
#include "recording/recording_swap_chain.hpp"

#include "rhi/render_descriptor_builders.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace rhi;
using rhi_test::linesOf;
using rhi_test::thrownText;
namespace Stage = RenderBarrierStage;

using rhi_test::framebufferOf;
using rhi_test::make2D;

const uint32_t fakeCode[] = {0x07230203, 1, 2, 3};

std::unique_ptr<RenderShader> shader(RenderDevice& device, const char* entry) {
    return device.createShader(fakeCode, sizeof(fakeCode), entry, RenderShaderFormat::SPIRV);
}

TEST(RecordingDriverTest, AShortFrameReadsBackFromTheLogInOrderWithEveryArgument) {
    RecordingDevice device;
    auto queue = device.createCommandQueue(RenderCommandListType::DIRECT);
    auto target = device.createTexture(
        make2D(64, 32, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET));
    auto sampled = device.createTexture(make2D(8, 8, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::NONE));
    auto vertices = device.createBuffer({96, RenderHeapType::UPLOAD, RenderBufferFlag::VERTEX, false});
    auto staging = device.createBuffer({16, RenderHeapType::UPLOAD, RenderBufferFlag::STORAGE, false});
    auto constants = device.createBuffer({16, RenderHeapType::DEFAULT, RenderBufferFlag::STORAGE, false});
    auto framebuffer = framebufferOf(device, *target);

    RenderDescriptorSetBuilder setBuilder;
    setBuilder.begin();
    const uint32_t textureIndex = setBuilder.addTexture(1);
    setBuilder.end();
    auto set = device.createDescriptorSet(setBuilder.descriptorSetDesc);
    set->setTexture(textureIndex, sampled.get(), RenderTextureLayout::SHADER_READ);
    RenderPipelineLayoutBuilder layoutBuilder;
    layoutBuilder.begin();
    layoutBuilder.addPushConstant({0, 0, 0, 8, RenderShaderStageFlag::VERTEX});
    layoutBuilder.addPushConstant({0, 0, 8, 4, RenderShaderStageFlag::PIXEL});
    layoutBuilder.addDescriptorSet(setBuilder.descriptorSetDesc);
    layoutBuilder.end();
    auto layout = layoutBuilder.create(device);
    auto vertexShader = shader(device, "VSMain");
    auto pixelShader = shader(device, "PSMain");
    RenderGraphicsPipelineDesc pipelineDesc;
    pipelineDesc.pipelineLayout = layout.get();
    pipelineDesc.vertexShader = vertexShader.get();
    pipelineDesc.pixelShader = pixelShader.get();
    pipelineDesc.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
    pipelineDesc.renderTargetCount = 1;
    auto pipeline = device.createGraphicsPipeline(pipelineDesc);

    auto list = queue->createCommandList();
    const RenderTextureBarrier toColor[] = {{target.get(), RenderTextureLayout::COLOR_WRITE},
                                            {sampled.get(), RenderTextureLayout::SHADER_READ}};
    const RenderViewport viewport{0.0f, 0.0f, 64.0f, 32.0f, 0.0f, 1.0f};
    const RenderRect scissor{0, 0, 64, 32};
    const RenderVertexBufferView vertexView{{vertices.get(), 16}, 80};
    const RenderInputSlot slot{0, 8, RenderInputSlotClassification::PER_VERTEX_DATA};
    const float position[2] = {0.25f, -0.5f};
    const uint32_t red = 0xFF0000FF;
    const RenderBufferBarrier toCopy{constants.get(), RenderBufferAccess::WRITE};

    list->begin();
    list->barriers(Stage::GRAPHICS, nullptr, 0, toColor, 2);
    list->setFramebuffer(framebuffer.get());
    list->setViewports(&viewport, 1);
    list->setScissors(&scissor, 1);
    list->setPipeline(pipeline.get());
    list->setGraphicsPipelineLayout(layout.get());
    list->setGraphicsDescriptorSet(set.get(), 0);
    list->setGraphicsPushConstants(0, position);
    list->setGraphicsPushConstants(1, &red, 0, 4);
    list->setVertexBuffers(0, &vertexView, 1, &slot);
    list->drawInstanced(3, 1, 0, 0);
    list->drawInstanced(6, 2, 3, 1);
    list->barriers(Stage::COPY, &toCopy, 1, nullptr, 0);
    list->copyBufferRegion({constants.get(), 4}, {staging.get(), 0}, 12);
    list->end();

    const std::vector<RecordedCommand> expected = {
        RecordedBegin{},
        RecordedBarriers{Stage::GRAPHICS,
                         {},
                         {{target.get(), RenderTextureLayout::COLOR_WRITE, RenderTextureLayout::UNKNOWN, Stage::NONE},
                          {sampled.get(), RenderTextureLayout::SHADER_READ, RenderTextureLayout::UNKNOWN, Stage::NONE}}},
        RecordedSetFramebuffer{framebuffer.get()},
        RecordedSetViewports{{viewport}},
        RecordedSetScissors{{scissor}},
        RecordedSetPipeline{pipeline.get()},
        RecordedSetPipelineLayout{RecordedBindPoint::Graphics, layout.get()},
        RecordedSetDescriptorSet{RecordedBindPoint::Graphics, set.get(), 0},
        // Size 0 pushes the whole range: its 8 bytes.
        RecordedPushConstants{RecordedBindPoint::Graphics, 0, 0, 0,
                              std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(position),
                                                   reinterpret_cast<const uint8_t*>(position) + 8)},
        RecordedPushConstants{RecordedBindPoint::Graphics, 1, 0, 4, {0xFF, 0x00, 0x00, 0xFF}},
        RecordedSetVertexBuffers{0, {vertexView}, {slot}},
        RecordedRenderPassBegin{framebuffer.get()},
        RecordedDrawInstanced{3, 1, 0, 0},
        RecordedDrawInstanced{6, 2, 3, 1},
        RecordedRenderPassEnd{framebuffer.get()},
        RecordedBarriers{Stage::COPY, {{constants.get(), RenderBufferAccess::WRITE, Stage::NONE}}, {}},
        RecordedCopyBufferRegion{{constants.get(), 4}, {staging.get(), 0}, 12},
        RecordedEnd{},
    };
    const auto& log = static_cast<RecordingCommandList&>(*list).commands;
    EXPECT_EQ(recordedCommandNames(log), recordedCommandNames(expected));
    ASSERT_EQ(log.size(), expected.size());
    for (size_t i = 0; i < log.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(log[i] == expected[i]) << recordedCommandName(log[i]);
    }

    // The submission keeps the list's log as it was, and runs the copy on the CPU.
    auto* stagingBytes = static_cast<uint8_t*>(staging->map(0, nullptr));
    std::iota(stagingBytes, stagingBytes + 16, uint8_t(1));
    staging->unmap(0, nullptr);
    const RenderCommandList* lists[] = {list.get()};
    EXPECT_EQ(queue->executeCommandLists(lists, 1, nullptr, nullptr, 0, nullptr, 0, nullptr), 1u);
    const std::vector<RecordedSubmission> submissions = device.submissions();
    ASSERT_EQ(submissions.size(), 1u);
    EXPECT_EQ(submissions[0].sequence, 1u);
    EXPECT_EQ(submissions[0].queue, queue.get());
    ASSERT_EQ(submissions[0].commandLists.size(), 1u);
    EXPECT_TRUE(submissions[0].commandLists[0] == expected);
    const auto& copied = static_cast<RecordingBuffer&>(*constants).bytes;
    EXPECT_EQ(copied, (std::vector<uint8_t>{0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));

    // The tracked state is the objects' own: the texture stays where the barrier left it.
    EXPECT_EQ(static_cast<RecordingTexture&>(*target).layout, RenderTextureLayout::COLOR_WRITE);
    EXPECT_EQ(static_cast<RecordingTexture&>(*target).barrierStages, Stage::GRAPHICS);
    EXPECT_EQ(static_cast<RecordingBuffer&>(*constants).barrierStages, Stage::COPY);
    // A new recording starts a new log.
    list->begin();
    EXPECT_EQ(recordedCommandNames(static_cast<RecordingCommandList&>(*list).commands),
              std::vector<std::string>{"Begin"});
}

TEST(RecordingDriverTest, CopiesRunWhenTheSubmissionRunsAndNotWhenItIsRefused) {
    RecordingDevice device;
    auto queue = device.createCommandQueue(RenderCommandListType::COPY);
    auto source = device.createBuffer({8, RenderHeapType::UPLOAD, RenderBufferFlag::NONE, false});
    auto destination = device.createBuffer({8, RenderHeapType::READBACK, RenderBufferFlag::NONE, false});
    auto list = queue->createCommandList();
    list->begin();
    list->copyBuffer(destination.get(), source.get());
    list->end();
    // Written after recording, before submission: the copy sees these bytes.
    auto* bytes = static_cast<uint8_t*>(source->map(0, nullptr));
    std::memcpy(bytes, "recorded", 8);
    source->unmap(0, nullptr);
    const RenderCommandList* lists[] = {list.get()};
    const auto& copied = static_cast<RecordingBuffer&>(*destination).bytes;

    device.refuseSubmissions(1);
    EXPECT_EQ(queue->executeCommandLists(lists, 1, nullptr, nullptr, 0, nullptr, 0, nullptr), 0u);
    EXPECT_EQ(copied, std::vector<uint8_t>(8, 0)) << "a refused submission runs nothing";
    EXPECT_EQ(queue->executeCommandLists(lists, 1, nullptr, nullptr, 0, nullptr, 0, nullptr), 1u);
    EXPECT_EQ(std::string(copied.begin(), copied.end()), "recorded");
    const auto submissions = device.submissions();
    ASSERT_EQ(submissions.size(), 2u);
    EXPECT_EQ(submissions[0].sequence, 0u);
    EXPECT_EQ(submissions[1].sequence, 1u);

    // A copy past either buffer's end is refused when recorded, since the CPU would carry it out.
    list->begin();
    EXPECT_EQ(thrownText<std::out_of_range>([&] { list->copyBufferRegion({destination.get(), 4}, {source.get(), 0}, 8); },
                                            {}),
              "Buffer copy of 8 bytes at destination offset 4 passes the end of a buffer of 8 bytes");
    EXPECT_EQ(recordedCommandNames(static_cast<RecordingCommandList&>(*list).commands),
              std::vector<std::string>{"Begin"});
}

TEST(RecordingDriverTest, ThePassOpensAtDrawsAndClearsAndMisuseIsRefusedPlainly) {
    RecordingDevice device;
    auto queue = device.createCommandQueue(RenderCommandListType::DIRECT);
    auto target = device.createTexture(make2D(8, 8, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET));
    auto framebuffer = framebufferOf(device, *target);
    auto list = queue->createCommandList();
    list->begin();
    const RenderCommandList* lists[] = {list.get()};
    EXPECT_THROW(queue->executeCommandLists(lists, 1, nullptr, nullptr, 0, nullptr, 0, nullptr), std::logic_error)
        << "not ended";
    EXPECT_THROW(list->drawInstanced(3, 1, 0, 0), std::logic_error) << "no framebuffer";
    EXPECT_THROW(list->setGraphicsPushConstants(0, "abcd"), std::logic_error) << "no layout";
    list->setFramebuffer(framebuffer.get());
    list->drawIndexedInstanced(6, 1, 0, -2, 0);
    list->clearDepthStencil(true, false, 1.0f, 0);
    list->discardTexture(target.get()); // does nothing to the pass, as on Vulkan
    list->end();
    EXPECT_EQ(recordedCommandNames(static_cast<RecordingCommandList&>(*list).commands),
              (std::vector<std::string>{"Begin", "SetFramebuffer", "RenderPassBegin", "DrawIndexedInstanced",
                                        "ClearDepthStencil", "DiscardTexture", "RenderPassEnd", "End"}));
    const auto& commands = static_cast<RecordingCommandList&>(*list).commands;
    EXPECT_TRUE(commands[3] == RecordedCommand(RecordedDrawIndexedInstanced{6, 1, 0, -2, 0}));
    EXPECT_TRUE(commands[4] == RecordedCommand(RecordedClearDepthStencil{true, false, 1.0f, 0, {}}));
}

struct ForeignTexture : RenderTexture {
    std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc&) const override { return nullptr; }
    void setName(const std::string&) override {}
};

TEST(RecordingDriverTest, ObjectsOfAnotherDriverOrDeviceAreRefusedWithoutBeingUsed) {
    RecordingDevice device;
    RecordingDevice otherDevice;
    auto queue = device.createCommandQueue(RenderCommandListType::DIRECT);
    auto otherQueue = otherDevice.createCommandQueue(RenderCommandListType::DIRECT);
    ForeignTexture foreignTexture;
    auto otherTexture =
        otherDevice.createTexture(make2D(8, 8, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET));
    auto otherBuffer = otherDevice.createBuffer({16, RenderHeapType::UPLOAD, RenderBufferFlag::STORAGE, false});
    auto ownBuffer = device.createBuffer({16, RenderHeapType::UPLOAD, RenderBufferFlag::STORAGE, false});
    auto otherList = otherQueue->createCommandList();
    auto otherFence = otherDevice.createCommandFence();
    auto otherShader = shader(otherDevice, "main");
    auto set = device.createDescriptorSet(RenderDescriptorSetDesc{});
    auto list = queue->createCommandList();
    list->begin();

    auto text = [](const std::string& what) {
        return "Recording device was given a " + what +
               " that it did not create (another driver's or another device's object)";
    };
    struct Case {
        const char* name;
        std::function<void()> use;
        std::string what;
    };
    const RenderTextureBarrier foreignBarrier{&foreignTexture, RenderTextureLayout::COPY_DEST};
    const RenderTextureBarrier otherBarrier{otherTexture.get(), RenderTextureLayout::COPY_DEST};
    const RenderCommandList* otherLists[] = {otherList.get()};
    const RenderTexture* foreignColors[] = {&foreignTexture};
    RenderFramebufferDesc foreignFramebuffer;
    foreignFramebuffer.colorAttachments = foreignColors;
    foreignFramebuffer.colorAttachmentsCount = 1;
    RenderComputePipelineDesc foreignPipeline;
    foreignPipeline.computeShader = otherShader.get();
    const Case cases[] = {
        {"another driver's texture in a barrier", [&] { list->barriers(Stage::COPY, nullptr, 0, &foreignBarrier, 1); },
         "texture"},
        {"another device's texture in a barrier", [&] { list->barriers(Stage::COPY, nullptr, 0, &otherBarrier, 1); },
         "texture"},
        {"another device's buffer in a copy", [&] { list->copyBuffer(ownBuffer.get(), otherBuffer.get()); }, "buffer"},
        {"another device's list in a submission",
         [&] { queue->executeCommandLists(otherLists, 1, nullptr, nullptr, 0, nullptr, 0, nullptr); }, "command list"},
        {"another device's fence in a wait", [&] { queue->waitForCommandFence(otherFence.get()); }, "fence"},
        {"another driver's texture in a framebuffer", [&] { device.createFramebuffer(foreignFramebuffer); }, "texture"},
        {"another device's shader in a pipeline", [&] { device.createComputePipeline(foreignPipeline); }, "shader"},
        {"another driver's texture in a descriptor",
         [&] { set->setTexture(0, &foreignTexture, RenderTextureLayout::SHADER_READ); }, "texture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(thrownText<std::invalid_argument>(c.use, {}), text(c.what));
    }
    EXPECT_EQ(recordedCommandNames(static_cast<RecordingCommandList&>(*list).commands),
              std::vector<std::string>{"Begin"})
        << "nothing was recorded";
    EXPECT_EQ(static_cast<RecordingTexture&>(*otherTexture).layout, RenderTextureLayout::UNKNOWN);
    EXPECT_TRUE(device.submissions().empty());
}

TEST(RecordingDriverTest, TheNthCreationOfAKindFailsAsTheDriverCallWould) {
    RecordingDevice device;
    device.failCreation(RecordingObjectKind::Buffer, 3);
    device.failCreation(RecordingObjectKind::GraphicsPipeline, 1, -4);
    const RenderBufferDesc desc{16, RenderHeapType::UPLOAD, RenderBufferFlag::STORAGE, false};
    auto first = device.createBuffer(desc);
    auto pool = device.createPool({RenderHeapType::UPLOAD, 0, 0, false});
    auto second = pool->createBuffer(desc); // pools count with the device
    EXPECT_EQ(thrownText<std::runtime_error>([&] { device.createBuffer(desc); }, {"Vulkan vmaCreateBuffer failed (VkResult -2)"}),
              "Vulkan vmaCreateBuffer failed (VkResult -2)");
    EXPECT_NE(device.createBuffer(desc), nullptr);
    EXPECT_EQ(device.creationCount(RecordingObjectKind::Buffer), 4u);
    const RenderGraphicsPipelineDesc pipelineDesc;
    EXPECT_EQ(thrownText<std::runtime_error>([&] { device.createGraphicsPipeline(pipelineDesc); },
                                             {"Vulkan vkCreateGraphicsPipelines failed (VkResult -4)"}),
              "Vulkan vkCreateGraphicsPipelines failed (VkResult -4)");
}

TEST(RecordingDriverTest, TheNthMapFailsAsTheDriverCallWould) {
    RecordingDevice device;
    device.failMap(2);
    const RenderBufferDesc desc{16, RenderHeapType::UPLOAD, RenderBufferFlag::NONE, false};
    auto first = device.createBuffer(desc);
    auto second = device.createBuffer(desc);
    ASSERT_NE(first->map(0, nullptr), nullptr);
    first->unmap(0, nullptr);
    EXPECT_EQ(thrownText<std::runtime_error>([&] { second->map(0, nullptr); }, {"Vulkan vmaMapMemory failed (VkResult -5)"}),
              "Vulkan vmaMapMemory failed (VkResult -5)");
    EXPECT_EQ(static_cast<RecordingBuffer&>(*second).mapCount.load(), 0u) << "a failed map leaves nothing mapped";
    EXPECT_NE(second->map(0, nullptr), nullptr);
    second->unmap(0, nullptr);
    EXPECT_EQ(device.mapCount(), 3u);
}

RecordingDeviceReport reportWith(const std::function<void(RecordingDeviceReport&)>& edit) {
    RecordingDeviceReport report;
    edit(report);
    return report;
}

TEST(RecordingDriverTest, SampleLocationsWithEightSamples) {
    RecordingDevice device(reportWith([](RecordingDeviceReport& report) {
        report.capabilities.sampleLocations = true;
        report.sampleCounts[RenderFormat::D32_FLOAT] = RenderSampleCount::COUNT_1 | RenderSampleCount::COUNT_8;
    }));
    EXPECT_EQ(device.getSampleCountsSupported(RenderFormat::D32_FLOAT),
              RenderSampleCount::COUNT_1 | RenderSampleCount::COUNT_8);
    RenderTextureDesc depth = make2D(16, 16, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET,
                                          RenderSampleCount::COUNT_8);
    depth.multisampling.sampleLocationsEnabled = true;
    for (uint32_t i = 0; i < 8; i++) {
        depth.multisampling.sampleLocations[i] = {int8_t(i - 4), int8_t(3 - i)};
    }
    auto texture = device.createTexture(depth);
    EXPECT_EQ(static_cast<RecordingTexture&>(*texture).desc.multisampling.sampleLocations[7].y, -4);
    RenderGraphicsPipelineDesc pipelineDesc;
    pipelineDesc.multisampling = depth.multisampling;
    pipelineDesc.depthTargetFormat = RenderFormat::D32_FLOAT;
    auto pipeline = device.createGraphicsPipeline(pipelineDesc);
    EXPECT_EQ(static_cast<RecordingPipeline&>(*pipeline).graphics->desc.multisampling.sampleCount,
              RenderSampleCount::COUNT_8);
}

TEST(RecordingDriverTest, PresentWaitPacesByPresentIds) {
    RecordingDevice device(reportWith([](RecordingDeviceReport& report) { report.capabilities.presentWait = true; }));
    auto queue = device.createCommandQueue(RenderCommandListType::DIRECT);
    RenderSwapChainDesc desc;
    desc.format = RenderFormat::B8G8R8A8_UNORM;
    desc.bufferCount = 3;
    desc.presentWait = true;
    desc.maxFrameLatency = 2;
    auto chain = queue->createSwapChain(desc);
    ASSERT_TRUE(chain->resize());
    auto& recorded = static_cast<RecordingSwapChain&>(*chain);
    for (int frame = 0; frame < 4; frame++) {
        uint32_t index = 99;
        ASSERT_TRUE(chain->acquireTexture(nullptr, &index));
        EXPECT_EQ(index, uint32_t(frame % 3)) << "images are handed out in turn";
        ASSERT_TRUE(chain->present(index, nullptr, 0));
        chain->wait();
    }
    // Two presents may be outstanding: after present n the wait is for present n - 1.
    EXPECT_EQ(recorded.presentWaits, (std::vector<uint64_t>{1, 2, 3}));
    ASSERT_EQ(recorded.presents.size(), 4u);
    EXPECT_EQ(recorded.presents[3].presentId, 4u);
    // A rebuilt chain counts its presents anew.
    ASSERT_TRUE(chain->resize());
    chain->wait();
    EXPECT_EQ(recorded.presentWaits.size(), 3u);
}

TEST(RecordingDriverTest, DisplayTimingGivesTheRefreshRate) {
    struct Case {
        const char* name;
        bool displayTiming;
        uint64_t cycleNs;
        uint32_t hz;
    };
    for (const Case& c : {Case{"144 Hz", true, 6'944'444, 144}, Case{"59.94 Hz", true, 16'683'350, 60},
                          Case{"no display timing", false, 6'944'444, 0}}) {
        SCOPED_TRACE(c.name);
        RecordingDevice device(reportWith([&](RecordingDeviceReport& report) {
            report.capabilities.displayTiming = c.displayTiming;
            report.window.refreshDurationNs = c.cycleNs;
        }));
        auto queue = device.createCommandQueue(RenderCommandListType::DIRECT);
        auto chain = queue->createSwapChain({nullptr, RenderFormat::B8G8R8A8_UNORM, 2, false, 0});
        EXPECT_EQ(chain->getRefreshRate(), 0u) << "an empty chain has no rate";
        ASSERT_TRUE(chain->resize());
        EXPECT_EQ(chain->getRefreshRate(), c.hz);
    }
}

// A module that writes storage images without a format is refused by a device without that
// feature, with the Vulkan driver's text, and taken by one with it.
TEST(RecordingDriverTest, ShadersAreCheckedForTheDevicesCapabilities) {
    // Header (magic, version, generator, bound, schema), OpCapability Shader, OpCapability
    // StorageImageWriteWithoutFormat.
    const uint32_t words[] = {0x07230203, 0x00010500, 0, 1, 0, (2u << 16) | 17, 1, (2u << 16) | 17, 56};
    for (const bool feature : {false, true}) {
        SCOPED_TRACE(feature ? "with the feature" : "without the feature");
        RecordingDeviceReport report;
        report.capabilities.storageImageWriteWithoutFormat = feature;
        RecordingDevice device(report);
        if (feature) {
            EXPECT_NE(device.createShader(words, sizeof(words), "main", RenderShaderFormat::SPIRV), nullptr);
            continue;
        }
        try {
            device.createShader(words, sizeof(words), "main", RenderShaderFormat::SPIRV);
            ADD_FAILURE() << "the shader was taken";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Unable to create the shader: it writes storage images without a format, "
                                   "which the device does not support");
        }
    }
}

// A depth-bias clamp needs the depthBiasClamp feature, in a pipeline and as dynamic state, with the
// Vulkan driver's texts; a clamp of 0 needs nothing.
TEST(RecordingDriverTest, DepthBiasClampNeedsItsFeature) {
    for (const bool feature : {false, true}) {
        SCOPED_TRACE(feature ? "with the feature" : "without the feature");
        RecordingDeviceReport report;
        report.capabilities.depthBiasClamp = feature;
        RecordingDevice device(report);
        RenderGraphicsPipelineDesc clamped;
        clamped.depthClipEnabled = true;
        clamped.depthBias = 4;
        clamped.depthBiasClamp = 0.25f;
        auto queue = device.createCommandQueue(RenderCommandListType::DIRECT);
        auto list = queue->createCommandList();
        list->begin();
        list->setDepthBias(1.0f, 0.0f, 2.0f);
        if (feature) {
            EXPECT_NE(device.createGraphicsPipeline(clamped), nullptr);
            list->setDepthBias(1.0f, 0.25f, 2.0f);
        } else {
            EXPECT_EQ(thrownText<std::invalid_argument>([&] { device.createGraphicsPipeline(clamped); }, {}),
                      "Unable to create the graphics pipeline: a depth bias clamp needs the depthBiasClamp feature");
            EXPECT_EQ(thrownText<std::invalid_argument>([&] { list->setDepthBias(1.0f, 0.25f, 2.0f); }, {}),
                      "A depth bias clamp needs the depthBiasClamp feature, which the device does not support");
        }
        list->end();
    }
}

// Renderer sets derive from the base set and are deleted through it.
TEST(RecordingDriverTest, ADescriptorSetDeletedThroughItsBaseRunsItsOwnDestructor) {
    static int destroyed = 0;
    struct Counted {
        ~Counted() { destroyed++; }
    };
    struct DerivedSet : RenderDescriptorSetBase {
        Counted counted;
        std::vector<uint32_t> extra = std::vector<uint32_t>(16, 7);
    };
    destroyed = 0;
    std::unique_ptr<RenderDescriptorSetBase> held = std::make_unique<DerivedSet>();
    held.reset();
    EXPECT_EQ(destroyed, 1);
}

TEST(RecordingDriverTest, DescriptorIndexingAllowsABoundlessSet) {
    RenderDescriptorSetBuilder builder;
    builder.begin();
    builder.addSampler(0);
    const uint32_t textures = builder.addTexture(1, 64);
    builder.end(true, 1000);
    for (bool indexing : {true, false}) {
        SCOPED_TRACE(indexing);
        RecordingDevice device(
            reportWith([&](RecordingDeviceReport& report) { report.capabilities.descriptorIndexing = indexing; }));
        if (!indexing) {
            EXPECT_EQ(thrownText<std::invalid_argument>([&] { device.createDescriptorSet(builder.descriptorSetDesc); }, {}),
                      "Vulkan descriptor set with a boundless last range needs descriptor indexing, which the device "
                      "does not support");
            continue;
        }
        auto set = device.createDescriptorSet(builder.descriptorSetDesc);
        auto& recorded = static_cast<RecordingDescriptorSet&>(*set);
        EXPECT_TRUE(recorded.desc.lastRangeIsBoundless);
        EXPECT_EQ(recorded.desc.boundlessRangeSize, 1000u);
        ASSERT_EQ(recorded.descriptors.size(), 65u) << "flat indices follow the declared counts";
        auto texture = device.createTexture(make2D(4, 4, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::NONE));
        set->setTexture(textures + 63, texture.get(), RenderTextureLayout::SHADER_READ);
        EXPECT_TRUE(recorded.descriptors[64].written);
        EXPECT_EQ(recorded.descriptors[64].texture, texture.get());
        EXPECT_EQ(recorded.descriptors[64].type, RenderDescriptorRangeType::TEXTURE);
        EXPECT_THROW(set->setTexture(65, texture.get(), RenderTextureLayout::SHADER_READ), std::out_of_range);
    }
}

TEST(RecordingDriverTest, ADeviceWithoutOneSampleSupport) {
    RecordingDevice device(reportWith([](RecordingDeviceReport& report) {
        report.sampleCounts[RenderFormat::B8G8R8A8_UNORM] = RenderSampleCount::COUNT_4 | RenderSampleCount::COUNT_8;
    }));
    EXPECT_EQ(device.getSampleCountsSupported(RenderFormat::B8G8R8A8_UNORM) & RenderSampleCount::COUNT_1, 0u);
    EXPECT_EQ(device.getSampleCountsSupported(RenderFormat::R8G8B8A8_UNORM),
              device.report.otherFormatsSampleCounts)
        << "other formats keep the device's default";
    EXPECT_EQ(device.getSampleCountsSupported(RenderFormat::UNKNOWN), 0u);
}

TEST(RecordingDriverTest, InterfacesWithNoDeviceOrSeveralChooseAsTheVulkanDriverDoes) {
    RecordingInterfaceReport none;
    none.devices.clear();
    RecordingInterface empty(none);
    std::unique_ptr<RenderDevice> device;
    EXPECT_EQ(linesOf([&] { device = empty.createDevice(""); }),
              std::vector<std::string>{"Unable to find devices that support Vulkan."});
    EXPECT_EQ(device, nullptr);
    EXPECT_TRUE(empty.getDeviceNames().empty());
    EXPECT_EQ(empty.lastDevice(), nullptr);

    RecordingInterfaceReport several;
    several.devices.resize(3);
    several.devices[0].description = {"Integrated", RenderDeviceType::INTEGRATED, 1, 1, 0};
    several.devices[1].description = {"Discrete", RenderDeviceType::DISCRETE, 2, 1, 0};
    several.devices[2].description = {"Old", RenderDeviceType::DISCRETE, 3, 1, 0};
    several.devices[2].apiVersion = 1u << 22; // 1.0: never chosen
    RecordingInterface three(several);
    EXPECT_EQ(three.getDeviceNames(), (std::vector<std::string>{"Integrated", "Discrete", "Old"}));
    struct Case {
        const char* preferred;
        const char* chosen;
    };
    for (const Case& c : {Case{"", "Discrete"}, Case{"Integrated", "Integrated"}, Case{"Nobody", "Discrete"}}) {
        SCOPED_TRACE(c.preferred);
        auto chosen = three.createDevice(c.preferred);
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(chosen->getDescription().name, c.chosen);
        EXPECT_EQ(three.lastDevice(), chosen.get());
    }
    EXPECT_EQ(three.lastDevice(), nullptr) << "the devices are gone";

    // A device without a family for graphics and compute cannot be made, as on Vulkan.
    RecordingInterfaceReport computeless;
    computeless.devices.front().queueFamilies = {RecordingQueueFamily{true, false, true, 1, true}};
    RecordingInterface noFamily(computeless);
    EXPECT_EQ(linesOf([&] { device = noFamily.createDevice(""); }),
              std::vector<std::string>{"Unable to find a queue family that can do graphics and compute."});
    EXPECT_EQ(device, nullptr);
}

TEST(RecordingDriverTest, ASecondNativeQueueKeepsItsOwnSequence) {
    RecordingDevice device(reportWith([](RecordingDeviceReport& report) {
        report.queueFamilies = {RecordingQueueFamily{true, true, true, 2, true},
                                RecordingQueueFamily{false, true, true, 1, false}};
    }));
    auto first = device.createCommandQueue(RenderCommandListType::DIRECT);
    auto second = device.createCommandQueue(RenderCommandListType::DIRECT);
    auto third = device.createCommandQueue(RenderCommandListType::DIRECT);
    auto compute = device.createCommandQueue(RenderCommandListType::COMPUTE);
    EXPECT_FALSE(first->sharesNativeQueue(second.get()));
    EXPECT_TRUE(first->sharesNativeQueue(third.get())) << "the least-loaded rule, lowest index on a tie";
    EXPECT_FALSE(compute->sharesNativeQueue(first.get())) << "compute has a family of its own";
    EXPECT_EQ(static_cast<RecordingCommandQueue&>(*compute).nativeQueue->family, 1u);
    for (auto* queue : {first.get(), second.get(), third.get(), compute.get()}) {
        queue->executeCommandLists(nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr);
    }
    EXPECT_EQ(first->executeCommandLists(nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr), 3u);
    EXPECT_EQ(second->executeCommandLists(nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr), 2u);
    EXPECT_EQ(compute->executeCommandLists(nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr), 2u);
    // Its family cannot present.
    EXPECT_EQ(thrownText<std::runtime_error>(
                  [&] { compute->createSwapChain({nullptr, RenderFormat::B8G8R8A8_UNORM, 2, false, 0}); }, {}),
              "Command queue does not support present.");
}

TEST(RecordingDriverTest, AcquirePresentAndTheWindowFollowTheScript) {
    RecordingDevice device;
    auto queue = device.createCommandQueue(RenderCommandListType::DIRECT);
    auto acquired = device.createCommandSemaphore();
    auto rendered = device.createCommandSemaphore();
    auto chain = queue->createSwapChain({nullptr, RenderFormat::B8G8R8A8_UNORM, 2, false, 0});
    auto& recorded = static_cast<RecordingSwapChain&>(*chain);
    uint32_t index = 7;
    EXPECT_THROW(chain->acquireTexture(acquired.get(), &index), std::logic_error) << "no images before a resize";
    ASSERT_TRUE(chain->resize());
    const auto& image = static_cast<const RecordingTexture&>(*chain->getTexture(1));
    EXPECT_TRUE(image.swapChainImage);
    EXPECT_EQ(image.desc.width, 1280u);
    EXPECT_EQ(image.desc.format, RenderFormat::B8G8R8A8_UNORM);

    device.acquireOutOfDate(1);
    EXPECT_FALSE(chain->acquireTexture(acquired.get(), &index));
    EXPECT_EQ(index, 7u) << "nothing acquired";
    ASSERT_TRUE(chain->acquireTexture(acquired.get(), &index));
    device.presentOutOfDate(1);
    RenderCommandSemaphore* waits[] = {rendered.get()};
    EXPECT_FALSE(chain->present(index, waits, 1));
    EXPECT_TRUE(chain->present(index, waits, 1));
    ASSERT_EQ(recorded.acquires.size(), 2u);
    EXPECT_TRUE(recorded.acquires[0].outOfDate);
    EXPECT_EQ(recorded.acquires[1].signalSemaphore, acquired.get());
    ASSERT_EQ(recorded.presents.size(), 2u);
    EXPECT_TRUE(recorded.presents[0].outOfDate);
    EXPECT_EQ(recorded.presents[1].waitSemaphores, std::vector<const RenderCommandSemaphore*>{rendered.get()});
    EXPECT_THROW(chain->getTexture(2), std::out_of_range);

    // Vsync off takes effect at the next resize, and only where immediate presents are offered.
    chain->setVsyncEnabled(false);
    EXPECT_TRUE(chain->isVsyncEnabled());
    EXPECT_TRUE(chain->needsResize());
    ASSERT_TRUE(chain->resize());
    EXPECT_FALSE(chain->isVsyncEnabled());
    EXPECT_FALSE(chain->isPresentationRateLimited());

    device.setWindowSize(0, 0);
    EXPECT_TRUE(chain->needsResize());
    EXPECT_FALSE(chain->resize());
    EXPECT_TRUE(chain->isEmpty());
}

TEST(RecordingDriverTest, QueryPoolsReadTheValuesTheTestSet) {
    RecordingDevice device;
    auto pool = device.createQueryPool(4);
    auto& recorded = static_cast<RecordingQueryPool&>(*pool);
    recorded.setValues(1, {1000, 2500});
    struct Case {
        const char* name;
        uint32_t first;
        uint32_t count;
        bool ready;
        uint32_t expectedCount;
    };
    for (const Case& c : {Case{"both", 1, 2, true, 2}, Case{"not ready", 1, 2, false, 0}, Case{"empty", 1, 0, true, 0},
                          Case{"past the end", 3, 2, true, 0}}) {
        SCOPED_TRACE(c.name);
        recorded.ready = c.ready;
        pool->queryResults(c.first, c.count);
        EXPECT_EQ(pool->queryResultsCount, c.expectedCount);
    }
    pool->queryResults(1, 2);
    EXPECT_EQ(pool->queryResultsIndex, 1u);
    EXPECT_EQ(pool->getResults()[1], 1000u);
    EXPECT_EQ(pool->getResults()[2], 2500u);
    EXPECT_THROW(recorded.setValues(3, {1, 2}), std::out_of_range);
}

} // namespace
