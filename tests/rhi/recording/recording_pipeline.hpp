#pragma once

// Recorded shaders, pipeline layouts, descriptor sets, pipelines and framebuffers: plain records of
// their descriptions, with every array the description pointed at copied. The Vulkan driver's
// rules refuse what the device cannot serve before anything is recorded.

#include "recording/recording_device.hpp"
#include "rhi/vulkan_raytracing_records.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace rhi {

class RecordingTexture;
class RecordingTextureView;

class RecordingShader : public RenderShader {
public:
    RecordingDevice* device = nullptr;
    std::vector<uint8_t> code;
    std::string entryPointName; // empty for a null one
    RenderShaderFormat format = RenderShaderFormat::UNKNOWN;
    std::string name;

    RecordingShader(RecordingDevice* device, const void* code, uint64_t size, const char* entryPointName,
                    RenderShaderFormat format);
    void setName(const std::string& name) override;
};

// A descriptor set's description, its ranges copied.
struct RecordedDescriptorSetDesc {
    std::vector<RenderDescriptorRange> descriptorRanges; // immutable-sampler pointers cleared
    std::vector<std::vector<const RenderSampler*>> immutableSamplers; // per range, empty for none
    bool lastRangeIsBoundless = false;
    uint32_t boundlessRangeSize = 0;

    explicit RecordedDescriptorSetDesc(const RenderDescriptorSetDesc& desc);
};

class RecordingPipelineLayout : public RenderPipelineLayout {
public:
    RecordingDevice* device = nullptr;
    std::vector<RenderPushConstantRange> pushConstantRanges;
    std::vector<RecordedDescriptorSetDesc> descriptorSets; // in set order

    // Refuses a layout as the Vulkan driver does (capabilities and descriptor limits).
    RecordingPipelineLayout(RecordingDevice* device, const RenderPipelineLayoutDesc& desc);
};

// What one descriptor was last set to; `written` is false until a setter wrote it.
struct RecordedDescriptor {
    RenderDescriptorRangeType type = RenderDescriptorRangeType::UNKNOWN; // of its range
    bool written = false;
    const RenderBuffer* buffer = nullptr;
    uint64_t bufferSize = 0;
    std::optional<RenderBufferStructuredView> bufferStructuredView;
    const RenderBufferFormattedView* bufferFormattedView = nullptr;
    const RenderTexture* texture = nullptr;
    RenderTextureLayout textureLayout = RenderTextureLayout::UNKNOWN;
    const RenderTextureView* textureView = nullptr;
    const RenderSampler* sampler = nullptr;
    const RenderAccelerationStructure* accelerationStructure = nullptr;
};

class RecordingDescriptorSet : public RenderDescriptorSet {
public:
    RecordingDevice* device = nullptr;
    RecordedDescriptorSetDesc desc;
    std::vector<RecordedDescriptor> descriptors; // by flat index: the ranges' declared counts

    // Refuses a set as the Vulkan driver does (boundless ranges, acceleration structures).
    RecordingDescriptorSet(RecordingDevice* device, const RenderDescriptorSetDesc& desc);

    // A flat index past the set throws std::out_of_range.
    void setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize,
                   const RenderBufferStructuredView* bufferStructuredView,
                   const RenderBufferFormattedView* bufferFormattedView) override;
    void setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout textureLayout,
                    const RenderTextureView* textureView) override;
    void setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) override;
    // Refused without the raytracing capability; the descriptor must be of an acceleration-structure
    // range (std::invalid_argument otherwise).
    void setAccelerationStructure(uint32_t descriptorIndex, const RenderAccelerationStructure* accelerationStructure) override;

private:
    RecordedDescriptor& at(uint32_t descriptorIndex);
};

// A graphics pipeline's description with its input slots, elements (semantic names copied) and
// specialisation constants held here. The shader and layout pointers name the objects it was
// made from; they may be gone since.
struct RecordedGraphicsPipelineDesc {
    RenderGraphicsPipelineDesc desc; // its array pointers point into the vectors below
    std::vector<RenderInputSlot> inputSlots;
    std::vector<RenderInputElement> inputElements;
    std::vector<std::string> semanticNames;
    std::vector<RenderSpecConstant> specConstants;

    explicit RecordedGraphicsPipelineDesc(const RenderGraphicsPipelineDesc& desc);
    RecordedGraphicsPipelineDesc(const RecordedGraphicsPipelineDesc&) = delete;
    RecordedGraphicsPipelineDesc& operator=(const RecordedGraphicsPipelineDesc&) = delete;
};

struct RecordedComputePipelineDesc {
    RenderComputePipelineDesc desc; // specConstants points into the vector below
    std::vector<RenderSpecConstant> specConstants;
    std::vector<uint8_t> shaderCode; // the compute shader's bytes, kept past the shader's life

    explicit RecordedComputePipelineDesc(const RenderComputePipelineDesc& desc);
    RecordedComputePipelineDesc(const RecordedComputePipelineDesc&) = delete;
    RecordedComputePipelineDesc& operator=(const RecordedComputePipelineDesc&) = delete;
};

class RecordingPipeline : public RenderPipeline {
public:
    RecordingDevice* device = nullptr;
    std::string name;
    // Exactly one is set.
    std::unique_ptr<RecordedComputePipelineDesc> compute;
    std::unique_ptr<RecordedGraphicsPipelineDesc> graphics;

    // Refuse as the Vulkan driver does; a compute pipeline without a shader is refused with
    // std::invalid_argument.
    RecordingPipeline(RecordingDevice* device, const RenderComputePipelineDesc& desc);
    RecordingPipeline(RecordingDevice* device, const RenderGraphicsPipelineDesc& desc);

    void setName(const std::string& name) override;
    RenderPipelineProgram getProgram(const std::string& name) const override;
};

class RecordingAccelerationStructure : public RenderAccelerationStructure {
public:
    RecordingDevice* device = nullptr;
    RenderAccelerationStructureDesc desc;

    // Refused without the raytracing capability, or without a buffer of this device to live in.
    RecordingAccelerationStructure(RecordingDevice* device, const RenderAccelerationStructureDesc& desc);
};

// The stages and groups the Vulkan driver would hand to the driver, without their pointers.
struct RecordedRaytracingStage {
    VkShaderStageFlagBits stage = VkShaderStageFlagBits(0);
    const RenderShader* shader = nullptr;
    std::string entryPoint;
    std::vector<RenderSpecConstant> specConstants;
};

class RecordingRaytracingPipeline : public RenderPipeline {
public:
    RecordingDevice* device = nullptr;
    std::string name;
    std::vector<RecordedRaytracingStage> stages;
    std::vector<VkRayTracingShaderGroupCreateInfoKHR> groups;
    std::unordered_map<std::string, RenderPipelineProgram> nameProgramMap;
    uint32_t groupCount = 0;
    uint32_t descriptorSetCount = 0;
    uint32_t maxRecursionDepth = 0;

    // Refuses what the Vulkan driver refuses, with the same exception types.
    RecordingRaytracingPipeline(RecordingDevice* device, const RenderRaytracingPipelineDesc& desc);

    void setName(const std::string& name) override;
    RenderPipelineProgram getProgram(const std::string& name) const override;
};

class RecordingFramebuffer : public RenderFramebuffer {
public:
    RecordingDevice* device = nullptr;
    std::vector<const RecordingTexture*> colorAttachments;         // in attachment order
    std::vector<const RecordingTextureView*> colorAttachmentViews; // null where the texture itself
    const RecordingTexture* depthAttachment = nullptr;
    const RecordingTextureView* depthAttachmentView = nullptr;
    bool depthAttachmentReadOnly = false;
    uint32_t width = 0;
    uint32_t height = 0;

    // Refuses what the Vulkan driver refuses: no attachment at all, a missing colour attachment.
    RecordingFramebuffer(RecordingDevice* device, const RenderFramebufferDesc& desc);

    uint32_t getWidth() const override;
    uint32_t getHeight() const override;

private:
    void fitSize(const RecordingTexture& texture, bool first);
};

} // namespace rhi
