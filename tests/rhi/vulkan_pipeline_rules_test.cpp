// Pipeline and framebuffer rules that need no device: the enum tables, the description defaults,
// what a description turns into, and what is refused before the driver sees it.
#include "rhi/vulkan_convert.hpp"
#include "rhi/vulkan_framebuffer.hpp"
#include "rhi/vulkan_pipeline.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using rhi::RenderGraphicsPipelineDesc;
using rhi::toVk;

// Every value of an enumeration from 0 to one past the last, as the Vulkan integer it converts to.
template <typename Enum, typename Convert>
std::vector<int64_t> converted(uint32_t last, Convert convert) {
    std::vector<int64_t> values;
    for (uint32_t v = 0; v <= last + 1; v++) {
        values.push_back(static_cast<int64_t>(convert(static_cast<Enum>(v))));
    }
    return values;
}

constexpr int64_t maxEnum = 0x7FFFFFFF;

TEST(VulkanPipelineRules, EnumTablesConvertToTheirVulkanValues) {
    struct Case {
        const char* name;
        std::vector<int64_t> got;
        std::vector<int64_t> expected; // from 0 to one past the last value
    };
    const Case cases[] = {
        {"blend factor",
         converted<rhi::RenderBlend>(17, [](auto v) { return toVk(v); }),
         {maxEnum, 0, 1, 2, 3, 6, 7, 8, 9, 4, 5, 14, 10, 11, 15, 16, 17, 18, maxEnum}},
        {"logic op",
         converted<rhi::RenderLogicOperation>(16, [](auto v) { return toVk(v); }),
         {maxEnum, 0, 15, 3, 12, 5, 10, 1, 14, 7, 8, 6, 9, 2, 4, 11, 13, maxEnum}},
        {"compare",
         converted<rhi::RenderComparisonFunction>(8, [](auto v) { return toVk(v); }),
         {maxEnum, 0, 1, 2, 3, 4, 5, 6, 7, maxEnum}},
        {"stencil op",
         converted<rhi::RenderStencilOp>(8, [](auto v) { return toVk(v); }),
         {maxEnum, 0, 1, 2, 3, 4, 5, 6, 7, maxEnum}},
        {"blend op",
         converted<rhi::RenderBlendOperation>(5, [](auto v) { return toVk(v); }),
         {maxEnum, 0, 1, 2, 3, 4, maxEnum}},
        {"topology",
         converted<rhi::RenderPrimitiveTopology>(6, [](auto v) { return toVk(v); }),
         {maxEnum, 0, 1, 2, 3, 4, 5, maxEnum}},
        {"cull mode",
         converted<rhi::RenderCullMode>(3, [](auto v) { return toVk(v); }),
         {maxEnum, 0, 1, 2, maxEnum}},
        {"front face",
         converted<rhi::RenderFrontFace>(2, [](auto v) { return toVk(v); }),
         {VK_FRONT_FACE_CLOCKWISE, VK_FRONT_FACE_CLOCKWISE, VK_FRONT_FACE_COUNTER_CLOCKWISE, VK_FRONT_FACE_CLOCKWISE}},
        {"input rate",
         converted<rhi::RenderInputSlotClassification>(2, [](auto v) { return toVk(v); }),
         {maxEnum, VK_VERTEX_INPUT_RATE_VERTEX, VK_VERTEX_INPUT_RATE_INSTANCE, maxEnum}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
    // The named values the tables are built from, spot-checked against Vulkan's own names.
    EXPECT_EQ(toVk(rhi::RenderBlend::INV_DEST_COLOR), VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR);
    EXPECT_EQ(toVk(rhi::RenderBlend::SRC_ALPHA_SAT), VK_BLEND_FACTOR_SRC_ALPHA_SATURATE);
    EXPECT_EQ(toVk(rhi::RenderLogicOperation::EQUIV), VK_LOGIC_OP_EQUIVALENT);
    EXPECT_EQ(toVk(rhi::RenderCullMode::BACK), VkCullModeFlags(VK_CULL_MODE_BACK_BIT));
}

TEST(VulkanPipelineRules, DescriptionDefaults) {
    const RenderGraphicsPipelineDesc desc;
    EXPECT_EQ(desc.depthFunction, rhi::RenderComparisonFunction::NEVER);
    EXPECT_EQ(desc.stencilReadMask, 0xFFFFFFFFu);
    EXPECT_EQ(desc.stencilWriteMask, 0xFFFFFFFFu);
    for (const rhi::RenderStencilOpDesc& face : {desc.stencilFrontFace, desc.stencilBackFace}) {
        EXPECT_EQ(face.passOp, rhi::RenderStencilOp::KEEP);
        EXPECT_EQ(face.failOp, rhi::RenderStencilOp::KEEP);
        EXPECT_EQ(face.depthFailOp, rhi::RenderStencilOp::KEEP);
        EXPECT_EQ(face.compareFunction, rhi::RenderComparisonFunction::ALWAYS);
    }
    EXPECT_EQ(desc.primitiveTopology, rhi::RenderPrimitiveTopology::TRIANGLE_LIST);
    EXPECT_EQ(desc.cullMode, rhi::RenderCullMode::NONE);
    EXPECT_EQ(desc.frontFace, rhi::RenderFrontFace::CLOCKWISE);
    for (const rhi::RenderBlendDesc& blend : desc.renderTargetBlend) {
        EXPECT_EQ(blend.renderTargetWriteMask, 0xF);
        EXPECT_FALSE(blend.blendEnabled);
    }
    EXPECT_EQ(desc.logicOp, rhi::RenderLogicOperation::NOOP);
    EXPECT_EQ(desc.multisampling.sampleCount, rhi::RenderSampleCount::COUNT_1);
    EXPECT_EQ(desc.renderTargetCount, 0u);
    EXPECT_EQ(desc.depthTargetFormat, rhi::RenderFormat::UNKNOWN);
    EXPECT_FALSE(desc.depthClipEnabled);
    EXPECT_EQ(desc.pipelineLayout, nullptr);
    EXPECT_EQ(desc.specConstantsCount, 0u);
}

TEST(VulkanPipelineRules, DepthBiasViewportsAndRestart) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Bias {
        int32_t constant;
        float clamp;
        float slope;
        bool dynamic;
        bool enabled;
    };
    const Bias biases[] = {
        {0, 0.0f, 0.0f, false, false}, {1, 0.0f, 0.0f, false, true},   {0, 0.5f, 0.0f, false, true},
        {0, 0.0f, -2.0f, false, true}, {0, nan, 0.0f, false, true},    {0, 0.0f, nan, false, true},
        {0, 0.0f, 0.0f, true, true},   {0, -0.0f, -0.0f, false, false},
    };
    for (const Bias& bias : biases) {
        SCOPED_TRACE(std::to_string(bias.constant) + " " + std::to_string(bias.clamp) + " " +
                     std::to_string(bias.slope) + (bias.dynamic ? " dynamic" : ""));
        RenderGraphicsPipelineDesc desc;
        desc.depthBias = bias.constant;
        desc.depthBiasClamp = bias.clamp;
        desc.slopeScaledDepthBias = bias.slope;
        desc.dynamicDepthBiasEnabled = bias.dynamic;
        EXPECT_EQ(rhi::depthBiasEnabledOf(desc), bias.enabled);
    }

    struct Viewports {
        uint32_t targets;
        rhi::RenderFormat depth;
        uint32_t count;
    };
    for (const Viewports& v : {Viewports{0, rhi::RenderFormat::UNKNOWN, 1}, Viewports{0, rhi::RenderFormat::D32_FLOAT, 1},
                               Viewports{1, rhi::RenderFormat::UNKNOWN, 1}, Viewports{3, rhi::RenderFormat::D32_FLOAT, 3}}) {
        SCOPED_TRACE(v.targets);
        RenderGraphicsPipelineDesc desc;
        desc.renderTargetCount = v.targets;
        desc.depthTargetFormat = v.depth;
        EXPECT_EQ(rhi::viewportCountOf(desc), v.count);
    }

    using T = rhi::RenderPrimitiveTopology;
    const std::pair<T, bool> restarts[] = {{T::POINT_LIST, false},    {T::LINE_LIST, false},     {T::LINE_STRIP, true},
                                           {T::TRIANGLE_LIST, false}, {T::TRIANGLE_STRIP, true}, {T::TRIANGLE_FAN, false}};
    for (const auto& [topology, restart] : restarts) {
        SCOPED_TRACE(static_cast<int>(topology));
        EXPECT_EQ(rhi::primitiveRestartOf(topology), restart);
    }
}

TEST(VulkanPipelineRules, SampleLocationsSpreadOverTheDeviceRange) {
    VkPhysicalDeviceSampleLocationsPropertiesEXT properties{};
    properties.sampleLocationCoordinateRange[0] = 0.0f;
    properties.sampleLocationCoordinateRange[1] = 0.9375f; // 15/16: steps of 1/16
    struct Case {
        rhi::RenderSampleCounts samples;
        std::vector<rhi::RenderSampleLocation> given;
        std::vector<std::pair<float, float>> expected;
    };
    const Case cases[] = {
        {rhi::RenderSampleCount::COUNT_4,
         {{-8, 7}, {7, -8}, {0, 0}, {-4, 3}, {5, 5}},
         {{0.0f, 0.9375f}, {0.9375f, 0.0f}, {0.5f, 0.5f}, {0.25f, 0.6875f}}},
        {rhi::RenderSampleCount::COUNT_1, {{-1, 1}}, {{0.4375f, 0.5625f}}},
    };
    std::vector<VkSampleLocationEXT> out{{9.0f, 9.0f}}; // emptied first
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        rhi::RenderMultisampling multisampling;
        multisampling.sampleCount = c.samples;
        multisampling.sampleLocationsEnabled = true;
        for (size_t i = 0; i < c.given.size(); i++) {
            multisampling.sampleLocations[i] = c.given[i];
        }
        rhi::sampleLocationsOf(multisampling, properties, out);
        ASSERT_EQ(out.size(), c.expected.size());
        for (size_t i = 0; i < out.size(); i++) {
            EXPECT_FLOAT_EQ(out[i].x, c.expected[i].first) << i;
            EXPECT_FLOAT_EQ(out[i].y, c.expected[i].second) << i;
        }
    }
    // Another range: -8 is its minimum and 7 its maximum.
    properties.sampleLocationCoordinateRange[0] = 0.125f;
    properties.sampleLocationCoordinateRange[1] = 0.875f;
    rhi::RenderMultisampling multisampling;
    multisampling.sampleCount = rhi::RenderSampleCount::COUNT_2;
    multisampling.sampleLocations[0] = {-8, -8};
    multisampling.sampleLocations[1] = {7, 7};
    rhi::sampleLocationsOf(multisampling, properties, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(out[0].x, 0.125f);
    EXPECT_FLOAT_EQ(out[1].y, 0.875f);
}

TEST(VulkanPipelineRules, BlendStates) {
    const VkPipelineColorBlendAttachmentState off = rhi::toVkBlendState({});
    EXPECT_EQ(off.blendEnable, VK_FALSE);
    EXPECT_EQ(off.srcColorBlendFactor, VK_BLEND_FACTOR_ONE);
    EXPECT_EQ(off.dstColorBlendFactor, VK_BLEND_FACTOR_ZERO);
    EXPECT_EQ(off.colorBlendOp, VK_BLEND_OP_ADD);
    EXPECT_EQ(off.srcAlphaBlendFactor, VK_BLEND_FACTOR_ONE);
    EXPECT_EQ(off.dstAlphaBlendFactor, VK_BLEND_FACTOR_ZERO);
    EXPECT_EQ(off.alphaBlendOp, VK_BLEND_OP_ADD);
    EXPECT_EQ(off.colorWriteMask, 0xFu);

    using B = rhi::RenderBlend;
    using Op = rhi::RenderBlendOperation;
    const VkPipelineColorBlendAttachmentState on =
        rhi::toVkBlendState({true, B::SRC_ALPHA, B::INV_SRC_ALPHA, Op::REV_SUBTRACT, B::DEST_COLOR, B::BLEND_FACTOR, Op::MAX, 0x5});
    EXPECT_EQ(on.blendEnable, VK_TRUE);
    EXPECT_EQ(on.srcColorBlendFactor, VK_BLEND_FACTOR_SRC_ALPHA);
    EXPECT_EQ(on.dstColorBlendFactor, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(on.colorBlendOp, VK_BLEND_OP_REVERSE_SUBTRACT);
    EXPECT_EQ(on.srcAlphaBlendFactor, VK_BLEND_FACTOR_DST_COLOR);
    EXPECT_EQ(on.dstAlphaBlendFactor, VK_BLEND_FACTOR_CONSTANT_COLOR);
    EXPECT_EQ(on.alphaBlendOp, VK_BLEND_OP_MAX);
    EXPECT_EQ(on.colorWriteMask, VkColorComponentFlags(VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_B_BIT));
}

TEST(VulkanPipelineRules, SpecialisationRecord) {
    const rhi::SpecialisationRecord none(nullptr, 0);
    EXPECT_EQ(none.get(), nullptr);

    const rhi::RenderSpecConstant constants[] = {{7, 0xDEADBEEF}, {3, 42}, {100, 0x3F800000}};
    const rhi::SpecialisationRecord record(constants, 3);
    const VkSpecializationInfo* info = record.get();
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->mapEntryCount, 3u);
    EXPECT_EQ(info->dataSize, 12u);
    const auto* words = static_cast<const uint32_t*>(info->pData);
    for (uint32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(info->pMapEntries[i].constantID, constants[i].index);
        EXPECT_EQ(info->pMapEntries[i].offset, 4 * i);
        EXPECT_EQ(info->pMapEntries[i].size, 4u);
        EXPECT_EQ(words[i], constants[i].value);
    }
}

class SomeShader : public rhi::RenderShader {
public:
    void setName(const std::string&) override {}
};

TEST(VulkanPipelineRules, StatesTheDeviceDidNotReportAreRefused) {
    rhi::RenderDeviceCapabilities all;
    all.sampleLocations = all.depthClamp = all.dualSourceBlend = all.logicOp = all.independentBlend = true;
    all.depthBiasClamp = true;
    all.geometryShader = all.multiViewport = true;
    all.maxViewports = 16;
    SomeShader shader;

    struct Case {
        const char* name;
        void (*edit)(RenderGraphicsPipelineDesc&, const rhi::RenderShader*);
        void (*withhold)(rhi::RenderDeviceCapabilities&);
        const char* message; // null: accepted by the device without the capability too
    };
    const Case cases[] = {
        {"sample locations", [](auto& d, auto) { d.multisampling.sampleLocationsEnabled = true; },
         [](auto& c) { c.sampleLocations = false; }, "the device has no programmable sample locations"},
        {"depth clamp", [](auto& d, auto) { d.depthClipEnabled = false; }, [](auto& c) { c.depthClamp = false; },
         "depth clamping (depth clip off) needs the depthClamp feature"},
        {"second source",
         [](auto& d, auto) {
             d.renderTargetBlend[0] = {true,
                                       rhi::RenderBlend::ONE,
                                       rhi::RenderBlend::ZERO,
                                       rhi::RenderBlendOperation::ADD,
                                       rhi::RenderBlend::ONE,
                                       rhi::RenderBlend::INV_SRC1_ALPHA,
                                       rhi::RenderBlendOperation::ADD};
         },
         [](auto& c) { c.dualSourceBlend = false; }, "second-source blend factors need the dualSrcBlend feature"},
        {"logic op", [](auto& d, auto) { d.logicOpEnabled = true; }, [](auto& c) { c.logicOp = false; },
         "logic operations need the logicOp feature"},
        {"depth bias clamp", [](auto& d, auto) { d.depthBiasClamp = 0.5f; }, [](auto& c) { c.depthBiasClamp = false; },
         "a depth bias clamp needs the depthBiasClamp feature"},
        {"independent blend",
         [](auto& d, auto) {
             d.renderTargetCount = 2;
             d.renderTargetBlend[1].renderTargetWriteMask = 0x7;
         },
         [](auto& c) { c.independentBlend = false; },
         "render targets blending differently need the independentBlend feature"},
        {"geometry shader", [](auto& d, auto s) { d.geometryShader = s; }, [](auto& c) { c.geometryShader = false; },
         "the device has no geometry shaders"},
        {"viewport per target", [](auto& d, auto) { d.renderTargetCount = 2; }, [](auto& c) { c.multiViewport = false; },
         "one viewport per render target needs more viewports than the device has"},
        {"more targets than viewports", [](auto& d, auto) { d.renderTargetCount = 8; },
         [](auto& c) { c.maxViewports = 4; }, "one viewport per render target needs more viewports than the device has"},
        {"nine targets", [](auto& d, auto) { d.renderTargetCount = 9; }, [](auto&) {}, "more than 8 render targets"},
        // Unused blend entries and a disabled feature's state that is off are no concern.
        {"unused second target differs",
         [](auto& d, auto) { d.renderTargetBlend[1].srcBlend = rhi::RenderBlend::SRC1_COLOR; },
         [](auto& c) { c.independentBlend = c.dualSourceBlend = false; }, nullptr},
        {"blending off, differing unread factors",
         [](auto& d, auto) {
             d.renderTargetCount = 2;
             d.renderTargetBlend[1].srcBlend = rhi::RenderBlend::SRC1_COLOR;
             d.renderTargetBlend[1].blendOperation = rhi::RenderBlendOperation::MAX;
         },
         [](auto& c) { c.independentBlend = c.dualSourceBlend = false; }, nullptr},
        {"locations off", [](auto& d, auto) { d.multisampling.sampleLocations[0] = {3, 3}; },
         [](auto& c) { c.sampleLocations = false; }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderGraphicsPipelineDesc desc;
        desc.depthClipEnabled = true;
        desc.renderTargetCount = 1;
        c.edit(desc, &shader);
        if (desc.renderTargetCount <= 8) {
            EXPECT_NO_THROW(rhi::checkGraphicsPipelineDesc(desc, all));
        }
        rhi::RenderDeviceCapabilities without = all;
        c.withhold(without);
        if (c.message == nullptr) {
            EXPECT_NO_THROW(rhi::checkGraphicsPipelineDesc(desc, without));
            continue;
        }
        try {
            rhi::checkGraphicsPipelineDesc(desc, without);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Unable to create the graphics pipeline: ") + c.message);
        }
    }
}

TEST(VulkanFramebufferRules, ReadOnlyDepthAndEmptyDescs) {
    struct Case {
        bool readOnly;
        bool none;
        VkAttachmentLoadOp load;
        VkAttachmentStoreOp store;
        VkImageLayout layout;
    };
    const Case cases[] = {
        {false, false, VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL},
        {false, true, VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL},
        {true, false, VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL},
        {true, true, VK_ATTACHMENT_LOAD_OP_NONE_EXT, VK_ATTACHMENT_STORE_OP_NONE, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.readOnly ? "read-only" : "writable") + (c.none ? " with none ops" : ""));
        const VkAttachmentDescription a =
            rhi::framebufferDepthAttachment(VK_FORMAT_D32_SFLOAT_S8_UINT, VK_SAMPLE_COUNT_4_BIT, c.readOnly, c.none);
        EXPECT_EQ(a.format, VK_FORMAT_D32_SFLOAT_S8_UINT);
        EXPECT_EQ(a.samples, VK_SAMPLE_COUNT_4_BIT);
        EXPECT_EQ(a.loadOp, c.load);
        EXPECT_EQ(a.stencilLoadOp, c.load);
        EXPECT_EQ(a.storeOp, c.store);
        EXPECT_EQ(a.stencilStoreOp, c.store);
        EXPECT_EQ(a.initialLayout, c.layout);
        EXPECT_EQ(a.finalLayout, c.layout);
    }

    rhi::RenderFramebufferDesc empty;
    try {
        rhi::checkFramebufferDesc(empty);
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Unable to create a framebuffer without any attachment");
    }
    empty.depthAttachmentReadOnly = true; // a read-only flag is no attachment
    EXPECT_THROW(rhi::checkFramebufferDesc(empty), std::invalid_argument);
}

} // namespace

namespace {

// A module header and its capabilities: OpCapability Shader, then the given ones, then the memory
// model (which ends the capability section).
std::vector<uint32_t> moduleWithCapabilities(const std::vector<uint32_t>& capabilities) {
    std::vector<uint32_t> words = {0x07230203, 0x00010000, 0, 16, 0, (2u << 16) | 17, 1};
    for (uint32_t capability : capabilities) {
        words.push_back((2u << 16) | 17);
        words.push_back(capability);
    }
    words.insert(words.end(), {(3u << 16) | 14, 0, 1}); // OpMemoryModel Logical GLSL450
    words.insert(words.end(), {(2u << 16) | 17, 56});   // past the section: never read
    return words;
}

TEST(VulkanPipelineRules, ShaderWritingStorageImagesWithoutFormatNeedsTheCapability) {
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        bool deviceCanWriteWithoutFormat;
        bool refused;
    };
    const std::vector<uint32_t> readWithoutFormat = {55};
    const Case cases[] = {
        {"declared, device without", moduleWithCapabilities({56}), false, true},
        {"declared after another, device without", moduleWithCapabilities({55, 56}), false, true},
        {"declared, device with", moduleWithCapabilities({56}), true, false},
        {"not declared", moduleWithCapabilities(readWithoutFormat), false, false},
        {"only after the capability section", moduleWithCapabilities({}), false, false},
        {"not SPIR-V", {0x43425844, (2u << 16) | 17, 56, 0, 0, 0}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rhi::RenderDeviceCapabilities capabilities;
        capabilities.storageImageWriteWithoutFormat = c.deviceCanWriteWithoutFormat;
        const uint64_t size = c.words.size() * 4;
        if (c.refused) {
            try {
                rhi::checkShaderCapabilities(c.words.data(), size, capabilities);
                ADD_FAILURE() << "accepted";
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "Unable to create the shader: it writes storage images without a format, "
                                       "which the device does not support");
            }
        } else {
            EXPECT_NO_THROW(rhi::checkShaderCapabilities(c.words.data(), size, capabilities));
        }
    }
    // A truncated capability instruction is left to the driver.
    std::vector<uint32_t> truncated = moduleWithCapabilities({56});
    truncated.resize(8);
    EXPECT_NO_THROW(rhi::checkShaderCapabilities(truncated.data(), truncated.size() * 4, {}));
}

} // namespace
