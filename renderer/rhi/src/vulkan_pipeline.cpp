#include "rhi/vulkan_pipeline.hpp"

#include "rhi/vulkan_convert.hpp"
#include "rhi/vulkan_descriptor_set.hpp"
#include "rhi/vulkan_device.hpp"

#include <mutex>

namespace rhi {

namespace {

// Per-thread scratch, emptied at each use and keeping its capacity: pipelines are created on
// several threads at once, and after the first one a thread allocates only for larger descs.
thread_local std::vector<VkPipelineShaderStageCreateInfo> stages;
thread_local std::vector<VkVertexInputBindingDescription> vertexBindings;
thread_local std::vector<VkVertexInputAttributeDescription> vertexAttributes;
thread_local std::vector<VkSampleLocationEXT> sampleLocationVector;
thread_local std::vector<VkPipelineColorBlendAttachmentState> colorBlendAttachments;
thread_local std::vector<VkDynamicState> dynamicStates;
thread_local std::vector<VkFormat> renderTargetFormats;
thread_local std::vector<VkAttachmentDescription> attachments;
thread_local std::vector<VkAttachmentReference> colorReferences;

VkPipelineShaderStageCreateInfo stageOf(VkShaderStageFlagBits stage, const RenderShader* shader,
                                        const VkSpecializationInfo* specialisation) {
    VkPipelineShaderStageCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    info.stage = stage;
    info.module = vulkanShaderModule(shader);
    info.pName = static_cast<const VulkanShader*>(shader)->entryPointName.c_str();
    info.pSpecializationInfo = specialisation;
    return info;
}

VkPipelineLayout layoutOf(const RenderPipelineLayout* layout) {
    return layout != nullptr ? static_cast<const VulkanPipelineLayout*>(layout)->vk : VK_NULL_HANDLE;
}

VkStencilOpState stencilOf(const RenderStencilOpDesc& face, const RenderGraphicsPipelineDesc& desc) {
    VkStencilOpState state{};
    state.failOp = toVk(face.failOp);
    state.passOp = toVk(face.passOp);
    state.depthFailOp = toVk(face.depthFailOp);
    state.compareOp = toVk(face.compareFunction);
    state.compareMask = desc.stencilReadMask;
    state.writeMask = desc.stencilWriteMask;
    state.reference = desc.stencilReference;
    return state;
}

// Destroys what a failed creation may have written, then reports the failure (throws).
void failPipelineCreation(VulkanDevice* device, VkResult result, VkPipeline& pipeline, const char* operation) {
    if (pipeline != VK_NULL_HANDLE) {
        vkDestroyPipeline(device->vk, pipeline, nullptr);
        pipeline = VK_NULL_HANDLE;
    }
    checkVulkanResult(result, operation);
}

} // namespace

VkShaderModule vulkanShaderModule(const RenderShader* shader) {
    return shader != nullptr ? static_cast<const VulkanShader*>(shader)->shaderModule : VK_NULL_HANDLE;
}

VulkanShader::VulkanShader(VulkanDevice* device, const void* data, uint64_t size, const char* entryPointName,
                           RenderShaderFormat format)
    : entryPointName(entryPointName != nullptr ? entryPointName : ""), device(device), format(format) {
    VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    info.codeSize = size;
    info.pCode = static_cast<const uint32_t*>(data);
    checkVulkanResult(vkCreateShaderModule(device->vk, &info, nullptr, &shaderModule), "vkCreateShaderModule");
}

VulkanShader::~VulkanShader() {
    if (shaderModule != VK_NULL_HANDLE) {
        vkDestroyShaderModule(device->vk, shaderModule, nullptr);
    }
}

void VulkanShader::setName(const std::string&) {}

VulkanComputePipeline::VulkanComputePipeline(VulkanDevice* device, const RenderComputePipelineDesc& desc)
    : VulkanPipeline(device, Type::Compute) {
    const SpecialisationRecord specialisation(desc.specConstants, desc.specConstantsCount);
    VkComputePipelineCreateInfo info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    info.stage = stageOf(VK_SHADER_STAGE_COMPUTE_BIT, desc.computeShader, specialisation.get());
    info.layout = layoutOf(desc.pipelineLayout);
    info.basePipelineIndex = -1;
    VkResult result;
    {
        std::lock_guard lock(device->pipelineCacheMutex);
        result = vkCreateComputePipelines(device->vk, device->pipelineCache, 1, &info, nullptr, &vk);
    }
    if (result != VK_SUCCESS) {
        failPipelineCreation(device, result, vk, "vkCreateComputePipelines");
    }
}

VulkanComputePipeline::~VulkanComputePipeline() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyPipeline(device->vk, vk, nullptr);
    }
}

void VulkanComputePipeline::setName(const std::string&) {}

RenderPipelineProgram VulkanComputePipeline::getProgram(const std::string&) const {
    return {0};
}

VulkanGraphicsPipeline::VulkanGraphicsPipeline(VulkanDevice* device, const RenderGraphicsPipelineDesc& desc)
    : VulkanPipeline(device, Type::Graphics) {
    checkGraphicsPipelineDesc(desc, device->capabilities);
    const SpecialisationRecord specialisation(desc.specConstants, desc.specConstantsCount);

    stages.clear();
    if (desc.vertexShader != nullptr) {
        stages.push_back(stageOf(VK_SHADER_STAGE_VERTEX_BIT, desc.vertexShader, specialisation.get()));
    }
    if (desc.geometryShader != nullptr) {
        stages.push_back(stageOf(VK_SHADER_STAGE_GEOMETRY_BIT, desc.geometryShader, specialisation.get()));
    }
    if (desc.pixelShader != nullptr) {
        stages.push_back(stageOf(VK_SHADER_STAGE_FRAGMENT_BIT, desc.pixelShader, specialisation.get()));
    }

    vertexBindings.clear();
    for (uint32_t i = 0; i < desc.inputSlotsCount; i++) {
        const RenderInputSlot& slot = desc.inputSlots[i];
        vertexBindings.push_back({slot.index, slot.stride, toVk(slot.classification)});
    }
    vertexAttributes.clear();
    for (uint32_t i = 0; i < desc.inputElementsCount; i++) {
        const RenderInputElement& element = desc.inputElements[i];
        vertexAttributes.push_back({element.location, element.slotIndex, toVk(element.format), element.alignedByteOffset});
    }
    VkPipelineVertexInputStateCreateInfo vertexInput{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    vertexInput.vertexBindingDescriptionCount = static_cast<uint32_t>(vertexBindings.size());
    vertexInput.pVertexBindingDescriptions = vertexBindings.empty() ? nullptr : vertexBindings.data();
    vertexInput.vertexAttributeDescriptionCount = static_cast<uint32_t>(vertexAttributes.size());
    vertexInput.pVertexAttributeDescriptions = vertexAttributes.empty() ? nullptr : vertexAttributes.data();

    VkPipelineInputAssemblyStateCreateInfo inputAssembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    inputAssembly.topology = toVk(desc.primitiveTopology);
    inputAssembly.primitiveRestartEnable = primitiveRestartOf(desc.primitiveTopology);

    VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    viewport.viewportCount = viewportCountOf(desc);
    viewport.scissorCount = viewport.viewportCount;

    VkPipelineRasterizationStateCreateInfo rasterizer{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    rasterizer.depthClampEnable = !desc.depthClipEnabled;
    rasterizer.polygonMode = VK_POLYGON_MODE_FILL;
    rasterizer.cullMode = toVk(desc.cullMode);
    rasterizer.frontFace = toVk(desc.frontFace);
    rasterizer.lineWidth = 1.0f;
    rasterizer.depthBiasEnable = depthBiasEnabledOf(desc);
    if (rasterizer.depthBiasEnable && !desc.dynamicDepthBiasEnabled) {
        rasterizer.depthBiasConstantFactor = static_cast<float>(desc.depthBias);
        rasterizer.depthBiasClamp = desc.depthBiasClamp;
        rasterizer.depthBiasSlopeFactor = desc.slopeScaledDepthBias;
    }

    const auto sampleCount = static_cast<VkSampleCountFlagBits>(desc.multisampling.sampleCount);
    VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    multisample.rasterizationSamples = sampleCount;
    multisample.alphaToCoverageEnable = desc.alphaToCoverageEnabled;
    VkPipelineSampleLocationsStateCreateInfoEXT sampleLocations{
        VK_STRUCTURE_TYPE_PIPELINE_SAMPLE_LOCATIONS_STATE_CREATE_INFO_EXT};
    if (desc.multisampling.sampleLocationsEnabled) {
        sampleLocationsOf(desc.multisampling, device->sampleLocationsProperties, sampleLocationVector);
        sampleLocations.sampleLocationsEnable = VK_TRUE;
        VkSampleLocationsInfoEXT& locations = sampleLocations.sampleLocationsInfo;
        locations.sType = VK_STRUCTURE_TYPE_SAMPLE_LOCATIONS_INFO_EXT;
        locations.sampleLocationsPerPixel = sampleCount;
        locations.sampleLocationGridSize = {1, 1};
        locations.sampleLocationsCount = static_cast<uint32_t>(sampleLocationVector.size());
        locations.pSampleLocations = sampleLocationVector.data();
        multisample.pNext = &sampleLocations;
    }

    VkPipelineDepthStencilStateCreateInfo depthStencil{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    depthStencil.depthTestEnable = desc.depthEnabled;
    depthStencil.depthWriteEnable = desc.depthWriteEnabled;
    depthStencil.depthCompareOp = toVk(desc.depthFunction);
    depthStencil.minDepthBounds = 0.0f;
    depthStencil.maxDepthBounds = 1.0f;
    depthStencil.stencilTestEnable = desc.stencilEnabled;
    depthStencil.front = stencilOf(desc.stencilFrontFace, desc);
    depthStencil.back = stencilOf(desc.stencilBackFace, desc);

    colorBlendAttachments.clear();
    for (uint32_t i = 0; i < desc.renderTargetCount; i++) {
        colorBlendAttachments.push_back(toVkBlendState(desc.renderTargetBlend[i]));
    }
    VkPipelineColorBlendStateCreateInfo colorBlend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    colorBlend.logicOpEnable = desc.logicOpEnabled;
    colorBlend.logicOp = toVk(desc.logicOp);
    colorBlend.attachmentCount = static_cast<uint32_t>(colorBlendAttachments.size());
    colorBlend.pAttachments = colorBlendAttachments.empty() ? nullptr : colorBlendAttachments.data();

    dynamicStates.clear();
    dynamicStates.push_back(VK_DYNAMIC_STATE_VIEWPORT);
    dynamicStates.push_back(VK_DYNAMIC_STATE_SCISSOR);
    if (desc.dynamicDepthBiasEnabled) {
        dynamicStates.push_back(VK_DYNAMIC_STATE_DEPTH_BIAS);
    }
    VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dynamic.dynamicStateCount = static_cast<uint32_t>(dynamicStates.size());
    dynamic.pDynamicStates = dynamicStates.data();

    renderTargetFormats.clear();
    for (uint32_t i = 0; i < desc.renderTargetCount; i++) {
        renderTargetFormats.push_back(toVk(desc.renderTargetFormat[i]));
    }
    renderPass = createRenderPass(device, renderTargetFormats.data(), static_cast<uint32_t>(renderTargetFormats.size()),
                                  toVk(desc.depthTargetFormat), sampleCount);

    VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    info.stageCount = static_cast<uint32_t>(stages.size());
    info.pStages = stages.empty() ? nullptr : stages.data();
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &inputAssembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &rasterizer;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depthStencil;
    info.pColorBlendState = &colorBlend;
    info.pDynamicState = &dynamic;
    info.layout = layoutOf(desc.pipelineLayout);
    info.renderPass = renderPass;
    info.subpass = 0;
    info.basePipelineIndex = -1;
    VkResult result;
    {
        std::lock_guard lock(device->pipelineCacheMutex);
        result = vkCreateGraphicsPipelines(device->vk, device->pipelineCache, 1, &info, nullptr, &vk);
    }
    if (result != VK_SUCCESS) {
        vkDestroyRenderPass(device->vk, renderPass, nullptr);
        renderPass = VK_NULL_HANDLE;
        failPipelineCreation(device, result, vk, "vkCreateGraphicsPipelines");
    }
}

VulkanGraphicsPipeline::~VulkanGraphicsPipeline() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyPipeline(device->vk, vk, nullptr);
    }
    if (renderPass != VK_NULL_HANDLE) {
        vkDestroyRenderPass(device->vk, renderPass, nullptr);
    }
}

void VulkanGraphicsPipeline::setName(const std::string&) {}

RenderPipelineProgram VulkanGraphicsPipeline::getProgram(const std::string&) const {
    return {0};
}

VkRenderPass VulkanGraphicsPipeline::createRenderPass(VulkanDevice* device, const VkFormat* colorFormats,
                                                      uint32_t colorFormatCount, VkFormat depthFormat,
                                                      VkSampleCountFlagBits sampleCount) {
    attachments.clear();
    colorReferences.clear();
    for (uint32_t i = 0; i < colorFormatCount; i++) {
        VkAttachmentDescription attachment{};
        attachment.format = colorFormats[i];
        attachment.samples = sampleCount;
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        attachment.initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        attachment.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        attachments.push_back(attachment);
        colorReferences.push_back({i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
    }
    VkAttachmentReference depthReference{};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = colorFormatCount;
    subpass.pColorAttachments = colorReferences.empty() ? nullptr : colorReferences.data();
    if (depthFormat != VK_FORMAT_UNDEFINED) {
        VkAttachmentDescription attachment{};
        attachment.format = depthFormat;
        attachment.samples = sampleCount;
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachment.initialLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        attachment.finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        depthReference = {static_cast<uint32_t>(attachments.size()), VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
        attachments.push_back(attachment);
        subpass.pDepthStencilAttachment = &depthReference;
    }
    VkRenderPassCreateInfo info{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
    info.attachmentCount = static_cast<uint32_t>(attachments.size());
    info.pAttachments = attachments.empty() ? nullptr : attachments.data();
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    VkRenderPass created = VK_NULL_HANDLE;
    checkVulkanResult(vkCreateRenderPass(device->vk, &info, nullptr, &created), "vkCreateRenderPass");
    return created;
}

} // namespace rhi
