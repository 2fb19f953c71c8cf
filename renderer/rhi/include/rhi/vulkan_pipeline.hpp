#pragma once

// Vulkan shaders and compute and graphics pipelines. Pipelines are created under the device's
// pipelineCacheMutex because every one goes through the device's single pipeline cache; the
// description records are built in per-thread scratch, so creation from several threads needs no
// other lock. The rules below turn a description into Vulkan state and refuse what the device did
// not report rather than hand it to the driver.

#include "rhi/render_interface.hpp"

#include <volk.h>

#include <string>
#include <vector>

namespace rhi {

class VulkanDevice;

// Throws std::invalid_argument for a graphics state the device cannot give: more than 8 targets,
// sample locations without that capability, depth clamping (depthClipEnabled false) without
// depthClamp, a second-source blend factor without dualSourceBlend, a logic op without logicOp,
// targets blending differently without independentBlend, a geometry shader without
// geometryShader, and more than one viewport (one per target) beyond what the device has.
void checkGraphicsPipelineDesc(const RenderGraphicsPipelineDesc& desc, const RenderDeviceCapabilities& capabilities);

// Throws std::invalid_argument when a SPIR-V module declares a capability the device did not
// report: writes to storage images without a format. Bytes that are not SPIR-V pass unread.
void checkShaderCapabilities(const void* code, uint64_t size, const RenderDeviceCapabilities& capabilities);

// Member for member; with blending off the factors and operations Vulkan does not read are ONE,
// ZERO and ADD, since it still checks them and a default desc leaves them 0.
VkPipelineColorBlendAttachmentState toVkBlendState(const RenderBlendDesc& blend);

// One viewport and scissor per colour target; at least one, since Vulkan forbids a pipeline
// without viewports even when nothing is drawn into.
uint32_t viewportCountOf(const RenderGraphicsPipelineDesc& desc);

// Dynamic depth bias is on with zero factors; static bias is on when any of its three values is
// not zero (a NaN counts as not zero).
bool depthBiasEnabledOf(const RenderGraphicsPipelineDesc& desc);

// Strips restart on the special index; lists and fans do not.
bool primitiveRestartOf(RenderPrimitiveTopology topology);

// One location per sample: the signed pairs -8..7 spread over the device's coordinate range in 15
// steps. `out` is emptied first.
void sampleLocationsOf(const RenderMultisampling& multisampling,
                       const VkPhysicalDeviceSampleLocationsPropertiesEXT& properties,
                       std::vector<VkSampleLocationEXT>& out);

// Constant i gets its id, offset 4 x i and size 4; the data word i is its value. get() is null
// when there are no constants.
class SpecialisationRecord {
public:
    SpecialisationRecord(const RenderSpecConstant* constants, uint32_t count);
    SpecialisationRecord(const SpecialisationRecord&) = delete;
    SpecialisationRecord& operator=(const SpecialisationRecord&) = delete;
    const VkSpecializationInfo* get() const { return entries.empty() ? nullptr : &info; }

private:
    std::vector<VkSpecializationMapEntry> entries;
    std::vector<uint32_t> data;
    VkSpecializationInfo info{};
};

class VulkanShader : public RenderShader {
public:
    VkShaderModule shaderModule = VK_NULL_HANDLE;
    std::string entryPointName;
    VulkanDevice* device = nullptr;
    RenderShaderFormat format = RenderShaderFormat::UNKNOWN; // kept; SPIR-V is what reaches Vulkan

    // Throws on failure; nothing is left behind.
    VulkanShader(VulkanDevice* device, const void* data, uint64_t size, const char* entryPointName,
                 RenderShaderFormat format);
    ~VulkanShader() override;
    VulkanShader(const VulkanShader&) = delete;
    VulkanShader& operator=(const VulkanShader&) = delete;

    void setName(const std::string& name) override;
};

// The module of one of our shaders; a null handle for none.
VkShaderModule vulkanShaderModule(const RenderShader* shader);


class VulkanPipeline : public RenderPipeline {
public:
    enum class Type : uint32_t {
        Unknown = 0,
        Compute,
        Graphics,
        Raytracing,
    };

    VulkanDevice* device = nullptr;
    Type type = Type::Unknown;

    VulkanPipeline(VulkanDevice* device, Type type) : device(device), type(type) {}
};

class VulkanComputePipeline : public VulkanPipeline {
public:
    VkPipeline vk = VK_NULL_HANDLE;

    // Throws on failure; nothing is left behind.
    VulkanComputePipeline(VulkanDevice* device, const RenderComputePipelineDesc& desc);
    ~VulkanComputePipeline() override;
    VulkanComputePipeline(const VulkanComputePipeline&) = delete;
    VulkanComputePipeline& operator=(const VulkanComputePipeline&) = delete;

    void setName(const std::string& name) override;
    RenderPipelineProgram getProgram(const std::string& name) const override;
};

class VulkanGraphicsPipeline : public VulkanPipeline {
public:
    VkPipeline vk = VK_NULL_HANDLE;
    // Fixes attachment formats and sample count only; framebuffers have the passes drawn in.
    VkRenderPass renderPass = VK_NULL_HANDLE;

    // Throws std::invalid_argument for a state the device cannot give, std::runtime_error for a
    // driver failure; nothing is left behind.
    VulkanGraphicsPipeline(VulkanDevice* device, const RenderGraphicsPipelineDesc& desc);
    ~VulkanGraphicsPipeline() override;
    VulkanGraphicsPipeline(const VulkanGraphicsPipeline&) = delete;
    VulkanGraphicsPipeline& operator=(const VulkanGraphicsPipeline&) = delete;

    void setName(const std::string& name) override;
    RenderPipelineProgram getProgram(const std::string& name) const override;

    // A render pass compatible with pipelines drawing into these formats (depth
    // VK_FORMAT_UNDEFINED for none); attachments load and store. The caller owns it.
    static VkRenderPass createRenderPass(VulkanDevice* device, const VkFormat* colorFormats, uint32_t colorFormatCount,
                                         VkFormat depthFormat, VkSampleCountFlagBits sampleCount);
};

} // namespace rhi
