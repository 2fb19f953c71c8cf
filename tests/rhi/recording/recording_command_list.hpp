#pragma once

// A recorded command list: each call appends a typed entry with every argument to `commands`,
// which begin() empties. It keeps the Vulkan driver's state as that driver does: the framebuffer's
// pass opens at the first draw or clear and closes before barriers, copies, resolves, a
// framebuffer change and end (each logged); barriers update each texture's layout and each
// resource's stages. Every object it is given must be of its device.

#include "recording/recording_commands.hpp"
#include "recording/recording_device.hpp"

#include <vector>

namespace rhi {

class RecordingCommandQueue;
class RecordingFramebuffer;
class RecordingPipelineLayout;

class RecordingCommandList : public RenderCommandList {
public:
    RecordingDevice* device = nullptr;
    RecordingCommandQueue* commandQueue = nullptr;
    std::vector<RecordedCommand> commands; // since the last begin()
    const RecordingFramebuffer* targetFramebuffer = nullptr;
    const RecordingFramebuffer* activeRenderPass = nullptr; // the framebuffer whose pass is open
    const RecordingPipelineLayout* computePipelineLayout = nullptr;
    const RecordingPipelineLayout* graphicsPipelineLayout = nullptr;
    const RecordingPipelineLayout* raytracingPipelineLayout = nullptr;
    bool recording = false; // between begin() and end()

    explicit RecordingCommandList(RecordingCommandQueue* commandQueue);

    void begin() override;
    void end() override;
    void barriers(RenderBarrierStages stages, const RenderBufferBarrier* bufferBarriers, uint32_t bufferBarriersCount,
                  const RenderTextureBarrier* textureBarriers, uint32_t textureBarriersCount) override;
    void dispatch(uint32_t threadGroupCountX, uint32_t threadGroupCountY, uint32_t threadGroupCountZ) override;
    // Without a framebuffer, draws and clears throw std::logic_error (Vulkan would crash).
    void drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation,
                       uint32_t startInstanceLocation) override;
    void drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndexLocation,
                              int32_t baseVertexLocation, uint32_t startInstanceLocation) override;
    void setPipeline(const RenderPipeline* pipeline) override;
    void setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    // Without a layout, or with a range the layout lacks, push constants throw std::logic_error.
    void setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setGraphicsRootDescriptor(RenderBufferReference bufferReference, uint32_t rootDescriptorIndex) override;
    // Throws std::invalid_argument for 8-bit indices on a device without them, as on Vulkan.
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
    // Ray tracing: each operation is refused as on Vulkan without the raytracing capability; a
    // ray-tracing pipeline is bound through setPipeline.
    void traceRays(uint32_t width, uint32_t height, uint32_t depth, RenderBufferReference shaderBindingTable,
                   const RenderShaderBindingGroupsInfo& groups) override;
    void setRaytracingPipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setRaytracingPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setRaytracingDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    // A build info whose records do not match its mesh count throws std::invalid_argument.
    void buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure, RenderBufferReference scratchBuffer,
                            const RenderBottomLevelASBuildInfo& buildInfo) override;
    void buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure, RenderBufferReference scratchBuffer,
                         RenderBufferReference instancesBuffer, const RenderTopLevelASBuildInfo& buildInfo) override;

    // Carries out the logged buffer copies on the CPU, in order; the queue calls it when the
    // submission runs.
    void runBufferCopies() const;

private:
    void openRenderPass();
    void closeRenderPass();
    void pushConstants(RecordedBindPoint bindPoint, const RecordingPipelineLayout* layout, uint32_t rangeIndex,
                       const void* data, uint32_t offset, uint32_t size);
};

} // namespace rhi
