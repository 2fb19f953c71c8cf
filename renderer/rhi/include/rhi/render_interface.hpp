#pragma once

// The abstract render interface. The renderer and the UI renderer draw through these classes only;
// each GPU API implements them in its own files (Vulkan: vulkan_*.hpp).
//
// Ownership: create operations return a std::unique_ptr the caller owns. A resource keeps a plain
// pointer to its device, and a view to its texture or buffer, so the device outlives everything
// created from it and a texture or buffer outlives its views. Description records and the
// pointers inside them are borrowed for the duration of the call.

#include "rhi/render_command_types.hpp"
#include "rhi/render_pipeline_types.hpp"
#include "rhi/render_raytracing_types.hpp"
#include "rhi/render_types.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;
struct VkDebugUtilsMessengerCreateInfoEXT;

namespace rhi {

class RenderQueryPool;

class RenderBufferFormattedView {
public:
    virtual ~RenderBufferFormattedView() = default;
};

class RenderTextureView {
public:
    virtual ~RenderTextureView() = default;
};

class RenderSampler {
public:
    virtual ~RenderSampler() = default;
};

class RenderBuffer {
public:
    virtual ~RenderBuffer() = default;
    // Returns the start of the buffer's memory; readRange (may be null) is the part the host reads.
    virtual void* map(uint32_t subresource, const RenderRange* readRange) = 0;
    // writtenRange (may be null) is the part the host wrote.
    virtual void unmap(uint32_t subresource, const RenderRange* writtenRange) = 0;
    virtual std::unique_ptr<RenderBufferFormattedView> createBufferFormattedView(RenderFormat format) = 0;
    virtual void setName(const std::string& name) = 0;
    virtual uint64_t getDeviceAddress() const = 0;
};

class RenderTexture {
public:
    virtual ~RenderTexture() = default;
    virtual std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc& desc) const = 0;
    virtual void setName(const std::string& name) = 0;
};

class RenderPool {
public:
    virtual ~RenderPool() = default;
    virtual std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) = 0;
    // Textures of a pool live in its memory blocks; the pool outlives them.
    virtual std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) = 0;
};

// A ray-tracing acceleration structure placed in a buffer it does not own; built by command lists
// and named by descriptor sets.
class RenderAccelerationStructure {
public:
    virtual ~RenderAccelerationStructure() = default;
};

// The descriptor sets and push constants a pipeline uses.
class RenderPipelineLayout {
public:
    virtual ~RenderPipelineLayout() = default;
};

// Descriptors addressed by flat index (see RenderDescriptorSetDesc). Each setter writes one
// descriptor at once; a null resource writes nothing. Written by one thread at a time.
class RenderDescriptorSet {
public:
    virtual ~RenderDescriptorSet() = default;
    // size 0 is the whole buffer. A formatted view wins over a structured one; a structured view
    // moves the start to its first element.
    virtual void setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize = 0,
                           const RenderBufferStructuredView* bufferStructuredView = nullptr,
                           const RenderBufferFormattedView* bufferFormattedView = nullptr) = 0;
    // `textureLayout` is the layout the texture is in when shaders read it; without a view the
    // texture's own default view is written.
    virtual void setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout textureLayout,
                            const RenderTextureView* textureView = nullptr) = 0;
    virtual void setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) = 0;
    // Needs the device's raytracing capability (std::runtime_error without it).
    virtual void setAccelerationStructure(uint32_t descriptorIndex, const RenderAccelerationStructure* accelerationStructure) = 0;
};

// A compiled shader module and the name of its entry point.
class RenderShader {
public:
    virtual ~RenderShader() = default;
    virtual void setName(const std::string& name) = 0;
};

// An immutable pipeline; it keeps no pointer to the shaders or layout it was made from.
class RenderPipeline {
public:
    virtual ~RenderPipeline() = default;
    virtual void setName(const std::string& name) = 0;
    virtual RenderPipelineProgram getProgram(const std::string& name) const = 0;
};

// The render targets of draws: colour textures and at most one depth texture. The textures
// outlive the framebuffer.
class RenderFramebuffer {
public:
    virtual ~RenderFramebuffer() = default;
    virtual uint32_t getWidth() const = 0;
    virtual uint32_t getHeight() const = 0;
};

// Signalled by a submission; the host waits for it. Starts unsignalled.
class RenderCommandFence {
public:
    virtual ~RenderCommandFence() = default;
};

// Signalled by one submission and waited for by a later one, on the GPU only.
class RenderCommandSemaphore {
public:
    virtual ~RenderCommandSemaphore() = default;
};

// GPU work recorded by one thread at a time and submitted to a queue of its own type. Render passes
// are hidden: the framebuffer's pass opens at the first draw or clear and closes before barriers,
// copies, resolves, a framebuffer change and end. Each texture's layout and each resource's last
// barrier stages are kept at record time, so a barrier names only the new state. Recording checks
// nothing: a draw without a framebuffer or push constants without a layout are the caller's
// mistakes.
class RenderCommandList {
public:
    virtual ~RenderCommandList() = default;
    virtual void begin() = 0;
    virtual void end() = 0;
    // `stages` are those that use the resources next; no barrier at all records nothing.
    virtual void barriers(RenderBarrierStages stages, const RenderBufferBarrier* bufferBarriers,
                          uint32_t bufferBarriersCount, const RenderTextureBarrier* textureBarriers,
                          uint32_t textureBarriersCount) = 0;
    virtual void dispatch(uint32_t threadGroupCountX, uint32_t threadGroupCountY, uint32_t threadGroupCountZ) = 0;
    virtual void drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation,
                               uint32_t startInstanceLocation) = 0;
    virtual void drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount,
                                      uint32_t startIndexLocation, int32_t baseVertexLocation,
                                      uint32_t startInstanceLocation) = 0;
    virtual void setPipeline(const RenderPipeline* pipeline) = 0;
    virtual void setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) = 0;
    // `size` 0 is the whole range; `offset` is within the range.
    virtual void setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t offset = 0,
                                         uint32_t size = 0) = 0;
    virtual void setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) = 0;
    virtual void setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) = 0;
    virtual void setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset = 0,
                                          uint32_t size = 0) = 0;
    virtual void setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) = 0;
    virtual void setGraphicsRootDescriptor(RenderBufferReference bufferReference, uint32_t rootDescriptorIndex) = 0;
    virtual void setIndexBuffer(const RenderIndexBufferView* view) = 0;
    virtual void setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                                  const RenderInputSlot* inputSlots) = 0;
    virtual void setViewports(const RenderViewport* viewports, uint32_t count) = 0;
    virtual void setScissors(const RenderRect* scissorRects, uint32_t count) = 0;
    virtual void setFramebuffer(const RenderFramebuffer* framebuffer) = 0;
    virtual void setDepthBias(float depthBias, float depthBiasClamp, float slopeScaledDepthBias) = 0;
    // No rectangles clears the whole framebuffer.
    virtual void clearColor(uint32_t attachmentIndex, RenderColor color, const RenderRect* clearRects = nullptr,
                            uint32_t clearRectsCount = 0) = 0;
    virtual void clearDepthStencil(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                                   const RenderRect* clearRects = nullptr, uint32_t clearRectsCount = 0) = 0;
    virtual void copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer, uint64_t size) = 0;
    virtual void copyTextureRegion(const RenderTextureCopyLocation& dstLocation,
                                   const RenderTextureCopyLocation& srcLocation, uint32_t dstX = 0, uint32_t dstY = 0,
                                   uint32_t dstZ = 0, const RenderBox* srcBox = nullptr) = 0;
    virtual void copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) = 0;
    virtual void copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) = 0;
    virtual void resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) = 0;
    virtual void resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                                      const RenderTexture* srcTexture, const RenderRect* srcRect,
                                      RenderResolveMode resolveMode) = 0;
    // The contents are no longer needed; Vulkan has nothing to do.
    virtual void discardTexture(const RenderTexture* texture) = 0;
    virtual void resetQueryPool(const RenderQueryPool* queryPool, uint32_t queryFirstIndex, uint32_t queryCount) = 0;
    virtual void writeTimestamp(const RenderQueryPool* queryPool, uint32_t queryIndex) = 0;

    // Ray tracing. Each operation needs the device's raytracing capability and is refused with
    // std::runtime_error without it; the base refuses them all, for drivers without ray tracing.
    // None of them closes an open render pass: the layout barriers before them do.
    // `shaderBindingTable` holds the table whose regions `groups` describes.
    virtual void traceRays(uint32_t width, uint32_t height, uint32_t depth, RenderBufferReference shaderBindingTable,
                           const RenderShaderBindingGroupsInfo& groups);
    virtual void setRaytracingPipelineLayout(const RenderPipelineLayout* pipelineLayout);
    virtual void setRaytracingPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset = 0,
                                            uint32_t size = 0);
    virtual void setRaytracingDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex);
    // The build info comes from RenderDevice::setBottomLevelASBuildInfo and must outlive the
    // submission; the scratch buffer holds at least its scratchSize bytes.
    virtual void buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                    RenderBufferReference scratchBuffer, const RenderBottomLevelASBuildInfo& buildInfo);
    // The instances buffer holds the info's instancesBufferData, uploaded by the caller.
    virtual void buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                 RenderBufferReference scratchBuffer, RenderBufferReference instancesBuffer,
                                 const RenderTopLevelASBuildInfo& buildInfo);
};

// GPU timestamp queries. Only the values in [queryResultsIndex, queryResultsIndex +
// queryResultsCount) are nanoseconds read by the last queryResults call; the others may be stale,
// zero or raw ticks. Used by one thread at a time.
class RenderQueryPool {
public:
    uint32_t queryResultsIndex = 0;
    uint32_t queryResultsCount = 0;

    virtual ~RenderQueryPool() = default;
    // Reads the range without waiting for the GPU. A range outside the pool, an empty range,
    // results not ready yet or an unusable timestamp period leave the recorded range empty.
    virtual void queryResults(uint32_t queryFirst, uint32_t queryCount) = 0;
    // One value per query, indexed by query number.
    virtual const uint64_t* getResults() const = 0;
    virtual uint32_t getCount() const = 0;
};

// Where command lists are submitted. Several queues may feed one native GPU queue; submissions to
// one native queue are serialised, so any thread may submit to any queue.
// What a swap chain is created from; the window must outlive the chain.
struct RenderSwapChainDesc {
    SDL_Window* window = nullptr;
    RenderFormat format = RenderFormat::UNKNOWN;
    uint32_t bufferCount = 0;  // images asked for; the surface's limits decide the count
    bool presentWait = false;  // pace through present ids; needs the device's presentWait capability
    uint32_t maxFrameLatency = 0; // presents that may be outstanding before wait() blocks
};

// The presentation chain of one window. A minimised window, an out-of-date surface and a
// suboptimal present are ordinary states: the calls answer false (or true for suboptimal) and the
// caller rebuilds with resize(). Used by one thread at a time.
class RenderSwapChain {
public:
    virtual ~RenderSwapChain() = default;
    // True when presented (also when suboptimal), false when the chain is out of date or its
    // surface is lost (the window is gone).
    virtual bool present(uint32_t textureIndex, RenderCommandSemaphore* const* waitSemaphores, uint32_t waitSemaphoreCount) = 0;
    // Blocks (at most 100 ms) until at most maxFrameLatency presents are outstanding.
    virtual void wait() = 0;
    // Rebuilds for the window's size and the requested present mode; false when the window has
    // no area, the surface is out of date or lost.
    virtual bool resize() = 0;
    virtual bool needsResize() const = 0;
    // Takes effect at the next resize().
    virtual void setVsyncEnabled(bool vsyncEnabled) = 0;
    virtual bool isVsyncEnabled() const = 0;
    virtual bool isPresentationRateLimited() const = 0;
    virtual uint32_t getWidth() const = 0;
    virtual uint32_t getHeight() const = 0;
    virtual bool supportsTextureCopySource() const = 0;
    // No range check; valid until the next resize().
    virtual RenderTexture* getTexture(uint32_t textureIndex) = 0;
    virtual uint32_t getTextureCount() const = 0;
    // True when an image was acquired (also when suboptimal), false when out of date or lost.
    virtual bool acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) = 0;
    virtual SDL_Window* getWindow() const = 0;
    virtual bool isEmpty() const = 0;
    // In Hz, 0 when it cannot be told.
    virtual uint32_t getRefreshRate() const = 0;
};

class RenderCommandQueue {
public:
    // Pairs a GPU and a host clock reading; the base zeroes the record and returns false.
    virtual bool getProfileClockCalibration(ProfileClockCalibration& calibration);
    virtual ~RenderCommandQueue() = default;
    // Both queues submit to the same native queue; the base answers true only for the same object.
    virtual bool sharesNativeQueue(const RenderCommandQueue* other) const;
    virtual std::unique_ptr<RenderCommandList> createCommandList() = 0;
    // Throws std::runtime_error when the queue cannot present to the window.
    virtual std::unique_ptr<RenderSwapChain> createSwapChain(const RenderSwapChainDesc& desc) = 0;
    // Submits the lists in order after the waits (one stage word per wait semaphore), then signals
    // the semaphores and the fence (may be null). Returns the native queue's submission sequence,
    // counting from 1, or 0 when the driver refused the submission; nothing is thrown for that.
    virtual uint64_t executeCommandLists(const RenderCommandList* const* commandLists, uint32_t commandListCount,
                                         const RenderCommandSemaphore* const* waitSemaphores,
                                         const RenderBarrierStages* waitStages, uint32_t waitSemaphoreCount,
                                         const RenderCommandSemaphore* const* signalSemaphores,
                                         uint32_t signalSemaphoreCount, RenderCommandFence* signalFence) = 0;
    // 2 signalled, 1 not yet; the base answers 0 (not supported). Does not reset the fence.
    virtual uint32_t queryCommandFenceStatus(RenderCommandFence* fence);
    // Blocks until the fence is signalled, then resets it.
    virtual void waitForCommandFence(RenderCommandFence* fence) = 0;
};

// A logical GPU. Capabilities and description never change after creation and may be read from
// any thread.
class RenderDevice {
public:
    virtual ~RenderDevice() = default;
    // Creation throws std::runtime_error (or std::invalid_argument for a request the device cannot
    // serve); it never returns null.
    virtual std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc& desc) = 0;
    virtual std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) = 0;
    virtual std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) = 0;
    virtual std::unique_ptr<RenderPool> createPool(const RenderPoolDesc& desc) = 0;
    virtual std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType type) = 0;
    virtual std::unique_ptr<RenderCommandFence> createCommandFence() = 0;
    virtual std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore() = 0;
    virtual std::unique_ptr<RenderQueryPool> createQueryPool(uint32_t queryCount) = 0;
    // The desc and its arrays need to live only for the call.
    virtual std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc& desc) = 0;
    virtual std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc& desc) = 0;
    // `code` is handed to the driver during the call and not kept; a null entry point is empty.
    virtual std::unique_ptr<RenderShader> createShader(const void* code, uint64_t size, const char* entryPointName,
                                                       RenderShaderFormat format) = 0;
    // Several threads may create pipelines at once; the shaders and layout need to live only for
    // the call. A state the device did not report is refused with std::invalid_argument.
    virtual std::unique_ptr<RenderPipeline> createComputePipeline(const RenderComputePipelineDesc& desc) = 0;
    virtual std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) = 0;

    // Ray tracing. Each operation needs the raytracing capability and is refused with
    // std::runtime_error without it; the base refuses them all, for drivers without ray tracing.
    // Unlike the rest of the device, a driver failure here is printed on stderr and not thrown:
    // the pipeline or structure comes back without its driver object, the table info untouched.
    // `previousPipeline` may name an earlier version of the pipeline; Vulkan does not use it.
    virtual std::unique_ptr<RenderPipeline> createRaytracingPipeline(const RenderRaytracingPipelineDesc& desc,
                                                                     const RenderPipeline* previousPipeline);
    virtual std::unique_ptr<RenderAccelerationStructure> createAccelerationStructure(
        const RenderAccelerationStructureDesc& desc);
    // Fill the records a build needs: the geometry or instance records and the sizes of the
    // structure and its scratch space.
    virtual void setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo, const RenderBottomLevelASMesh* meshes,
                                           uint32_t meshCount, bool preferFastBuild, bool preferFastTrace);
    virtual void setTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo, const RenderTopLevelASInstance* instances,
                                        uint32_t instanceCount, bool preferFastBuild, bool preferFastTrace);
    // Lays out a shader binding table of the pipeline's groups; the descriptor sets are carried
    // for other backends.
    virtual void setShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo, const RenderShaderBindingGroups& groups,
                                           const RenderPipeline* pipeline, RenderDescriptorSet** descriptorSets,
                                           uint32_t descriptorSetCount);

    // At least one attachment; the size is that of the first colour target, else the depth target,
    // reduced to any smaller attachment.
    virtual std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc& desc) = 0;
    virtual const RenderDeviceCapabilities& getCapabilities() const = 0;
    virtual const RenderDeviceDescription& getDescription() const = 0;
    // The sample counts usable for render targets of this format; 0 when the format is unsupported.
    virtual RenderSampleCounts getSampleCountsSupported(RenderFormat format) const = 0;
    virtual void setPipelineCachePath(const std::filesystem::path& path);
    // Frame-capture hooks for external tools; nothing in this system uses them.
    virtual bool beginCapture() = 0;
    virtual bool endCapture() = 0;
};

// One connection to a GPU API: lists the physical devices and creates logical ones.
class RenderInterface {
public:
    virtual ~RenderInterface() = default;
    // Null when no usable device could be created; the reason is printed on stderr. An empty or
    // unmatched name means no preference.
    virtual std::unique_ptr<RenderDevice> createDevice(const std::string& preferredDeviceName) = 0;
    virtual const std::vector<std::string>& getDeviceNames() const = 0;
    virtual const RenderInterfaceCapabilities& getCapabilities() const = 0;
};

// Null when no Vulkan instance could be created (the reason is printed on stderr). The window may
// be null; then only the surface extension is asked for. A debug messenger, when given, is
// created with the instance and covers its creation and destruction as well.
std::unique_ptr<RenderInterface> CreateVulkanInterface(SDL_Window* window,
                                                       const VkDebugUtilsMessengerCreateInfoEXT* debugMessenger = nullptr);

} // namespace rhi
