// Shaders and pipelines on the machine's software rasteriser with validation on. What the driver is
// given is recorded by swapping its pipeline and render-pass entry points; every recorded
// pipeline is also really created.
#include "gpu_fixture.hpp"
#include "render_pass_record.hpp"
#include "rhi/render_descriptor_builders.hpp"
#include "rhi/vulkan_device.hpp"
#include "rhi/vulkan_pipeline.hpp"
#include "seams/entry_point_swap.hpp"
#include "test_shaders.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using rhi::RenderFormat;
using rhi::RenderGraphicsPipelineDesc;
using rhi_test::createShader;
using rhi_test::passOf;
using rhi_test::SeenPass;
using rhi_test::thrownText;

using VulkanPipelineTest = rhi_test::GpuTest;
using GraphicsSwap = rhi_test::EntryPointSwap<vkCreateGraphicsPipelines>;
using ComputeSwap = rhi_test::EntryPointSwap<vkCreateComputePipelines>;
using RenderPassSwap = rhi_test::EntryPointSwap<vkCreateRenderPass>;
using DestroyPassSwap = rhi_test::EntryPointSwap<vkDestroyRenderPass>;
using DestroyPipelineSwap = rhi_test::EntryPointSwap<vkDestroyPipeline>;
using ShaderModuleSwap = rhi_test::EntryPointSwap<vkCreateShaderModule>;

rhi::VulkanDevice& vulkan(rhi::RenderDevice& device) {
    return static_cast<rhi::VulkanDevice&>(device);
}

// One stage's create-info as the driver saw it.
struct SeenStage {
    VkShaderStageFlagBits stage;
    std::string entryPoint;
    std::vector<VkSpecializationMapEntry> entries;
    std::vector<uint32_t> data;
};

struct SeenPipeline {
    VkPipelineCache cache = VK_NULL_HANDLE;
    std::vector<SeenStage> stages;
    uint32_t bindings = 0;
    uint32_t attributes = 0;
    VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_MAX_ENUM;
    bool restart = false;
    uint32_t viewports = 0;
    uint32_t scissors = 0;
    bool depthClamp = false;
    bool bias = false;
    float biasConstant = -1.0f, biasClamp = -1.0f, biasSlope = -1.0f;
    uint32_t blendAttachments = 0;
    std::vector<VkDynamicState> dynamic;
    bool sampleLocationsChained = false;
};

std::vector<SeenStage> stagesOf(const VkPipelineShaderStageCreateInfo* stages, uint32_t count) {
    std::vector<SeenStage> seen;
    for (uint32_t i = 0; i < count; i++) {
        SeenStage stage{stages[i].stage, stages[i].pName, {}, {}};
        if (const VkSpecializationInfo* s = stages[i].pSpecializationInfo) {
            stage.entries.assign(s->pMapEntries, s->pMapEntries + s->mapEntryCount);
            const auto* words = static_cast<const uint32_t*>(s->pData);
            stage.data.assign(words, words + s->dataSize / 4);
        }
        seen.push_back(stage);
    }
    return seen;
}

// Records graphics and compute pipelines and render passes, and hands each to the driver.
class Recorder {
public:
    Recorder()
        : graphics([this](VkDevice device, VkPipelineCache cache, uint32_t count, const VkGraphicsPipelineCreateInfo* infos,
                          const VkAllocationCallbacks* allocator, VkPipeline* pipelines) {
              const VkGraphicsPipelineCreateInfo& info = infos[0];
              SeenPipeline seen;
              seen.cache = cache;
              seen.stages = stagesOf(info.pStages, info.stageCount);
              seen.bindings = info.pVertexInputState->vertexBindingDescriptionCount;
              seen.attributes = info.pVertexInputState->vertexAttributeDescriptionCount;
              seen.topology = info.pInputAssemblyState->topology;
              seen.restart = info.pInputAssemblyState->primitiveRestartEnable;
              seen.viewports = info.pViewportState->viewportCount;
              seen.scissors = info.pViewportState->scissorCount;
              const VkPipelineRasterizationStateCreateInfo& r = *info.pRasterizationState;
              seen.depthClamp = r.depthClampEnable;
              seen.bias = r.depthBiasEnable;
              seen.biasConstant = r.depthBiasConstantFactor;
              seen.biasClamp = r.depthBiasClamp;
              seen.biasSlope = r.depthBiasSlopeFactor;
              seen.blendAttachments = info.pColorBlendState->attachmentCount;
              seen.dynamic.assign(info.pDynamicState->pDynamicStates,
                                  info.pDynamicState->pDynamicStates + info.pDynamicState->dynamicStateCount);
              seen.sampleLocationsChained = info.pMultisampleState->pNext != nullptr;
              pipelines_.push_back(seen);
              return GraphicsSwap::original()(device, cache, count, infos, allocator, pipelines);
          }),
          compute([this](VkDevice device, VkPipelineCache cache, uint32_t count, const VkComputePipelineCreateInfo* infos,
                         const VkAllocationCallbacks* allocator, VkPipeline* pipelines) {
              SeenPipeline seen;
              seen.cache = cache;
              seen.stages = stagesOf(&infos[0].stage, 1);
              pipelines_.push_back(seen);
              return ComputeSwap::original()(device, cache, count, infos, allocator, pipelines);
          }),
          pass([this](VkDevice device, const VkRenderPassCreateInfo* info, const VkAllocationCallbacks* allocator,
                      VkRenderPass* renderPass) {
              passes_.push_back(passOf(*info));
              return RenderPassSwap::original()(device, info, allocator, renderPass);
          }) {}

    // The pipelines and passes recorded since the last take.
    std::vector<SeenPipeline> takePipelines() { return std::exchange(pipelines_, {}); }
    std::vector<SeenPass> takePasses() { return std::exchange(passes_, {}); }

private:
    std::vector<SeenPipeline> pipelines_;
    std::vector<SeenPass> passes_;
    GraphicsSwap graphics;
    ComputeSwap compute;
    RenderPassSwap pass;
};

// Both shaders, one RGBA target, depth clipped, 2D positions from slot 0.
RenderGraphicsPipelineDesc colourDesc(const rhi::RenderPipelineLayout* layout, const rhi::RenderShader* vertex,
                                      const rhi::RenderShader* pixel) {
    static const rhi::RenderInputSlot slot{0, 8, rhi::RenderInputSlotClassification::PER_VERTEX_DATA};
    static const rhi::RenderInputElement element{"POSITION", 0, 0, RenderFormat::R32G32_FLOAT, 0, 0};
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = layout;
    desc.vertexShader = vertex;
    desc.pixelShader = pixel;
    desc.depthClipEnabled = true;
    desc.renderTargetCount = 1;
    desc.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
    desc.inputSlots = &slot;
    desc.inputSlotsCount = 1;
    desc.inputElements = &element;
    desc.inputElementsCount = 1;
    return desc;
}

uint32_t bitsOf(float value) {
    return std::bit_cast<uint32_t>(value);
}

TEST_F(VulkanPipelineTest, DescriptionsAsTheDriverSeesThem) {
    auto device = renderInterface->createDevice("");
    ASSERT_NE(device, nullptr);
    auto& vk = vulkan(*device);
    ASSERT_TRUE(vk.capabilities.depthClamp);
    ASSERT_TRUE(vk.capabilities.multiViewport);
    auto layout = device->createPipelineLayout({});
    auto vertex = createShader(*device, position_vert);
    auto pixel = createShader(*device, solid_frag);
    const rhi::RenderSpecConstant constants[] = {{5, bitsOf(0.25f)}, {1, bitsOf(0.5f)}};
    const float nan = std::numeric_limits<float>::quiet_NaN();

    const VkAttachmentDescription colorRGBA{0, VK_FORMAT_R8G8B8A8_UNORM, VK_SAMPLE_COUNT_1_BIT,
                                            VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE,
                                            VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_ATTACHMENT_STORE_OP_DONT_CARE,
                                            VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    const VkAttachmentDescription depth32{0, VK_FORMAT_D32_SFLOAT, VK_SAMPLE_COUNT_1_BIT,
                                          VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE,
                                          VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE,
                                          VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
                                          VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    auto sameAttachments = [](const std::vector<VkAttachmentDescription>& got,
                              const std::vector<VkAttachmentDescription>& expected) {
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].format, expected[i].format);
            EXPECT_EQ(got[i].samples, expected[i].samples);
            EXPECT_EQ(got[i].loadOp, expected[i].loadOp);
            EXPECT_EQ(got[i].storeOp, expected[i].storeOp);
            EXPECT_EQ(got[i].stencilLoadOp, expected[i].stencilLoadOp);
            EXPECT_EQ(got[i].stencilStoreOp, expected[i].stencilStoreOp);
            EXPECT_EQ(got[i].initialLayout, expected[i].initialLayout);
            EXPECT_EQ(got[i].finalLayout, expected[i].finalLayout);
        }
    };
    const std::vector<VkDynamicState> viewportAndScissor = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};

    struct Case {
        const char* name;
        std::function<void(RenderGraphicsPipelineDesc&)> edit;
        std::function<void(const SeenPipeline&, const SeenPass&)> check;
    };
    const Case cases[] = {
        {"vertex shader and depth only",
         [&](RenderGraphicsPipelineDesc& d) {
             d.pixelShader = nullptr;
             d.renderTargetCount = 0;
             d.depthTargetFormat = RenderFormat::D32_FLOAT;
             d.depthEnabled = d.depthWriteEnabled = true;
             d.depthFunction = rhi::RenderComparisonFunction::LESS;
         },
         [&](const SeenPipeline& p, const SeenPass& pass) {
             ASSERT_EQ(p.stages.size(), 1u);
             EXPECT_EQ(p.stages[0].stage, VK_SHADER_STAGE_VERTEX_BIT);
             EXPECT_EQ(p.viewports, 1u);
             EXPECT_EQ(p.scissors, 1u);
             EXPECT_EQ(p.blendAttachments, 0u);
             sameAttachments(pass.attachments, {depth32});
             EXPECT_TRUE(pass.colorReferences.empty());
             ASSERT_TRUE(pass.depthReferenced);
             EXPECT_EQ(pass.depthReference.attachment, 0u);
             EXPECT_EQ(pass.depthReference.layout, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
         }},
        {"neither colour nor depth keeps one viewport",
         [](RenderGraphicsPipelineDesc& d) {
             d.pixelShader = nullptr;
             d.renderTargetCount = 0;
         },
         [&](const SeenPipeline& p, const SeenPass& pass) {
             EXPECT_EQ(p.viewports, 1u);
             EXPECT_EQ(p.scissors, 1u);
             EXPECT_TRUE(pass.attachments.empty());
             EXPECT_FALSE(pass.depthReferenced);
         }},
        {"both shaders, colour and depth, defaults",
         [](RenderGraphicsPipelineDesc& d) { d.depthTargetFormat = RenderFormat::D32_FLOAT; },
         [&](const SeenPipeline& p, const SeenPass& pass) {
             ASSERT_EQ(p.stages.size(), 2u);
             EXPECT_EQ(p.stages[0].stage, VK_SHADER_STAGE_VERTEX_BIT);
             EXPECT_EQ(p.stages[1].stage, VK_SHADER_STAGE_FRAGMENT_BIT);
             EXPECT_EQ(p.stages[1].entryPoint, "main");
             EXPECT_TRUE(p.stages[0].entries.empty()); // no constants, no record
             EXPECT_EQ(p.bindings, 1u);
             EXPECT_EQ(p.attributes, 1u);
             EXPECT_EQ(p.topology, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
             EXPECT_FALSE(p.restart);
             EXPECT_FALSE(p.depthClamp);
             EXPECT_FALSE(p.bias);
             EXPECT_EQ(p.dynamic, viewportAndScissor);
             EXPECT_EQ(p.blendAttachments, 1u);
             EXPECT_EQ(p.cache, vk.pipelineCache);
             sameAttachments(pass.attachments, {colorRGBA, depth32});
             ASSERT_EQ(pass.colorReferences.size(), 1u);
             EXPECT_EQ(pass.colorReferences[0].layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
             EXPECT_EQ(pass.depthReference.attachment, 1u);
         }},
        {"triangle strip restarts", [](RenderGraphicsPipelineDesc& d) { d.primitiveTopology = rhi::RenderPrimitiveTopology::TRIANGLE_STRIP; },
         [](const SeenPipeline& p, const SeenPass&) {
             EXPECT_EQ(p.topology, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP);
             EXPECT_TRUE(p.restart);
         }},
        {"line strip restarts", [](RenderGraphicsPipelineDesc& d) { d.primitiveTopology = rhi::RenderPrimitiveTopology::LINE_STRIP; },
         [](const SeenPipeline& p, const SeenPass&) {
             EXPECT_EQ(p.topology, VK_PRIMITIVE_TOPOLOGY_LINE_STRIP);
             EXPECT_TRUE(p.restart);
         }},
        {"fan does not restart", [](RenderGraphicsPipelineDesc& d) { d.primitiveTopology = rhi::RenderPrimitiveTopology::TRIANGLE_FAN; },
         [](const SeenPipeline& p, const SeenPass&) {
             EXPECT_EQ(p.topology, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_FAN);
             EXPECT_FALSE(p.restart);
         }},
        {"dynamic depth bias ignores the static values",
         [](RenderGraphicsPipelineDesc& d) {
             d.dynamicDepthBiasEnabled = true;
             d.depthBias = 5;
             d.slopeScaledDepthBias = 2.0f;
         },
         [](const SeenPipeline& p, const SeenPass&) {
             EXPECT_TRUE(p.bias);
             EXPECT_EQ(p.biasConstant, 0.0f);
             EXPECT_EQ(p.biasClamp, 0.0f);
             EXPECT_EQ(p.biasSlope, 0.0f);
             EXPECT_EQ(p.dynamic, (std::vector<VkDynamicState>{VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                                                               VK_DYNAMIC_STATE_DEPTH_BIAS}));
         }},
        {"static depth bias", [](RenderGraphicsPipelineDesc& d) {
             d.depthBias = -3;
             d.depthBiasClamp = 0.5f;
             d.slopeScaledDepthBias = 1.5f;
         },
         [&](const SeenPipeline& p, const SeenPass&) {
             EXPECT_TRUE(p.bias);
             EXPECT_EQ(p.biasConstant, -3.0f);
             EXPECT_EQ(p.biasClamp, 0.5f);
             EXPECT_EQ(p.biasSlope, 1.5f);
             EXPECT_EQ(p.dynamic, viewportAndScissor);
         }},
        {"a NaN slope turns bias on", [&](RenderGraphicsPipelineDesc& d) { d.slopeScaledDepthBias = nan; },
         [](const SeenPipeline& p, const SeenPass&) {
             EXPECT_TRUE(p.bias);
             EXPECT_EQ(p.biasConstant, 0.0f);
             EXPECT_TRUE(std::isnan(p.biasSlope));
         }},
        {"depth clamp", [](RenderGraphicsPipelineDesc& d) { d.depthClipEnabled = false; },
         [](const SeenPipeline& p, const SeenPass&) { EXPECT_TRUE(p.depthClamp); }},
        {"spec constants shared by both stages",
         [&](RenderGraphicsPipelineDesc& d) {
             d.specConstants = constants;
             d.specConstantsCount = 2;
         },
         [&](const SeenPipeline& p, const SeenPass&) {
             ASSERT_EQ(p.stages.size(), 2u);
             for (const SeenStage& stage : p.stages) {
                 SCOPED_TRACE(stage.stage);
                 ASSERT_EQ(stage.entries.size(), 2u);
                 EXPECT_EQ(stage.entries[0].constantID, 5u);
                 EXPECT_EQ(stage.entries[1].constantID, 1u);
                 EXPECT_EQ(stage.entries[0].offset, 0u);
                 EXPECT_EQ(stage.entries[1].offset, 4u);
                 EXPECT_EQ(stage.entries[0].size, 4u);
                 EXPECT_EQ(stage.entries[1].size, 4u);
                 EXPECT_EQ(stage.data, (std::vector<uint32_t>{bitsOf(0.25f), bitsOf(0.5f)}));
             }
         }},
        {"two targets, two viewports",
         [](RenderGraphicsPipelineDesc& d) {
             d.renderTargetCount = 2;
             d.renderTargetFormat[1] = RenderFormat::R8G8B8A8_UNORM;
         },
         [&](const SeenPipeline& p, const SeenPass& pass) {
             EXPECT_EQ(p.viewports, 2u);
             EXPECT_EQ(p.blendAttachments, 2u);
             sameAttachments(pass.attachments, {colorRGBA, colorRGBA});
             ASSERT_EQ(pass.colorReferences.size(), 2u);
             EXPECT_EQ(pass.colorReferences[1].attachment, 1u);
             EXPECT_FALSE(pass.depthReferenced);
         }},
    };

    Recorder recorder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderGraphicsPipelineDesc desc = colourDesc(layout.get(), vertex.get(), pixel.get());
        c.edit(desc);
        std::unique_ptr<rhi::RenderPipeline> pipeline;
        ASSERT_NO_THROW(pipeline = device->createGraphicsPipeline(desc));
        auto& graphics = static_cast<rhi::VulkanGraphicsPipeline&>(*pipeline);
        EXPECT_EQ(graphics.type, rhi::VulkanPipeline::Type::Graphics);
        EXPECT_NE(graphics.vk, VK_NULL_HANDLE);
        EXPECT_NE(graphics.renderPass, VK_NULL_HANDLE);
        EXPECT_EQ(pipeline->getProgram("anything").programIndex, 0u);
        const auto pipelines = recorder.takePipelines();
        const auto passes = recorder.takePasses();
        ASSERT_EQ(pipelines.size(), 1u);
        ASSERT_EQ(passes.size(), 1u);
        c.check(pipelines[0], passes[0]);
    }

    // Compute: one stage with its constants, through the device's cache.
    auto compute = createShader(*device, constants_comp);
    const rhi::RenderDescriptorRange range{rhi::RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER, 1, 0};
    const rhi::RenderDescriptorSetDesc set{&range, 1};
    rhi::RenderPipelineLayoutDesc layoutDesc;
    layoutDesc.descriptorSetDescs = &set;
    layoutDesc.descriptorSetDescsCount = 1;
    auto computeLayout = device->createPipelineLayout(layoutDesc);
    const rhi::RenderSpecConstant computeConstants[] = {{7, 70}, {3, 30}, {9, 90}};
    auto pipeline = device->createComputePipeline({computeLayout.get(), compute.get(), computeConstants, 3});
    auto& computePipeline = static_cast<rhi::VulkanComputePipeline&>(*pipeline);
    EXPECT_EQ(computePipeline.type, rhi::VulkanPipeline::Type::Compute);
    EXPECT_NE(computePipeline.vk, VK_NULL_HANDLE);
    EXPECT_EQ(pipeline->getProgram("").programIndex, 0u);
    const auto seen = recorder.takePipelines();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].cache, vk.pipelineCache);
    ASSERT_EQ(seen[0].stages.size(), 1u);
    const SeenStage& stage = seen[0].stages[0];
    EXPECT_EQ(stage.stage, VK_SHADER_STAGE_COMPUTE_BIT);
    EXPECT_EQ(stage.entryPoint, "main");
    ASSERT_EQ(stage.entries.size(), 3u);
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(stage.entries[i].constantID, computeConstants[i].index);
        EXPECT_EQ(stage.entries[i].offset, 4 * i);
    }
    EXPECT_EQ(stage.data, (std::vector<uint32_t>{70, 30, 90}));

    // Shaders keep their entry point; a null one is empty.
    auto unnamed = device->createShader(solid_frag, sizeof(solid_frag), nullptr, rhi::RenderShaderFormat::SPIRV);
    const auto& shader = static_cast<const rhi::VulkanShader&>(*unnamed);
    EXPECT_EQ(shader.entryPointName, "");
    EXPECT_NE(shader.shaderModule, VK_NULL_HANDLE);
    EXPECT_EQ(shader.format, rhi::RenderShaderFormat::SPIRV);
    EXPECT_EQ(static_cast<const rhi::VulkanShader&>(*pixel).entryPointName, "main");
}

TEST_F(VulkanPipelineTest, RefusalsAndFailuresLeaveNothingBehind) {
    auto device = renderInterface->createDevice("");
    ASSERT_NE(device, nullptr);
    auto& vk = vulkan(*device);
    auto layout = device->createPipelineLayout({});
    auto vertex = createShader(*device, position_vert);
    auto pixel = createShader(*device, solid_frag);
    const RenderGraphicsPipelineDesc desc = colourDesc(layout.get(), vertex.get(), pixel.get());

    // Counts what is created and destroyed; `fail` makes the driver create the object and still
    // answer with an error, so a handle is written that the creator must destroy.
    int passesCreated = 0;
    int passesDestroyed = 0;
    int pipelinesDestroyed = 0;
    bool fail = false;
    RenderPassSwap pass([&](VkDevice d, const VkRenderPassCreateInfo* i, const VkAllocationCallbacks* a, VkRenderPass* p) {
        passesCreated++;
        return RenderPassSwap::original()(d, i, a, p);
    });
    DestroyPassSwap destroyPass([&](VkDevice d, VkRenderPass p, const VkAllocationCallbacks* a) {
        passesDestroyed += p != VK_NULL_HANDLE;
        DestroyPassSwap::original()(d, p, a);
    });
    DestroyPipelineSwap destroyPipeline([&](VkDevice d, VkPipeline p, const VkAllocationCallbacks* a) {
        pipelinesDestroyed += p != VK_NULL_HANDLE;
        DestroyPipelineSwap::original()(d, p, a);
    });
    GraphicsSwap graphics([&](VkDevice d, VkPipelineCache c, uint32_t n, const VkGraphicsPipelineCreateInfo* i,
                              const VkAllocationCallbacks* a, VkPipeline* p) {
        const VkResult result = GraphicsSwap::original()(d, c, n, i, a, p);
        return fail && result == VK_SUCCESS ? VK_ERROR_OUT_OF_DEVICE_MEMORY : result;
    });
    ComputeSwap compute([&](VkDevice d, VkPipelineCache c, uint32_t n, const VkComputePipelineCreateInfo* i,
                            const VkAllocationCallbacks* a, VkPipeline* p) {
        const VkResult result = ComputeSwap::original()(d, c, n, i, a, p);
        return fail && result == VK_SUCCESS ? VK_ERROR_OUT_OF_HOST_MEMORY : result;
    });

    // lavapipe has no programmable sample locations: refused before any Vulkan call.
    ASSERT_FALSE(vk.capabilities.sampleLocations);
    RenderGraphicsPipelineDesc located = desc;
    located.multisampling.sampleLocationsEnabled = true;
    EXPECT_EQ(thrownText<std::invalid_argument>([&] { device->createGraphicsPipeline(located); }, {}),
              "Unable to create the graphics pipeline: the device has no programmable sample locations");
    EXPECT_EQ(GraphicsSwap::calls(), 0u);
    EXPECT_EQ(passesCreated, 0);

    fail = true;
    const std::string graphicsFailure = "Vulkan vkCreateGraphicsPipelines failed (VkResult -2)";
    EXPECT_EQ(thrownText<std::runtime_error>([&] { device->createGraphicsPipeline(desc); }, {graphicsFailure}),
              graphicsFailure);
    EXPECT_EQ(GraphicsSwap::calls(), 1u);
    EXPECT_EQ(passesCreated, 1);
    EXPECT_EQ(passesDestroyed, 1);
    EXPECT_EQ(pipelinesDestroyed, 1);

    auto computeShader = createShader(*device, constants_comp);
    const rhi::RenderDescriptorRange range{rhi::RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER, 1, 0};
    const rhi::RenderDescriptorSetDesc set{&range, 1};
    rhi::RenderPipelineLayoutDesc layoutDesc;
    layoutDesc.descriptorSetDescs = &set;
    layoutDesc.descriptorSetDescsCount = 1;
    auto computeLayout = device->createPipelineLayout(layoutDesc);
    const std::string computeFailure = "Vulkan vkCreateComputePipelines failed (VkResult -1)";
    EXPECT_EQ(thrownText<std::runtime_error>(
                  [&] { device->createComputePipeline({computeLayout.get(), computeShader.get(), nullptr, 0}); },
                  {computeFailure}),
              computeFailure);
    EXPECT_EQ(pipelinesDestroyed, 2);

    // With the driver answering again, the same descs make pipelines, and destroy them whole.
    fail = false;
    device->createGraphicsPipeline(desc).reset();
    device->createComputePipeline({computeLayout.get(), computeShader.get(), nullptr, 0}).reset();
    EXPECT_EQ(passesCreated, 2);
    EXPECT_EQ(passesDestroyed, 2);
    EXPECT_EQ(pipelinesDestroyed, 4);

    // A failing shader module is reported the same way.
    ShaderModuleSwap module([](VkDevice, const VkShaderModuleCreateInfo*, const VkAllocationCallbacks*,
                               VkShaderModule*) { return VK_ERROR_OUT_OF_HOST_MEMORY; });
    const std::string moduleFailure = "Vulkan vkCreateShaderModule failed (VkResult -1)";
    EXPECT_EQ(thrownText<std::runtime_error>([&] { createShader(*device, solid_frag); }, {moduleFailure}), moduleFailure);
}

} // namespace
