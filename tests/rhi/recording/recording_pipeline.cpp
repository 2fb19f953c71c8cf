#include "recording/recording_pipeline.hpp"

#include "recording/recording_arrays.hpp"
#include "recording/recording_resources.hpp"

#include "rhi/vulkan_descriptor_set.hpp"
#include "rhi/vulkan_framebuffer.hpp"
#include "rhi/vulkan_pipeline.hpp"
#include "rhi/vulkan_raytracing_records.hpp"

#include <algorithm>
#include <stdexcept>

namespace rhi {

namespace {

void checkImmutableSamplers(const RecordingDevice& device, const RenderDescriptorSetDesc& desc) {
    for (uint32_t i = 0; i < desc.descriptorRangesCount; i++) {
        const RenderDescriptorRange& range = desc.descriptorRanges[i];
        for (uint32_t s = 0; range.immutableSampler != nullptr && s < range.count; s++) {
            device.own<const RecordingSampler>(range.immutableSampler[s], "sampler");
        }
    }
}

} // namespace

RecordingShader::RecordingShader(RecordingDevice* device, const void* data, uint64_t size, const char* entryPointName,
                                 RenderShaderFormat format)
    : device(device), entryPointName(entryPointName != nullptr ? entryPointName : ""), format(format) {
    if (data != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        code.assign(bytes, bytes + size);
    }
}

void RecordingShader::setName(const std::string& newName) {
    name = newName;
}

RecordedDescriptorSetDesc::RecordedDescriptorSetDesc(const RenderDescriptorSetDesc& desc)
    : descriptorRanges(copiedArray(desc.descriptorRanges, desc.descriptorRangesCount)),
      lastRangeIsBoundless(desc.lastRangeIsBoundless), boundlessRangeSize(desc.boundlessRangeSize) {
    for (RenderDescriptorRange& range : descriptorRanges) {
        immutableSamplers.push_back(copiedArray(range.immutableSampler, range.immutableSampler != nullptr ? range.count : 0));
        range.immutableSampler = nullptr;
    }
}

RecordingPipelineLayout::RecordingPipelineLayout(RecordingDevice* device, const RenderPipelineLayoutDesc& desc)
    : device(device), pushConstantRanges(copiedArray(desc.pushConstantRanges, desc.pushConstantRangesCount)) {
    checkPipelineLayoutDesc(desc, device->getCapabilities());
    for (uint32_t i = 0; i < desc.descriptorSetDescsCount; i++) {
        checkImmutableSamplers(*device, desc.descriptorSetDescs[i]);
        descriptorSets.emplace_back(desc.descriptorSetDescs[i]);
    }
}

RecordingDescriptorSet::RecordingDescriptorSet(RecordingDevice* device, const RenderDescriptorSetDesc& desc)
    : device(device), desc((checkDescriptorSetDesc(desc, device->getCapabilities()), desc)) {
    checkImmutableSamplers(*device, desc);
    for (uint32_t i = 0; i < desc.descriptorRangesCount; i++) {
        RecordedDescriptor descriptor;
        descriptor.type = desc.descriptorRanges[i].type;
        descriptors.insert(descriptors.end(), desc.descriptorRanges[i].count, descriptor);
    }
}

RecordedDescriptor& RecordingDescriptorSet::at(uint32_t descriptorIndex) {
    if (descriptorIndex >= descriptors.size()) {
        throw std::out_of_range("Recording descriptor set has no descriptor " + std::to_string(descriptorIndex) +
                                " (it has " + std::to_string(descriptors.size()) + ")");
    }
    return descriptors[descriptorIndex];
}

void RecordingDescriptorSet::setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize,
                                       const RenderBufferStructuredView* bufferStructuredView,
                                       const RenderBufferFormattedView* bufferFormattedView) {
    if (buffer == nullptr) {
        return;
    }
    device->own<const RecordingBuffer>(buffer, "buffer");
    device->own<const RecordingBufferFormattedView>(bufferFormattedView, "formatted buffer view");
    RecordedDescriptor& descriptor = at(descriptorIndex);
    descriptor.written = true;
    descriptor.buffer = buffer;
    descriptor.bufferSize = bufferSize;
    descriptor.bufferStructuredView.reset();
    if (bufferStructuredView != nullptr) {
        descriptor.bufferStructuredView = *bufferStructuredView;
    }
    descriptor.bufferFormattedView = bufferFormattedView;
}

void RecordingDescriptorSet::setTexture(uint32_t descriptorIndex, const RenderTexture* texture,
                                        RenderTextureLayout textureLayout, const RenderTextureView* textureView) {
    if (texture == nullptr) {
        return;
    }
    device->own<const RecordingTexture>(texture, "texture");
    device->own<const RecordingTextureView>(textureView, "texture view");
    RecordedDescriptor& descriptor = at(descriptorIndex);
    descriptor.written = true;
    descriptor.texture = texture;
    descriptor.textureLayout = textureLayout;
    descriptor.textureView = textureView;
}

void RecordingDescriptorSet::setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) {
    if (sampler == nullptr) {
        return;
    }
    device->own<const RecordingSampler>(sampler, "sampler");
    RecordedDescriptor& descriptor = at(descriptorIndex);
    descriptor.written = true;
    descriptor.sampler = sampler;
}

void RecordingDescriptorSet::setAccelerationStructure(uint32_t descriptorIndex,
                                                      const RenderAccelerationStructure* accelerationStructure) {
    if (accelerationStructure == nullptr) {
        return;
    }
    requireRaytracing(device->getCapabilities(), "setAccelerationStructure");
    device->own<const RecordingAccelerationStructure>(accelerationStructure, "acceleration structure");
    RecordedDescriptor& descriptor = at(descriptorIndex);
    if (descriptor.type != RenderDescriptorRangeType::ACCELERATION_STRUCTURE) {
        throw std::invalid_argument("Recording descriptor " + std::to_string(descriptorIndex) +
                                    " is not of an acceleration-structure range");
    }
    descriptor.written = true;
    descriptor.accelerationStructure = accelerationStructure;
}

RecordedGraphicsPipelineDesc::RecordedGraphicsPipelineDesc(const RenderGraphicsPipelineDesc& given)
    : desc(given), inputSlots(copiedArray(given.inputSlots, given.inputSlotsCount)),
      inputElements(copiedArray(given.inputElements, given.inputElementsCount)),
      specConstants(copiedArray(given.specConstants, given.specConstantsCount)) {
    semanticNames.reserve(inputElements.size());
    for (const RenderInputElement& element : inputElements) {
        semanticNames.push_back(element.semanticName != nullptr ? element.semanticName : "");
    }
    for (size_t i = 0; i < inputElements.size(); i++) {
        if (inputElements[i].semanticName != nullptr) {
            inputElements[i].semanticName = semanticNames[i].c_str();
        }
    }
    desc.inputSlots = inputSlots.empty() ? nullptr : inputSlots.data();
    desc.inputElements = inputElements.empty() ? nullptr : inputElements.data();
    desc.specConstants = specConstants.empty() ? nullptr : specConstants.data();
}

RecordedComputePipelineDesc::RecordedComputePipelineDesc(const RenderComputePipelineDesc& given)
    : desc(given), specConstants(copiedArray(given.specConstants, given.specConstantsCount)) {
    desc.specConstants = specConstants.empty() ? nullptr : specConstants.data();
}

RecordingPipeline::RecordingPipeline(RecordingDevice* device, const RenderComputePipelineDesc& desc) : device(device) {
    device->own<const RecordingPipelineLayout>(desc.pipelineLayout, "pipeline layout");
    device->own<const RecordingShader>(desc.computeShader, "shader");
    if (desc.computeShader == nullptr) {
        throw std::invalid_argument("Unable to create the compute pipeline: no compute shader");
    }
    compute = std::make_unique<RecordedComputePipelineDesc>(desc);
    compute->shaderCode = static_cast<const RecordingShader*>(desc.computeShader)->code;
}

RecordingPipeline::RecordingPipeline(RecordingDevice* device, const RenderGraphicsPipelineDesc& desc) : device(device) {
    device->own<const RecordingPipelineLayout>(desc.pipelineLayout, "pipeline layout");
    device->own<const RecordingShader>(desc.vertexShader, "shader");
    device->own<const RecordingShader>(desc.geometryShader, "shader");
    device->own<const RecordingShader>(desc.pixelShader, "shader");
    checkGraphicsPipelineDesc(desc, device->getCapabilities());
    graphics = std::make_unique<RecordedGraphicsPipelineDesc>(desc);
}

void RecordingPipeline::setName(const std::string& newName) {
    name = newName;
}

RenderPipelineProgram RecordingPipeline::getProgram(const std::string&) const {
    return {0};
}

RecordingFramebuffer::RecordingFramebuffer(RecordingDevice* device, const RenderFramebufferDesc& desc)
    : device(device), depthAttachmentReadOnly(desc.depthAttachmentReadOnly) {
    checkFramebufferDesc(desc);
    for (uint32_t i = 0; i < desc.colorAttachmentsCount; i++) {
        const RenderTextureView* givenView = desc.colorAttachmentViews != nullptr ? desc.colorAttachmentViews[i] : nullptr;
        const auto* view = device->own<const RecordingTextureView>(givenView, "texture view");
        const auto* texture = view != nullptr ? view->texture
                                              : device->own<const RecordingTexture>(
                                                    desc.colorAttachments != nullptr ? desc.colorAttachments[i] : nullptr,
                                                    "texture");
        if (texture == nullptr) {
            throw std::invalid_argument("Unable to create a framebuffer with a missing colour attachment");
        }
        colorAttachments.push_back(texture);
        colorAttachmentViews.push_back(view);
        fitSize(*texture, i == 0);
    }
    depthAttachmentView = device->own<const RecordingTextureView>(desc.depthAttachmentView, "texture view");
    depthAttachment = depthAttachmentView != nullptr
                          ? depthAttachmentView->texture
                          : device->own<const RecordingTexture>(desc.depthAttachment, "texture");
    if (depthAttachment != nullptr) {
        fitSize(*depthAttachment, colorAttachments.empty());
    }
}

void RecordingFramebuffer::fitSize(const RecordingTexture& texture, bool first) {
    width = first ? texture.desc.width : std::min(width, texture.desc.width);
    height = first ? texture.desc.height : std::min(height, texture.desc.height);
}

uint32_t RecordingFramebuffer::getWidth() const {
    return width;
}

uint32_t RecordingFramebuffer::getHeight() const {
    return height;
}

namespace {

// A recording device has no shader modules; the stages keep their shaders instead.
VkShaderModule noModule(const RenderShader*) {
    return VK_NULL_HANDLE;
}

} // namespace

RecordingAccelerationStructure::RecordingAccelerationStructure(RecordingDevice* device,
                                                               const RenderAccelerationStructureDesc& desc)
    : device(device), desc(desc) {
    requireRaytracing(device->getCapabilities(), "createAccelerationStructure");
    if (desc.buffer.ref == nullptr) {
        throw std::invalid_argument("An acceleration structure needs a buffer to live in");
    }
    device->own<const RecordingBuffer>(desc.buffer.ref, "buffer");
}

RecordingRaytracingPipeline::RecordingRaytracingPipeline(RecordingDevice* device, const RenderRaytracingPipelineDesc& desc)
    : device(device), maxRecursionDepth(desc.maxRecursionDepth) {
    requireRaytracing(device->getCapabilities(), "createRaytracingPipeline");
    const auto* layout = device->own<const RecordingPipelineLayout>(desc.pipelineLayout, "pipeline layout");
    if (layout == nullptr) {
        throw std::invalid_argument("A ray-tracing pipeline needs a pipeline layout");
    }
    const uint32_t maxRayRecursionDepth = device->raytracingPipelineProperties.maxRayRecursionDepth;
    if (desc.maxRecursionDepth > maxRayRecursionDepth) {
        throw std::invalid_argument("Ray-tracing recursion depth " + std::to_string(desc.maxRecursionDepth) +
                                    " passes the device's maximum of " + std::to_string(maxRayRecursionDepth));
    }
    RaytracingPipelineRecord record;
    buildRaytracingPipelineRecord(desc, noModule, record);
    for (uint32_t l = 0; l < desc.librariesCount; l++) {
        const RenderRaytracingPipelineLibrary& library = desc.libraries[l];
        device->own<const RecordingShader>(library.shader, "shader");
        for (uint32_t s = 0; s < library.symbolsCount; s++) {
            const RenderRaytracingPipelineLibrarySymbol& symbol = library.symbols[s];
            const VkPipelineShaderStageCreateInfo& stage = record.stages[stages.size()];
            stages.push_back({stage.stage, library.shader, symbol.importName,
                              copiedArray(symbol.specConstants, symbol.specConstantsCount)});
        }
    }
    groups = record.groups;
    nameProgramMap = record.nameProgramMap;
    groupCount = static_cast<uint32_t>(groups.size());
    descriptorSetCount = static_cast<uint32_t>(layout->descriptorSets.size());
}

void RecordingRaytracingPipeline::setName(const std::string& newName) {
    name = newName;
}

RenderPipelineProgram RecordingRaytracingPipeline::getProgram(const std::string& programName) const {
    return programOf(nameProgramMap, programName);
}

} // namespace rhi
