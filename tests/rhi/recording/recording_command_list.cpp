#include "recording/recording_command_list.hpp"

#include "recording/recording_pipeline.hpp"
#include "recording/recording_queue.hpp"
#include "recording/recording_arrays.hpp"
#include "recording/recording_resources.hpp"

#include "rhi/vulkan_command_list.hpp"
#include "rhi/vulkan_raytracing_records.hpp"

#include <cstring>
#include <optional>
#include <stdexcept>

namespace rhi {

namespace {

template <typename T>
std::optional<T> optionalOf(const T* item) {
    return item != nullptr ? std::optional<T>(*item) : std::nullopt;
}

// A buffer copy stays inside both buffers; the CPU carries it out, so it is checked when recorded.
void checkCopyRange(const RecordingBuffer& buffer, uint64_t offset, uint64_t size, const char* side) {
    checkBufferCopyRange(buffer.desc.size, offset, size, side);
}

RecordingBuffer& mutableBuffer(const RenderBuffer* buffer) {
    // The CPU writes the destination when the submission runs; every buffer is a mutable object.
    return const_cast<RecordingBuffer&>(static_cast<const RecordingBuffer&>(*buffer));
}

} // namespace

RecordingCommandList::RecordingCommandList(RecordingCommandQueue* commandQueue)
    : device(commandQueue->device), commandQueue(commandQueue) {}

void RecordingCommandList::begin() {
    commands.clear();
    commands.emplace_back(RecordedBegin{});
    activeRenderPass = nullptr;
    recording = true;
}

void RecordingCommandList::end() {
    closeRenderPass();
    commands.emplace_back(RecordedEnd{});
    targetFramebuffer = nullptr;
    computePipelineLayout = nullptr;
    graphicsPipelineLayout = nullptr;
    raytracingPipelineLayout = nullptr;
    recording = false;
}

void RecordingCommandList::openRenderPass() {
    if (targetFramebuffer == nullptr) {
        throw std::logic_error("Recording command list draws or clears without a framebuffer");
    }
    if (activeRenderPass != nullptr) {
        return;
    }
    commands.emplace_back(RecordedRenderPassBegin{targetFramebuffer});
    activeRenderPass = targetFramebuffer;
}

void RecordingCommandList::closeRenderPass() {
    if (activeRenderPass == nullptr) {
        return;
    }
    commands.emplace_back(RecordedRenderPassEnd{activeRenderPass});
    activeRenderPass = nullptr;
}

void RecordingCommandList::barriers(RenderBarrierStages stages, const RenderBufferBarrier* bufferBarriers,
                                    uint32_t bufferBarriersCount, const RenderTextureBarrier* textureBarriers,
                                    uint32_t textureBarriersCount) {
    if (bufferBarriersCount == 0 && textureBarriersCount == 0) {
        return;
    }
    // Every object is checked before any state changes, so a refused barrier leaves none behind.
    std::vector<RecordingBuffer*> buffers;
    for (uint32_t i = 0; i < bufferBarriersCount; i++) {
        buffers.push_back(device->own<RecordingBuffer>(bufferBarriers[i].buffer, "buffer"));
        if (buffers.back() == nullptr) {
            throw std::invalid_argument("Recording buffer barrier without a buffer");
        }
    }
    std::vector<RecordingTexture*> textures;
    for (uint32_t i = 0; i < textureBarriersCount; i++) {
        textures.push_back(device->own<RecordingTexture>(textureBarriers[i].texture, "texture"));
        if (textures.back() == nullptr) {
            throw std::invalid_argument("Recording texture barrier without a texture");
        }
    }
    closeRenderPass();
    RecordedBarriers recorded;
    recorded.stages = stages;
    for (uint32_t i = 0; i < bufferBarriersCount; i++) {
        recorded.bufferBarriers.push_back(
            {bufferBarriers[i].buffer, bufferBarriers[i].access, buffers[i]->barrierStages.exchange(stages)});
    }
    for (uint32_t i = 0; i < textureBarriersCount; i++) {
        RecordingTexture& texture = *textures[i];
        const RenderTextureLayout previousLayout = texture.layout.exchange(textureBarriers[i].layout);
        recorded.textureBarriers.push_back({textureBarriers[i].texture, textureBarriers[i].layout, previousLayout,
                                            texture.barrierStages.exchange(stages)});
    }
    commands.emplace_back(std::move(recorded));
}

void RecordingCommandList::dispatch(uint32_t x, uint32_t y, uint32_t z) {
    closeRenderPass();
    commands.emplace_back(RecordedDispatch{x, y, z});
}

void RecordingCommandList::drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount,
                                         uint32_t startVertexLocation, uint32_t startInstanceLocation) {
    openRenderPass();
    commands.emplace_back(
        RecordedDrawInstanced{vertexCountPerInstance, instanceCount, startVertexLocation, startInstanceLocation});
}

void RecordingCommandList::drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount,
                                                uint32_t startIndexLocation, int32_t baseVertexLocation,
                                                uint32_t startInstanceLocation) {
    openRenderPass();
    commands.emplace_back(RecordedDrawIndexedInstanced{indexCountPerInstance, instanceCount, startIndexLocation,
                                                       baseVertexLocation, startInstanceLocation});
}

void RecordingCommandList::setPipeline(const RenderPipeline* pipeline) {
    if (dynamic_cast<const RecordingRaytracingPipeline*>(pipeline) != nullptr) {
        device->own<const RecordingRaytracingPipeline>(pipeline, "pipeline");
    } else {
        device->own<const RecordingPipeline>(pipeline, "pipeline");
    }
    commands.emplace_back(RecordedSetPipeline{pipeline});
}

void RecordingCommandList::setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    computePipelineLayout = device->own<const RecordingPipelineLayout>(pipelineLayout, "pipeline layout");
    commands.emplace_back(RecordedSetPipelineLayout{RecordedBindPoint::Compute, pipelineLayout});
}

void RecordingCommandList::setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    graphicsPipelineLayout = device->own<const RecordingPipelineLayout>(pipelineLayout, "pipeline layout");
    commands.emplace_back(RecordedSetPipelineLayout{RecordedBindPoint::Graphics, pipelineLayout});
}

void RecordingCommandList::pushConstants(RecordedBindPoint bindPoint, const RecordingPipelineLayout* layout,
                                         uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) {
    if (layout == nullptr || rangeIndex >= layout->pushConstantRanges.size()) {
        const char* kind = bindPoint == RecordedBindPoint::Raytracing ? "ray-tracing " : "";
        throw std::logic_error("Recording " + std::string(kind) + "push constants of range " + std::to_string(rangeIndex) +
                               (layout == nullptr ? " without a pipeline layout"
                                                  : " that the pipeline layout does not have"));
    }
    const uint32_t pushed = size != 0 ? size : layout->pushConstantRanges[rangeIndex].size;
    RecordedPushConstants recorded{bindPoint, rangeIndex, offset, size, {}};
    if (data != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        recorded.data.assign(bytes, bytes + pushed);
    }
    commands.emplace_back(std::move(recorded));
}

void RecordingCommandList::setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) {
    pushConstants(RecordedBindPoint::Compute, computePipelineLayout, rangeIndex, data, offset, size);
}

void RecordingCommandList::setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) {
    pushConstants(RecordedBindPoint::Graphics, graphicsPipelineLayout, rangeIndex, data, offset, size);
}

void RecordingCommandList::setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    device->own<RecordingDescriptorSet>(descriptorSet, "descriptor set");
    commands.emplace_back(RecordedSetDescriptorSet{RecordedBindPoint::Compute, descriptorSet, setIndex});
}

void RecordingCommandList::setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    device->own<RecordingDescriptorSet>(descriptorSet, "descriptor set");
    commands.emplace_back(RecordedSetDescriptorSet{RecordedBindPoint::Graphics, descriptorSet, setIndex});
}

void RecordingCommandList::setGraphicsRootDescriptor(RenderBufferReference bufferReference, uint32_t rootDescriptorIndex) {
    device->own<const RecordingBuffer>(bufferReference.ref, "buffer");
    commands.emplace_back(RecordedSetRootDescriptor{bufferReference, rootDescriptorIndex});
}

void RecordingCommandList::setIndexBuffer(const RenderIndexBufferView* view) {
    if (view != nullptr) {
        device->own<const RecordingBuffer>(view->buffer.ref, "buffer");
        if (view->format == RenderFormat::R8_UINT && !device->report.indexTypeUint8) {
            throw std::invalid_argument("8-bit indices need VK_EXT_index_type_uint8, which the device does not have");
        }
    }
    commands.emplace_back(RecordedSetIndexBuffer{optionalOf(view)});
}

void RecordingCommandList::setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                                            const RenderInputSlot* inputSlots) {
    RecordedSetVertexBuffers recorded{startSlot, copiedArray(views, viewCount), copiedArray(inputSlots, viewCount)};
    for (const RenderVertexBufferView& view : recorded.views) {
        device->own<const RecordingBuffer>(view.buffer.ref, "buffer");
    }
    commands.emplace_back(std::move(recorded));
}

void RecordingCommandList::setViewports(const RenderViewport* viewports, uint32_t count) {
    checkViewportCount(viewports, count);
    commands.emplace_back(RecordedSetViewports{copiedArray(viewports, count)});
}

void RecordingCommandList::setScissors(const RenderRect* scissorRects, uint32_t count) {
    checkScissorCount(scissorRects, count);
    commands.emplace_back(RecordedSetScissors{copiedArray(scissorRects, count)});
}

void RecordingCommandList::setFramebuffer(const RenderFramebuffer* framebuffer) {
    const auto* target = device->own<const RecordingFramebuffer>(framebuffer, "framebuffer");
    closeRenderPass();
    targetFramebuffer = target;
    commands.emplace_back(RecordedSetFramebuffer{framebuffer});
}

void RecordingCommandList::setDepthBias(float depthBias, float depthBiasClamp, float slopeScaledDepthBias) {
    checkDepthBiasClamp(depthBiasClamp, device->getCapabilities());
    commands.emplace_back(RecordedSetDepthBias{depthBias, depthBiasClamp, slopeScaledDepthBias});
}

void RecordingCommandList::clearColor(uint32_t attachmentIndex, RenderColor color, const RenderRect* clearRects,
                                      uint32_t clearRectsCount) {
    openRenderPass();
    commands.emplace_back(RecordedClearColor{attachmentIndex, color, copiedArray(clearRects, clearRectsCount)});
}

void RecordingCommandList::clearDepthStencil(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                                             const RenderRect* clearRects, uint32_t clearRectsCount) {
    openRenderPass();
    commands.emplace_back(RecordedClearDepthStencil{clearDepth, clearStencil, depthValue, stencilValue,
                                                    copiedArray(clearRects, clearRectsCount)});
}

void RecordingCommandList::copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer,
                                            uint64_t size) {
    const auto* dst = device->own<const RecordingBuffer>(dstBuffer.ref, "buffer");
    const auto* src = device->own<const RecordingBuffer>(srcBuffer.ref, "buffer");
    if (dst == nullptr || src == nullptr) {
        throw std::invalid_argument("Recording buffer copy without a buffer");
    }
    checkCopyRange(*dst, dstBuffer.offset, size, "destination");
    checkCopyRange(*src, srcBuffer.offset, size, "source");
    closeRenderPass();
    commands.emplace_back(RecordedCopyBufferRegion{dstBuffer, srcBuffer, size});
}

void RecordingCommandList::copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) {
    const auto* dst = device->own<const RecordingBuffer>(dstBuffer, "buffer");
    const auto* src = device->own<const RecordingBuffer>(srcBuffer, "buffer");
    if (dst == nullptr || src == nullptr) {
        throw std::invalid_argument("Recording buffer copy without a buffer");
    }
    // The whole destination is copied, as on Vulkan.
    checkCopyRange(*src, 0, dst->desc.size, "source");
    closeRenderPass();
    commands.emplace_back(RecordedCopyBuffer{dstBuffer, srcBuffer});
}

void RecordingCommandList::copyTextureRegion(const RenderTextureCopyLocation& dstLocation,
                                             const RenderTextureCopyLocation& srcLocation, uint32_t dstX, uint32_t dstY,
                                             uint32_t dstZ, const RenderBox* srcBox) {
    for (const RenderTextureCopyLocation* location : {&dstLocation, &srcLocation}) {
        device->own<const RecordingTexture>(location->texture, "texture");
        device->own<const RecordingBuffer>(location->buffer, "buffer");
    }
    closeRenderPass();
    commands.emplace_back(RecordedCopyTextureRegion{dstLocation, srcLocation, dstX, dstY, dstZ, optionalOf(srcBox)});
}

void RecordingCommandList::copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) {
    device->own<const RecordingTexture>(dstTexture, "texture");
    device->own<const RecordingTexture>(srcTexture, "texture");
    closeRenderPass();
    commands.emplace_back(RecordedCopyTexture{dstTexture, srcTexture});
}

void RecordingCommandList::resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) {
    device->own<const RecordingTexture>(dstTexture, "texture");
    device->own<const RecordingTexture>(srcTexture, "texture");
    closeRenderPass();
    commands.emplace_back(RecordedResolveTexture{dstTexture, srcTexture});
}

void RecordingCommandList::resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                                                const RenderTexture* srcTexture, const RenderRect* srcRect,
                                                RenderResolveMode resolveMode) {
    device->own<const RecordingTexture>(dstTexture, "texture");
    device->own<const RecordingTexture>(srcTexture, "texture");
    closeRenderPass();
    commands.emplace_back(
        RecordedResolveTextureRegion{dstTexture, dstX, dstY, srcTexture, optionalOf(srcRect), resolveMode});
}

void RecordingCommandList::discardTexture(const RenderTexture* texture) {
    device->own<const RecordingTexture>(texture, "texture");
    commands.emplace_back(RecordedDiscardTexture{texture});
}

void RecordingCommandList::resetQueryPool(const RenderQueryPool* queryPool, uint32_t queryFirstIndex,
                                          uint32_t queryCount) {
    device->own<const RecordingQueryPool>(queryPool, "query pool");
    closeRenderPass();
    commands.emplace_back(RecordedResetQueryPool{queryPool, queryFirstIndex, queryCount});
}

void RecordingCommandList::writeTimestamp(const RenderQueryPool* queryPool, uint32_t queryIndex) {
    device->own<const RecordingQueryPool>(queryPool, "query pool");
    commands.emplace_back(RecordedWriteTimestamp{queryPool, queryIndex});
}

void RecordingCommandList::runBufferCopies() const {
    for (const RecordedCommand& command : commands) {
        if (const auto* region = std::get_if<RecordedCopyBufferRegion>(&command)) {
            RecordingBuffer& dst = mutableBuffer(region->dstBuffer.ref);
            const RecordingBuffer& src = mutableBuffer(region->srcBuffer.ref);
            if (region->size > 0) {
                std::memmove(dst.bytes.data() + region->dstBuffer.offset, src.bytes.data() + region->srcBuffer.offset,
                             region->size);
            }
        } else if (const auto* whole = std::get_if<RecordedCopyBuffer>(&command)) {
            RecordingBuffer& dst = mutableBuffer(whole->dstBuffer);
            const RecordingBuffer& src = mutableBuffer(whole->srcBuffer);
            if (!dst.bytes.empty()) {
                std::memmove(dst.bytes.data(), src.bytes.data(), dst.bytes.size());
            }
        }
    }
}

void RecordingCommandList::traceRays(uint32_t width, uint32_t height, uint32_t depth,
                                     RenderBufferReference shaderBindingTable, const RenderShaderBindingGroupsInfo& groups) {
    requireRaytracing(device->getCapabilities(), "traceRays");
    device->own<const RecordingBuffer>(shaderBindingTable.ref, "buffer");
    closeRenderPass();
    commands.emplace_back(RecordedTraceRays{width, height, depth, shaderBindingTable, groups});
}

void RecordingCommandList::setRaytracingPipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    requireRaytracing(device->getCapabilities(), "setRaytracingPipelineLayout");
    raytracingPipelineLayout = device->own<const RecordingPipelineLayout>(pipelineLayout, "pipeline layout");
    commands.emplace_back(RecordedSetPipelineLayout{RecordedBindPoint::Raytracing, pipelineLayout});
}

void RecordingCommandList::setRaytracingPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset,
                                                      uint32_t size) {
    requireRaytracing(device->getCapabilities(), "setRaytracingPushConstants");
    pushConstants(RecordedBindPoint::Raytracing, raytracingPipelineLayout, rangeIndex, data, offset, size);
}

void RecordingCommandList::setRaytracingDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    requireRaytracing(device->getCapabilities(), "setRaytracingDescriptorSet");
    device->own<RecordingDescriptorSet>(descriptorSet, "descriptor set");
    commands.emplace_back(RecordedSetDescriptorSet{RecordedBindPoint::Raytracing, descriptorSet, setIndex});
}

void RecordingCommandList::buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                              RenderBufferReference scratchBuffer,
                                              const RenderBottomLevelASBuildInfo& buildInfo) {
    requireRaytracing(device->getCapabilities(), "buildBottomLevelAS");
    device->own<const RecordingAccelerationStructure>(dstAccelerationStructure, "acceleration structure");
    device->own<const RecordingBuffer>(scratchBuffer.ref, "buffer");
    // The Vulkan driver's own checks: the records must match the mesh count.
    bottomLevelBuildOf(buildInfo, VK_NULL_HANDLE, 0);
    closeRenderPass();
    commands.emplace_back(RecordedBuildBottomLevelAS{dstAccelerationStructure, scratchBuffer, buildInfo});
}

void RecordingCommandList::buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                           RenderBufferReference scratchBuffer, RenderBufferReference instancesBuffer,
                                           const RenderTopLevelASBuildInfo& buildInfo) {
    requireRaytracing(device->getCapabilities(), "buildTopLevelAS");
    device->own<const RecordingAccelerationStructure>(dstAccelerationStructure, "acceleration structure");
    device->own<const RecordingBuffer>(scratchBuffer.ref, "buffer");
    device->own<const RecordingBuffer>(instancesBuffer.ref, "buffer");
    closeRenderPass();
    commands.emplace_back(RecordedBuildTopLevelAS{dstAccelerationStructure, scratchBuffer, instancesBuffer, buildInfo});
}

} // namespace rhi
