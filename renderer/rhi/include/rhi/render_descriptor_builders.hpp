#pragma once

// Builders for descriptor-set and pipeline-layout descriptions. A builder owns everything its
// finished description points at: the ranges and stable copies of every immutable-sampler array it
// was given, so the caller's arrays may go right after they were added. A finished description is
// valid while its builder lives and is not changed again; begin() makes a builder reusable.

#include "rhi/render_interface.hpp"

#include <list>
#include <memory>
#include <vector>

namespace rhi {

using SamplerPointerVectorList = std::list<std::vector<const RenderSampler*>>;

class RenderDescriptorSetBuilder {
public:
    SamplerPointerVectorList samplerPointerVectorList;
    std::vector<RenderDescriptorRange> descriptorRanges;
    RenderDescriptorSetDesc descriptorSetDesc;
    bool open = false;
    uint32_t descriptorIndexCount = 0; // the flat index the next range starts at

    void begin();
    // Each append adds one range and returns the flat index of its first descriptor.
    uint32_t addConstantBuffer(uint32_t binding, uint32_t count = 1);
    uint32_t addFormattedBuffer(uint32_t binding, uint32_t count = 1);
    uint32_t addReadWriteFormattedBuffer(uint32_t binding, uint32_t count = 1);
    uint32_t addTexture(uint32_t binding, uint32_t count = 1);
    uint32_t addReadWriteTexture(uint32_t binding, uint32_t count = 1);
    uint32_t addSampler(uint32_t binding, uint32_t count = 1);
    uint32_t addStructuredBuffer(uint32_t binding, uint32_t count = 1);
    uint32_t addReadWriteStructuredBuffer(uint32_t binding, uint32_t count = 1);
    uint32_t addByteAddressBuffer(uint32_t binding, uint32_t count = 1);
    uint32_t addReadWriteByteAddressBuffer(uint32_t binding, uint32_t count = 1);
    uint32_t addAccelerationStructure(uint32_t binding, uint32_t count = 1);
    // A SAMPLER range whose `count` samplers are fixed in the layout; the array is copied.
    uint32_t addImmutableSampler(uint32_t binding, const RenderSampler* const* samplers, uint32_t count = 1);
    // Points the description at the ranges. A boundless last range is allocated with
    // `boundlessRangeSize` descriptors (0 counts as 1).
    void end(bool lastRangeIsBoundless = false, uint32_t boundlessRangeSize = 0);

private:
    uint32_t addRange(RenderDescriptorRangeType type, uint32_t binding, uint32_t count,
                      const RenderSampler* const* samplers);
};

// The base of the renderer's descriptor sets: their constructors describe the set through the
// builder, keep each returned index, create the set and write through it by those indices.
// Renderer sets derive from this one and may be held and deleted through it.
class RenderDescriptorSetBase {
public:
    RenderDescriptorSetBase() = default;
    RenderDescriptorSetBase(RenderDescriptorSetBase&&) = default;
    RenderDescriptorSetBase& operator=(RenderDescriptorSetBase&&) = default;
    virtual ~RenderDescriptorSetBase() = default;

    RenderDescriptorSetBuilder builder;
    std::unique_ptr<RenderDescriptorSet> descriptorSet; // declared last: destroyed before the ranges

    // Creates the set the builder describes on `device`, after deleting a previous one.
    void createDescriptorSet(RenderDevice& device);
    void setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize = 0,
                   const RenderBufferStructuredView* bufferStructuredView = nullptr,
                   const RenderBufferFormattedView* bufferFormattedView = nullptr);
    void setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout textureLayout,
                    const RenderTextureView* textureView = nullptr);
    void setSampler(uint32_t descriptorIndex, const RenderSampler* sampler);
    void setAccelerationStructure(uint32_t descriptorIndex, const RenderAccelerationStructure* accelerationStructure);
};

class RenderPipelineLayoutBuilder {
public:
    std::vector<RenderPushConstantRange> pushConstantRanges;
    SamplerPointerVectorList samplerPointerVectorList;
    std::vector<RenderDescriptorSetDesc> descriptorSetDescs;
    std::vector<uint32_t> descriptorRangeIndexPerSet; // each set's first range in descriptorRanges
    std::vector<RenderDescriptorRange> descriptorRanges; // of every set, in set order
    RenderPipelineLayoutDesc layoutDesc;
    bool open = false;

    void begin();
    void addPushConstant(const RenderPushConstantRange& range);
    // The next set of the layout; its ranges and immutable samplers are copied.
    void addDescriptorSet(const RenderDescriptorSetDesc& desc);
    // Points the description at the collected records.
    void end();
    std::unique_ptr<RenderPipelineLayout> create(RenderDevice& device) const;
};

} // namespace rhi
