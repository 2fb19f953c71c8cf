#pragma once

// A Vulkan command list: one primary command buffer from a command pool of its own, created for
// the family of the queue that made it, so it may be re-recorded once its submission is done.
// Scratch arrays are per thread and keep their capacity, so recording does not allocate once warm.

#include "rhi/render_interface.hpp"

#include <volk.h>

namespace rhi {

class VulkanCommandQueue;
class VulkanFramebuffer;
class VulkanPipelineLayout;
struct RenderTextureDesc;

// The stages a barrier covers: those of a submission wait, except that COPY also covers host
// access (the host reads what copies wrote).
VkPipelineStageFlags toVkBarrierStages(RenderBarrierStages stages, const RenderDeviceCapabilities& capabilities);

// DEPTH (and STENCIL for D32_FLOAT_S8_UINT) for depth targets, COLOR otherwise.
VkImageAspectFlags copyAspectOf(const RenderTextureDesc& desc);

// UINT32, UINT16 or UINT8; any other format gives the max-enum value.
VkIndexType toVkIndexType(RenderFormat format);

// Rows and heights of block-compressed images in a buffer come in whole 4 x 4 blocks.
uint32_t roundUpToBlock(uint32_t texels, RenderFormat format);

// The buffer side of a buffer <-> texture copy from a placed footprint; of a depth-stencil texture
// only the depth is copied, as Vulkan takes one aspect per region.
VkBufferImageCopy toVkBufferImageCopy(const RenderTextureCopyLocation& footprint, const RenderTextureDesc& texture,
                                      uint32_t mipLevel, uint32_t arrayIndex);

// Recording rules every driver applies the same way. std::invalid_argument for viewports or
// scissors without one element (Vulkan reads at least one) and for a depth-bias clamp on a
// device without the depthBiasClamp feature; std::out_of_range for a copy of `size` bytes at
// `offset` that passes the end of a buffer of `bufferSize` bytes (`side`: "source" or
// "destination").
void checkViewportCount(const RenderViewport* viewports, uint32_t count);
void checkScissorCount(const RenderRect* scissorRects, uint32_t count);
void checkDepthBiasClamp(float depthBiasClamp, const RenderDeviceCapabilities& capabilities);
void checkBufferCopyRange(uint64_t bufferSize, uint64_t offset, uint64_t size, const char* side);

class VulkanCommandList : public RenderCommandList {
public:
    VkCommandBuffer vk = VK_NULL_HANDLE;
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VulkanCommandQueue* commandQueue = nullptr;
    const VulkanFramebuffer* targetFramebuffer = nullptr;
    const VulkanPipelineLayout* computePipelineLayout = nullptr;
    const VulkanPipelineLayout* graphicsPipelineLayout = nullptr;
    const VulkanPipelineLayout* raytracingPipelineLayout = nullptr;
    VkRenderPass activeRenderPass = VK_NULL_HANDLE; // while the target's pass is open

    // Throws on failure; nothing is left behind.
    explicit VulkanCommandList(VulkanCommandQueue* commandQueue);
    ~VulkanCommandList() override;
    VulkanCommandList(const VulkanCommandList&) = delete;
    VulkanCommandList& operator=(const VulkanCommandList&) = delete;

    void begin() override;
    void end() override;
    void barriers(RenderBarrierStages stages, const RenderBufferBarrier* bufferBarriers, uint32_t bufferBarriersCount,
                  const RenderTextureBarrier* textureBarriers, uint32_t textureBarriersCount) override;
    void dispatch(uint32_t threadGroupCountX, uint32_t threadGroupCountY, uint32_t threadGroupCountZ) override;
    void drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation,
                       uint32_t startInstanceLocation) override;
    void drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndexLocation,
                              int32_t baseVertexLocation, uint32_t startInstanceLocation) override;
    void setPipeline(const RenderPipeline* pipeline) override;
    void setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setGraphicsRootDescriptor(RenderBufferReference bufferReference, uint32_t rootDescriptorIndex) override;
    // Throws std::invalid_argument for 8-bit indices on a device without them, recording nothing.
    void setIndexBuffer(const RenderIndexBufferView* view) override;
    void setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                          const RenderInputSlot* inputSlots) override;
    void setViewports(const RenderViewport* viewports, uint32_t count) override;
    void setScissors(const RenderRect* scissorRects, uint32_t count) override;
    void setFramebuffer(const RenderFramebuffer* framebuffer) override;
    void setDepthBias(float depthBias, float depthBiasClamp, float slopeScaledDepthBias) override;
    void clearColor(uint32_t attachmentIndex, RenderColor color, const RenderRect* clearRects,
                    uint32_t clearRectsCount) override;
    void clearDepthStencil(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                           const RenderRect* clearRects, uint32_t clearRectsCount) override;
    void copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer, uint64_t size) override;
    void copyTextureRegion(const RenderTextureCopyLocation& dstLocation, const RenderTextureCopyLocation& srcLocation,
                           uint32_t dstX, uint32_t dstY, uint32_t dstZ, const RenderBox* srcBox) override;
    void copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) override;
    void copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) override;
    void resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) override;
    void resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                              const RenderTexture* srcTexture, const RenderRect* srcRect,
                              RenderResolveMode resolveMode) override;
    void discardTexture(const RenderTexture* texture) override;
    void resetQueryPool(const RenderQueryPool* queryPool, uint32_t queryFirstIndex, uint32_t queryCount) override;
    void writeTimestamp(const RenderQueryPool* queryPool, uint32_t queryIndex) override;
    // Refused without the device's raytracing capability. The builds read the info's geometry and
    // range records when the list runs, so the info outlives the submission; a bottom-level info
    // whose records do not match its mesh count is refused with std::invalid_argument.
    void traceRays(uint32_t width, uint32_t height, uint32_t depth, RenderBufferReference shaderBindingTable,
                   const RenderShaderBindingGroupsInfo& groups) override;
    void setRaytracingPipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setRaytracingPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setRaytracingDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure, RenderBufferReference scratchBuffer,
                            const RenderBottomLevelASBuildInfo& buildInfo) override;
    void buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure, RenderBufferReference scratchBuffer,
                         RenderBufferReference instancesBuffer, const RenderTopLevelASBuildInfo& buildInfo) override;

    // Opens the target framebuffer's render pass unless it is open already, for code that records
    // draws into `vk` itself. A target framebuffer must be set.
    void openRenderPass() { checkActiveRenderPass(); }

private:
    void requireRaytracing(const char* operation) const;
    void checkActiveRenderPass();
    void endActiveRenderPass();
    void pushConstants(const VulkanPipelineLayout* layout, VkShaderStageFlags kind, uint32_t rangeIndex,
                       const void* data, uint32_t offset, uint32_t size);
    void setDescriptorSet(VkPipelineBindPoint bindPoint, const VulkanPipelineLayout* layout,
                          RenderDescriptorSet* descriptorSet, uint32_t setIndex);
};

} // namespace rhi
