#include "rhi/render_descriptor_builders.hpp"

#include <stdexcept>

namespace rhi {

namespace {

// A stable copy of a caller's sampler array: list nodes never move.
const RenderSampler* const* keepSamplers(SamplerPointerVectorList& list, const RenderSampler* const* samplers,
                                         uint32_t count) {
    if (samplers == nullptr) {
        return nullptr;
    }
    list.emplace_back(samplers, samplers + count);
    return list.back().data();
}

} // namespace

void RenderDescriptorSetBuilder::begin() {
    samplerPointerVectorList.clear();
    descriptorRanges.clear();
    descriptorSetDesc = {};
    descriptorIndexCount = 0;
    open = true;
}

uint32_t RenderDescriptorSetBuilder::addRange(RenderDescriptorRangeType type, uint32_t binding, uint32_t count,
                                              const RenderSampler* const* samplers) {
    RenderDescriptorRange range;
    range.type = type;
    range.count = count;
    range.binding = binding;
    range.immutableSampler = keepSamplers(samplerPointerVectorList, samplers, count);
    descriptorRanges.push_back(range);
    descriptorSetDesc.descriptorRangesCount++;
    const uint32_t first = descriptorIndexCount;
    descriptorIndexCount += count;
    return first;
}

uint32_t RenderDescriptorSetBuilder::addConstantBuffer(uint32_t binding, uint32_t count) {
    return addRange(RenderDescriptorRangeType::CONSTANT_BUFFER, binding, count, nullptr);
}

uint32_t RenderDescriptorSetBuilder::addFormattedBuffer(uint32_t binding, uint32_t count) {
    return addRange(RenderDescriptorRangeType::FORMATTED_BUFFER, binding, count, nullptr);
}

uint32_t RenderDescriptorSetBuilder::addReadWriteFormattedBuffer(uint32_t binding, uint32_t count) {
    return addRange(RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER, binding, count, nullptr);
}

uint32_t RenderDescriptorSetBuilder::addTexture(uint32_t binding, uint32_t count) {
    return addRange(RenderDescriptorRangeType::TEXTURE, binding, count, nullptr);
}

uint32_t RenderDescriptorSetBuilder::addReadWriteTexture(uint32_t binding, uint32_t count) {
    return addRange(RenderDescriptorRangeType::READ_WRITE_TEXTURE, binding, count, nullptr);
}

uint32_t RenderDescriptorSetBuilder::addSampler(uint32_t binding, uint32_t count) {
    return addRange(RenderDescriptorRangeType::SAMPLER, binding, count, nullptr);
}

uint32_t RenderDescriptorSetBuilder::addStructuredBuffer(uint32_t binding, uint32_t count) {
    return addRange(RenderDescriptorRangeType::STRUCTURED_BUFFER, binding, count, nullptr);
}

uint32_t RenderDescriptorSetBuilder::addReadWriteStructuredBuffer(uint32_t binding, uint32_t count) {
    return addRange(RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER, binding, count, nullptr);
}

uint32_t RenderDescriptorSetBuilder::addByteAddressBuffer(uint32_t binding, uint32_t count) {
    return addRange(RenderDescriptorRangeType::BYTE_ADDRESS_BUFFER, binding, count, nullptr);
}

uint32_t RenderDescriptorSetBuilder::addReadWriteByteAddressBuffer(uint32_t binding, uint32_t count) {
    return addRange(RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER, binding, count, nullptr);
}

uint32_t RenderDescriptorSetBuilder::addAccelerationStructure(uint32_t binding, uint32_t count) {
    return addRange(RenderDescriptorRangeType::ACCELERATION_STRUCTURE, binding, count, nullptr);
}

uint32_t RenderDescriptorSetBuilder::addImmutableSampler(uint32_t binding, const RenderSampler* const* samplers,
                                                         uint32_t count) {
    return addRange(RenderDescriptorRangeType::SAMPLER, binding, count, samplers);
}

void RenderDescriptorSetBuilder::end(bool lastRangeIsBoundless, uint32_t boundlessRangeSize) {
    descriptorSetDesc.descriptorRanges = descriptorRanges.empty() ? nullptr : descriptorRanges.data();
    descriptorSetDesc.lastRangeIsBoundless = lastRangeIsBoundless;
    descriptorSetDesc.boundlessRangeSize = boundlessRangeSize;
    open = false;
}

void RenderDescriptorSetBase::createDescriptorSet(RenderDevice& device) {
    descriptorSet.reset();
    descriptorSet = device.createDescriptorSet(builder.descriptorSetDesc);
}

void RenderDescriptorSetBase::setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize,
                                        const RenderBufferStructuredView* bufferStructuredView,
                                        const RenderBufferFormattedView* bufferFormattedView) {
    descriptorSet->setBuffer(descriptorIndex, buffer, bufferSize, bufferStructuredView, bufferFormattedView);
}

void RenderDescriptorSetBase::setTexture(uint32_t descriptorIndex, const RenderTexture* texture,
                                         RenderTextureLayout textureLayout, const RenderTextureView* textureView) {
    descriptorSet->setTexture(descriptorIndex, texture, textureLayout, textureView);
}

void RenderDescriptorSetBase::setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) {
    descriptorSet->setSampler(descriptorIndex, sampler);
}

void RenderDescriptorSetBase::setAccelerationStructure(uint32_t descriptorIndex,
                                                       const RenderAccelerationStructure* accelerationStructure) {
    descriptorSet->setAccelerationStructure(descriptorIndex, accelerationStructure);
}

void RenderPipelineLayoutBuilder::begin() {
    pushConstantRanges.clear();
    samplerPointerVectorList.clear();
    descriptorSetDescs.clear();
    descriptorRangeIndexPerSet.clear();
    descriptorRanges.clear();
    layoutDesc = {};
    open = true;
}

void RenderPipelineLayoutBuilder::addPushConstant(const RenderPushConstantRange& range) {
    pushConstantRanges.push_back(range);
    layoutDesc.pushConstantRangesCount++;
}

void RenderPipelineLayoutBuilder::addDescriptorSet(const RenderDescriptorSetDesc& desc) {
    descriptorRangeIndexPerSet.push_back(static_cast<uint32_t>(descriptorRanges.size()));
    descriptorSetDescs.push_back(desc);
    for (uint32_t i = 0; i < desc.descriptorRangesCount; i++) {
        RenderDescriptorRange range = desc.descriptorRanges[i];
        range.immutableSampler = keepSamplers(samplerPointerVectorList, range.immutableSampler, range.count);
        descriptorRanges.push_back(range);
    }
    layoutDesc.descriptorSetDescsCount++;
}

void RenderPipelineLayoutBuilder::end() {
    layoutDesc.pushConstantRanges = pushConstantRanges.empty() ? nullptr : pushConstantRanges.data();
    // Only now are the ranges where they stay: the vector may have moved while it grew.
    for (size_t set = 0; set < descriptorSetDescs.size(); set++) {
        const uint32_t first = descriptorRangeIndexPerSet[set];
        descriptorSetDescs[set].descriptorRanges =
            descriptorSetDescs[set].descriptorRangesCount > 0 ? &descriptorRanges[first] : nullptr;
    }
    layoutDesc.descriptorSetDescs = descriptorSetDescs.empty() ? nullptr : descriptorSetDescs.data();
    open = false;
}

std::unique_ptr<RenderPipelineLayout> RenderPipelineLayoutBuilder::create(RenderDevice& device) const {
    if (open) {
        throw std::logic_error("pipeline layout builder used before end()");
    }
    return device.createPipelineLayout(layoutDesc);
}

} // namespace rhi
