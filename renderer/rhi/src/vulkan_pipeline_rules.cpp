#include "rhi/vulkan_pipeline.hpp"

#include "rhi/vulkan_convert.hpp"

#include <stdexcept>

namespace rhi {

namespace {

bool isSecondSource(VkBlendFactor factor) {
    return factor >= VK_BLEND_FACTOR_SRC1_COLOR && factor <= VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA;
}

// Vulkan checks the factors whether or not blending is on.
bool usesSecondSource(const VkPipelineColorBlendAttachmentState& state) {
    return isSecondSource(state.srcColorBlendFactor) || isSecondSource(state.dstColorBlendFactor) ||
           isSecondSource(state.srcAlphaBlendFactor) || isSecondSource(state.dstAlphaBlendFactor);
}

bool sameBlend(const VkPipelineColorBlendAttachmentState& a, const VkPipelineColorBlendAttachmentState& b) {
    return a.blendEnable == b.blendEnable && a.srcColorBlendFactor == b.srcColorBlendFactor &&
           a.dstColorBlendFactor == b.dstColorBlendFactor && a.colorBlendOp == b.colorBlendOp &&
           a.srcAlphaBlendFactor == b.srcAlphaBlendFactor && a.dstAlphaBlendFactor == b.dstAlphaBlendFactor &&
           a.alphaBlendOp == b.alphaBlendOp && a.colorWriteMask == b.colorWriteMask;
}

void refuse(const char* what) {
    throw std::invalid_argument(std::string("Unable to create the graphics pipeline: ") + what);
}

} // namespace

void checkGraphicsPipelineDesc(const RenderGraphicsPipelineDesc& desc, const RenderDeviceCapabilities& capabilities) {
    if (desc.renderTargetCount > RenderGraphicsPipelineDesc::MaxRenderTargets) {
        refuse("more than 8 render targets");
    }
    if (desc.multisampling.sampleLocationsEnabled && !capabilities.sampleLocations) {
        refuse("the device has no programmable sample locations");
    }
    if (!(desc.depthBiasClamp == 0.0f) && !capabilities.depthBiasClamp) {
        refuse("a depth bias clamp needs the depthBiasClamp feature");
    }
    if (!desc.depthClipEnabled && !capabilities.depthClamp) {
        refuse("depth clamping (depth clip off) needs the depthClamp feature");
    }
    if (desc.logicOpEnabled && !capabilities.logicOp) {
        refuse("logic operations need the logicOp feature");
    }
    if (desc.geometryShader != nullptr && !capabilities.geometryShader) {
        refuse("the device has no geometry shaders");
    }
    if (viewportCountOf(desc) > 1 && (!capabilities.multiViewport || viewportCountOf(desc) > capabilities.maxViewports)) {
        refuse("one viewport per render target needs more viewports than the device has");
    }
    const VkPipelineColorBlendAttachmentState first = toVkBlendState(desc.renderTargetBlend[0]);
    for (uint32_t i = 0; i < desc.renderTargetCount; i++) {
        const VkPipelineColorBlendAttachmentState blend = toVkBlendState(desc.renderTargetBlend[i]);
        if (usesSecondSource(blend) && !capabilities.dualSourceBlend) {
            refuse("second-source blend factors need the dualSrcBlend feature");
        }
        if (!sameBlend(blend, first) && !capabilities.independentBlend) {
            refuse("render targets blending differently need the independentBlend feature");
        }
    }
}

void checkShaderCapabilities(const void* code, uint64_t size, const RenderDeviceCapabilities& capabilities) {
    constexpr uint32_t spirvMagic = 0x07230203;
    constexpr uint32_t headerWords = 5;
    constexpr uint32_t opCapability = 17;
    constexpr uint32_t capabilityStorageImageWriteWithoutFormat = 56;
    if (code == nullptr || size < headerWords * 4 || size % 4 != 0) {
        return;
    }
    const auto* words = static_cast<const uint32_t*>(code);
    const uint64_t count = size / 4;
    if (words[0] != spirvMagic) {
        return;
    }
    // Capabilities open the module, one instruction each, before anything else.
    for (uint64_t i = headerWords; i < count;) {
        const uint32_t wordCount = words[i] >> 16;
        if ((words[i] & 0xFFFF) != opCapability || wordCount < 2 || i + wordCount > count) {
            return;
        }
        if (words[i + 1] == capabilityStorageImageWriteWithoutFormat && !capabilities.storageImageWriteWithoutFormat) {
            throw std::invalid_argument("Unable to create the shader: it writes storage images without a format, "
                                        "which the device does not support");
        }
        i += wordCount;
    }
}

VkPipelineColorBlendAttachmentState toVkBlendState(const RenderBlendDesc& blend) {
    VkPipelineColorBlendAttachmentState state{};
    state.colorWriteMask = blend.renderTargetWriteMask; // the bits are Vulkan's colour-component bits
    state.blendEnable = blend.blendEnabled;
    if (!blend.blendEnabled) {
        // Unused, but Vulkan still wants valid values: a default desc leaves them 0.
        state.srcColorBlendFactor = state.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
        state.dstColorBlendFactor = state.dstAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
        state.colorBlendOp = state.alphaBlendOp = VK_BLEND_OP_ADD;
        return state;
    }
    state.srcColorBlendFactor = toVk(blend.srcBlend);
    state.dstColorBlendFactor = toVk(blend.dstBlend);
    state.colorBlendOp = toVk(blend.blendOperation);
    state.srcAlphaBlendFactor = toVk(blend.srcBlendAlpha);
    state.dstAlphaBlendFactor = toVk(blend.dstBlendAlpha);
    state.alphaBlendOp = toVk(blend.blendOperationAlpha);
    return state;
}

uint32_t viewportCountOf(const RenderGraphicsPipelineDesc& desc) {
    return desc.renderTargetCount > 0 ? desc.renderTargetCount : 1;
}

bool depthBiasEnabledOf(const RenderGraphicsPipelineDesc& desc) {
    if (desc.dynamicDepthBiasEnabled) {
        return true;
    }
    // Written as "not equal" so that a NaN turns bias on.
    return desc.depthBias != 0 || !(desc.depthBiasClamp == 0.0f) || !(desc.slopeScaledDepthBias == 0.0f);
}

bool primitiveRestartOf(RenderPrimitiveTopology topology) {
    return topology == RenderPrimitiveTopology::LINE_STRIP || topology == RenderPrimitiveTopology::TRIANGLE_STRIP;
}

void sampleLocationsOf(const RenderMultisampling& multisampling,
                       const VkPhysicalDeviceSampleLocationsPropertiesEXT& properties,
                       std::vector<VkSampleLocationEXT>& out) {
    out.clear();
    const float min = properties.sampleLocationCoordinateRange[0];
    const float max = properties.sampleLocationCoordinateRange[1];
    const float step = (max - min) / 15.0f;
    for (uint32_t i = 0; i < multisampling.sampleCount && i < RenderMultisampling::MaxLocations; i++) {
        const RenderSampleLocation& location = multisampling.sampleLocations[i];
        out.push_back({min + float(location.x + 8) * step, min + float(location.y + 8) * step});
    }
}

SpecialisationRecord::SpecialisationRecord(const RenderSpecConstant* constants, uint32_t count) {
    if (count == 0 || constants == nullptr) {
        return;
    }
    entries.reserve(count);
    data.reserve(count);
    for (uint32_t i = 0; i < count; i++) {
        entries.push_back({constants[i].index, 4 * i, 4});
        data.push_back(constants[i].value);
    }
    info.mapEntryCount = count;
    info.pMapEntries = entries.data();
    info.dataSize = 4 * size_t(count);
    info.pData = data.data();
}

} // namespace rhi
