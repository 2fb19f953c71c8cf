#include "re64/gpu/texture_tables.hpp"

#include "re64/gpu/framebuffer_renderer_descriptor_common_set.hpp"

#include "rhi/render_descriptor_counts.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace RE64 {

void describeFramebufferSet(rhi::RenderDescriptorSetBuilder& builder) {
    builder.begin();
    builder.addConstantBuffer(0);
    builder.addTexture(1);
    builder.addTexture(2);
    builder.end();
}

void describeTextureTable(rhi::RenderDescriptorSetBuilder& builder, uint32_t capacity, bool descriptorIndexing,
                          uint32_t allocatedSize) {
    builder.begin();
    builder.addTexture(0, capacity);
    if (descriptorIndexing) {
        builder.end(true, std::clamp<uint32_t>(allocatedSize, 1, capacity));
    } else {
        builder.end();
    }
}

uint32_t textureTableCapacity(const rhi::RenderDeviceCapabilities& capabilities, const SamplerLibrary& samplers) {
    const FramebufferRendererDescriptorCommonSet commonSet(samplers, capabilities.raytracing, nullptr);
    rhi::RenderDescriptorSetBuilder framebufferSet;
    describeFramebufferSet(framebufferSet);
    rhi::RenderDescriptorCounts used = rhi::countDescriptors(commonSet.builder.descriptorSetDesc);
    used += rhi::countDescriptors(framebufferSet.descriptorSetDesc);

    // The tables add sampled images, which are resources too.
    auto room = [](uint64_t limit, uint64_t taken) { return limit > taken ? limit - taken : 0; };
    const uint64_t left = std::min({room(capabilities.maxPerStageDescriptorSampledImages, used.sampledImages),
                                    room(capabilities.maxDescriptorSetSampledImages, used.sampledImages),
                                    room(capabilities.maxPerStageResources, used.resources)});
    const uint64_t capacity = std::min<uint64_t>(left / 2, TextureTableMaxCapacity);
    if (capacity == 0) {
        throw std::runtime_error("Device descriptor limits leave no room for texture tables (sampled images " +
                                 std::to_string(capabilities.maxPerStageDescriptorSampledImages) + ", resources " +
                                 std::to_string(capabilities.maxPerStageResources) + ")");
    }
    return static_cast<uint32_t>(capacity);
}

std::unique_ptr<rhi::RenderPipelineLayout> createRasterShapeLayout(rhi::RenderDevice& device,
                                                                   const SamplerLibrary& samplers, uint32_t capacity,
                                                                   const rhi::RenderPushConstantRange& pushConstants) {
    const bool descriptorIndexing = device.getCapabilities().descriptorIndexing;
    const FramebufferRendererDescriptorCommonSet commonSet(samplers, device.getCapabilities().raytracing, nullptr);
    rhi::RenderDescriptorSetBuilder table;
    describeTextureTable(table, capacity, descriptorIndexing, capacity);
    rhi::RenderDescriptorSetBuilder framebufferSet;
    describeFramebufferSet(framebufferSet);

    rhi::RenderPipelineLayoutBuilder layout;
    layout.begin();
    if (pushConstants.size > 0) {
        layout.addPushConstant(pushConstants);
    }
    layout.addDescriptorSet(commonSet.builder.descriptorSetDesc);
    layout.addDescriptorSet(table.descriptorSetDesc);
    layout.addDescriptorSet(table.descriptorSetDesc);
    layout.addDescriptorSet(framebufferSet.descriptorSetDesc);
    layout.end();
    return layout.create(device);
}

FramebufferRendererDescriptorTextureSet::FramebufferRendererDescriptorTextureSet(rhi::RenderDevice& device,
                                                                                 uint32_t capacity,
                                                                                 uint32_t allocatedSize)
    : capacity(capacity) {
    const bool descriptorIndexing = device.getCapabilities().descriptorIndexing;
    this->allocatedSize = descriptorIndexing ? std::clamp<uint32_t>(allocatedSize, 1, capacity) : capacity;
    describeTextureTable(builder, capacity, descriptorIndexing, this->allocatedSize);
    createDescriptorSet(device);
}

namespace {

// The raw-TMEM dummy holds the whole TMEM, so that the shaders' reads (addresses 0..4095) stay inside.
constexpr uint32_t TMEMDummyBytes = 4096;

std::unique_ptr<rhi::RenderTexture> createDummy(rhi::RenderDevice& device, rhi::RenderTextureDimension dimension,
                                                rhi::RenderFormat format, uint32_t width) {
    rhi::RenderTextureDesc desc;
    desc.dimension = dimension;
    desc.width = width;
    desc.height = 1;
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.format = format;
    return device.createTexture(desc);
}

} // namespace

TextureTableDummies::TextureTableDummies(rhi::RenderDevice& device)
    : color(createDummy(device, rhi::RenderTextureDimension::TEXTURE_2D, rhi::RenderFormat::R8G8B8A8_UNORM, 1)),
      tmem(createDummy(device, rhi::RenderTextureDimension::TEXTURE_1D, rhi::RenderFormat::R8_UINT, TMEMDummyBytes)) {
    color->setName("Texture Table Color Dummy");
    tmem->setName("Texture Table TMEM Dummy");
    constexpr uint64_t zeroBytes = TMEMDummyBytes; // the larger of the two dummies
    zeros = device.createBuffer({zeroBytes, rhi::RenderHeapType::UPLOAD, rhi::RenderBufferFlag::NONE, false});
    std::memset(zeros->map(0, nullptr), 0, zeroBytes);
    zeros->unmap(0, nullptr);
}

void TextureTableDummies::recordInitialisation(rhi::RenderCommandList& commandList) const {
    using Location = rhi::RenderTextureCopyLocation;
    const rhi::RenderTextureBarrier toCopy[] = {
        {color.get(), rhi::RenderTextureLayout::COPY_DEST},
        {tmem.get(), rhi::RenderTextureLayout::COPY_DEST},
    };
    commandList.barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, toCopy, 2);
    commandList.copyTextureRegion(Location::Subresource(color.get()),
                                  Location::PlacedFootprint(zeros.get(), rhi::RenderFormat::R8G8B8A8_UNORM, 1, 1, 1, 1));
    commandList.copyTextureRegion(Location::Subresource(tmem.get()),
                                  Location::PlacedFootprint(zeros.get(), rhi::RenderFormat::R8_UINT, TMEMDummyBytes, 1, 1,
                                                            TMEMDummyBytes));
    const rhi::RenderTextureBarrier toRead[] = {
        {color.get(), rhi::RenderTextureLayout::SHADER_READ},
        {tmem.get(), rhi::RenderTextureLayout::SHADER_READ},
    };
    commandList.barriers(rhi::RenderBarrierStage::GRAPHICS | rhi::RenderBarrierStage::COMPUTE, nullptr, 0, toRead, 2);
}

const rhi::RenderTexture* TextureTableDummies::dummyOf(TextureTableKind kind) const {
    return kind == TextureTableKind::Color ? color.get() : tmem.get();
}

TextureTablePair::TextureTablePair(rhi::RenderDevice& device, uint32_t capacity, uint32_t allocatedSize,
                                   const TextureTableDummies& dummies)
    : color(std::make_unique<FramebufferRendererDescriptorTextureSet>(device, capacity, allocatedSize)),
      tmem(std::make_unique<FramebufferRendererDescriptorTextureSet>(device, capacity, allocatedSize)) {
    setDummies(0, color->allocatedSize, dummies);
}

void TextureTablePair::setDummies(uint32_t first, uint32_t end, const TextureTableDummies& dummies) {
    for (uint32_t index = first; index < end; index++) {
        color->setTexture(index, dummies.color.get(), rhi::RenderTextureLayout::SHADER_READ);
        tmem->setTexture(index, dummies.tmem.get(), rhi::RenderTextureLayout::SHADER_READ);
    }
}

void TextureTablePair::setTexture(uint32_t index, TextureTableKind kind, const rhi::RenderTexture* texture,
                                  const rhi::RenderTextureView* view, const TextureTableDummies& dummies) {
    if (index >= color->allocatedSize) {
        throw std::out_of_range("Texture table index " + std::to_string(index) + " is past its " +
                                std::to_string(color->allocatedSize) + " entries");
    }
    FramebufferRendererDescriptorTextureSet& own = kind == TextureTableKind::Color ? *color : *tmem;
    FramebufferRendererDescriptorTextureSet& other = kind == TextureTableKind::Color ? *tmem : *color;
    const TextureTableKind otherKind = kind == TextureTableKind::Color ? TextureTableKind::TMEM : TextureTableKind::Color;
    own.setTexture(index, texture, rhi::RenderTextureLayout::SHADER_READ, view);
    other.setTexture(index, dummies.dummyOf(otherKind), rhi::RenderTextureLayout::SHADER_READ);
}

} // namespace RE64
