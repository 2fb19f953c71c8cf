#include "rhi/vulkan_command_list.hpp"

#include "rhi/vulkan_buffer.hpp"
#include "rhi/vulkan_convert.hpp"
#include "rhi/vulkan_descriptor_set.hpp"
#include "rhi/vulkan_device.hpp"
#include "rhi/vulkan_framebuffer.hpp"
#include "rhi/vulkan_pipeline.hpp"
#include "rhi/vulkan_query_pool.hpp"
#include "rhi/vulkan_queue.hpp"
#include "rhi/vulkan_raytracing.hpp"
#include "rhi/vulkan_texture.hpp"

#include <re64/performance_profiler.hpp>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace rhi {

namespace {

// Per-thread scratch, emptied at each use and keeping its capacity: lists recorded on different
// threads never share them, and a warm thread records without allocating.
thread_local std::vector<VkBufferMemoryBarrier> bufferMemoryBarriers;
thread_local std::vector<VkImageMemoryBarrier> imageMemoryBarriers;
thread_local std::vector<VkBuffer> bufferVector;
thread_local std::vector<VkDeviceSize> offsetVector;
thread_local std::vector<VkViewport> viewportVector;
thread_local std::vector<VkRect2D> scissorVector;
thread_local std::vector<VkClearRect> rectVector;
thread_local std::vector<VkImageCopy> imageCopies;
thread_local std::vector<VkImageResolve> imageResolves;
thread_local std::vector<VkAccelerationStructureBuildRangeInfoKHR> buildRanges;

// The stages push constants of ray-tracing layouts reach: ray generation through callable.
constexpr VkShaderStageFlags raytracingPushStages = VK_SHADER_STAGE_RAYGEN_BIT_KHR | VK_SHADER_STAGE_ANY_HIT_BIT_KHR |
                                                VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR | VK_SHADER_STAGE_MISS_BIT_KHR |
                                                VK_SHADER_STAGE_INTERSECTION_BIT_KHR | VK_SHADER_STAGE_CALLABLE_BIT_KHR;

constexpr VkAccessFlags memoryReadWrite = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;

const VulkanTexture& vulkan(const RenderTexture* texture) {
    return *static_cast<const VulkanTexture*>(texture);
}

const VulkanBuffer& vulkan(const RenderBuffer* buffer) {
    return *static_cast<const VulkanBuffer*>(buffer);
}

VkAccelerationStructureKHR handleOf(const RenderAccelerationStructure* structure) {
    return static_cast<const VulkanAccelerationStructure*>(structure)->vk;
}

uint64_t addressOf(const RenderBufferReference& reference) {
    return vulkan(reference.ref).getDeviceAddress() + reference.offset;
}

uint64_t handleValue(const void* handle) {
    return reinterpret_cast<uint64_t>(handle);
}

VkViewport toVk(const RenderViewport& v) {
    return {v.x, v.y, v.width, v.height, v.minDepth, v.maxDepth};
}

VkRect2D toVk(const RenderRect& r) {
    return {{r.left, r.top}, {uint32_t(r.right - r.left), uint32_t(r.bottom - r.top)}};
}

uint32_t atMip(uint32_t size, uint32_t mip) {
    return std::max(1u, size >> mip);
}

void clearCommonRectVector(uint32_t width, uint32_t height, const RenderRect* rects, uint32_t count,
                           std::vector<VkClearRect>& out) {
    out.clear();
    if (count == 0) {
        out.push_back({{{0, 0}, {width, height}}, 0, 1});
        return;
    }
    for (uint32_t i = 0; i < count; i++) {
        out.push_back({toVk(rects[i]), 0, 1});
    }
}

VkImageSubresourceLayers layersOf(const VulkanTexture& texture, uint32_t mip, uint32_t layer) {
    return {copyAspectOf(texture.desc), mip, layer, 1};
}

} // namespace

VulkanCommandList::VulkanCommandList(VulkanCommandQueue* commandQueue) : commandQueue(commandQueue) {
    VulkanDevice* device = commandQueue->device;
    VkCommandPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // Each list resets its own buffer when it is recorded again.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = commandQueue->familyIndex;
    checkVulkanResult(vkCreateCommandPool(device->vk, &poolInfo, nullptr, &commandPool), "vkCreateCommandPool");

    VkCommandBufferAllocateInfo allocateInfo{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    allocateInfo.commandPool = commandPool;
    allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocateInfo.commandBufferCount = 1;
    const VkResult result = vkAllocateCommandBuffers(device->vk, &allocateInfo, &vk);
    if (result != VK_SUCCESS) {
        vkDestroyCommandPool(device->vk, commandPool, nullptr);
        vk = VK_NULL_HANDLE;
        checkVulkanResult(result, "vkAllocateCommandBuffers");
    }
}

VulkanCommandList::~VulkanCommandList() {
    VulkanDevice* device = commandQueue->device;
    if (vk != VK_NULL_HANDLE) {
        vkFreeCommandBuffers(device->vk, commandPool, 1, &vk);
    }
    if (commandPool != VK_NULL_HANDLE) {
        vkDestroyCommandPool(device->vk, commandPool, nullptr);
    }
}

void VulkanCommandList::begin() {
    RE64::PerformanceScope scope(RE64::PerformanceCategory::Cpu, "Backend.Vulkan.CommandBegin", handleValue(vk), 0, 0);
    checkVulkanResult(vkResetCommandBuffer(vk, 0), "vkResetCommandBuffer");
    VkCommandBufferBeginInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    info.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    checkVulkanResult(vkBeginCommandBuffer(vk, &info), "vkBeginCommandBuffer");
}

void VulkanCommandList::end() {
    RE64::PerformanceScope scope(RE64::PerformanceCategory::Cpu, "Backend.Vulkan.CommandEnd", handleValue(vk), 0, 0);
    endActiveRenderPass();
    checkVulkanResult(vkEndCommandBuffer(vk), "vkEndCommandBuffer");
    targetFramebuffer = nullptr;
    computePipelineLayout = nullptr;
    graphicsPipelineLayout = nullptr;
    raytracingPipelineLayout = nullptr;
}

void VulkanCommandList::checkActiveRenderPass() {
    if (activeRenderPass != VK_NULL_HANDLE) {
        return;
    }
    VkRenderPassBeginInfo info{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
    info.renderPass = targetFramebuffer->renderPass;
    info.framebuffer = targetFramebuffer->vk;
    info.renderArea = {{0, 0}, {targetFramebuffer->width, targetFramebuffer->height}};
    vkCmdBeginRenderPass(vk, &info, VK_SUBPASS_CONTENTS_INLINE);
    activeRenderPass = targetFramebuffer->renderPass;
}

void VulkanCommandList::endActiveRenderPass() {
    if (activeRenderPass == VK_NULL_HANDLE) {
        return;
    }
    vkCmdEndRenderPass(vk);
    activeRenderPass = VK_NULL_HANDLE;
}

void VulkanCommandList::barriers(RenderBarrierStages stages, const RenderBufferBarrier* bufferBarriers,
                                 uint32_t bufferBarriersCount, const RenderTextureBarrier* textureBarriers,
                                 uint32_t textureBarriersCount) {
    if (bufferBarriersCount == 0 && textureBarriersCount == 0) {
        return;
    }
    endActiveRenderPass();
    const RenderDeviceCapabilities& capabilities = commandQueue->device->capabilities;
    const VkPipelineStageFlags nextStages = toVkBarrierStages(stages, capabilities);
    const VkPipelineStageFlags dstStages = nextStages | VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    VkPipelineStageFlags srcStages = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;

    bufferMemoryBarriers.clear();
    for (uint32_t i = 0; i < bufferBarriersCount; i++) {
        auto* buffer = static_cast<VulkanBuffer*>(bufferBarriers[i].buffer);
        VkBufferMemoryBarrier barrier{VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER};
        barrier.srcAccessMask = barrier.dstAccessMask = memoryReadWrite;
        barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.buffer = buffer->vk;
        barrier.offset = 0;
        barrier.size = buffer->desc.size;
        bufferMemoryBarriers.push_back(barrier);
        srcStages |= toVkBarrierStages(buffer->barrierStages.exchange(stages), capabilities);
    }

    imageMemoryBarriers.clear();
    for (uint32_t i = 0; i < textureBarriersCount; i++) {
        auto* texture = static_cast<VulkanTexture*>(textureBarriers[i].texture);
        const RenderTextureLayout oldLayout = texture->layout.exchange(textureBarriers[i].layout);
        const uint32_t previousStages = texture->barrierStages.exchange(stages);
        VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
        barrier.srcAccessMask = barrier.dstAccessMask = memoryReadWrite;
        barrier.oldLayout = rhi::toVk(oldLayout);
        barrier.newLayout = rhi::toVk(textureBarriers[i].layout);
        barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = texture->vk;
        barrier.subresourceRange = {copyAspectOf(texture->desc), 0, texture->desc.mipLevels, 0, texture->desc.arraySize};
        if (texture->ownsImage ||
            (oldLayout != RenderTextureLayout::UNKNOWN && oldLayout != RenderTextureLayout::PRESENT)) {
            srcStages |= toVkBarrierStages(previousStages, capabilities);
        } else {
            // A swap-chain image fresh from presentation (or never used): nothing of ours to wait for.
            barrier.srcAccessMask = 0;
            srcStages |= stages == RenderBarrierStage::NONE ? VkPipelineStageFlags(VK_PIPELINE_STAGE_ALL_COMMANDS_BIT) : nextStages;
        }
        imageMemoryBarriers.push_back(barrier);
    }

    vkCmdPipelineBarrier(vk, srcStages, dstStages, 0, 0, nullptr, static_cast<uint32_t>(bufferMemoryBarriers.size()),
                         bufferMemoryBarriers.data(), static_cast<uint32_t>(imageMemoryBarriers.size()),
                         imageMemoryBarriers.data());
}

void VulkanCommandList::dispatch(uint32_t x, uint32_t y, uint32_t z) {
    // Compute work runs outside render passes.
    endActiveRenderPass();
    vkCmdDispatch(vk, x, y, z);
}

void VulkanCommandList::drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount,
                                      uint32_t startVertexLocation, uint32_t startInstanceLocation) {
    checkActiveRenderPass();
    vkCmdDraw(vk, vertexCountPerInstance, instanceCount, startVertexLocation, startInstanceLocation);
}

void VulkanCommandList::drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount,
                                             uint32_t startIndexLocation, int32_t baseVertexLocation,
                                             uint32_t startInstanceLocation) {
    checkActiveRenderPass();
    vkCmdDrawIndexed(vk, indexCountPerInstance, instanceCount, startIndexLocation, baseVertexLocation,
                     startInstanceLocation);
}

void VulkanCommandList::setPipeline(const RenderPipeline* pipeline) {
    const auto* base = static_cast<const VulkanPipeline*>(pipeline);
    switch (base->type) {
    case VulkanPipeline::Type::Compute:
        vkCmdBindPipeline(vk, VK_PIPELINE_BIND_POINT_COMPUTE, static_cast<const VulkanComputePipeline*>(base)->vk);
        break;
    case VulkanPipeline::Type::Graphics:
        vkCmdBindPipeline(vk, VK_PIPELINE_BIND_POINT_GRAPHICS, static_cast<const VulkanGraphicsPipeline*>(base)->vk);
        break;
    case VulkanPipeline::Type::Raytracing:
        vkCmdBindPipeline(vk, VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR,
                          static_cast<const VulkanRaytracingPipeline*>(base)->vk);
        break;
    default:
        break;
    }
}

void VulkanCommandList::setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    computePipelineLayout = static_cast<const VulkanPipelineLayout*>(pipelineLayout);
}

void VulkanCommandList::setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    graphicsPipelineLayout = static_cast<const VulkanPipelineLayout*>(pipelineLayout);
}

void VulkanCommandList::pushConstants(const VulkanPipelineLayout* layout, VkShaderStageFlags kind, uint32_t rangeIndex,
                                      const void* data, uint32_t offset, uint32_t size) {
    const VkPushConstantRange& range = layout->pushConstantRanges[rangeIndex];
    vkCmdPushConstants(vk, layout->vk, range.stageFlags & kind, range.offset + offset, size != 0 ? size : range.size,
                       data);
}

void VulkanCommandList::setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) {
    pushConstants(computePipelineLayout, VK_SHADER_STAGE_COMPUTE_BIT, rangeIndex, data, offset, size);
}

void VulkanCommandList::setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) {
    pushConstants(graphicsPipelineLayout, VK_SHADER_STAGE_ALL_GRAPHICS, rangeIndex, data, offset, size);
}

void VulkanCommandList::setDescriptorSet(VkPipelineBindPoint bindPoint, const VulkanPipelineLayout* layout,
                                         RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    const VkDescriptorSet set = static_cast<VulkanDescriptorSet*>(descriptorSet)->vk;
    vkCmdBindDescriptorSets(vk, bindPoint, layout->vk, setIndex, 1, &set, 0, nullptr);
}

void VulkanCommandList::setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    setDescriptorSet(VK_PIPELINE_BIND_POINT_COMPUTE, computePipelineLayout, descriptorSet, setIndex);
}

void VulkanCommandList::setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    setDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, graphicsPipelineLayout, descriptorSet, setIndex);
}

void VulkanCommandList::setGraphicsRootDescriptor(RenderBufferReference, uint32_t) {}

void VulkanCommandList::setIndexBuffer(const RenderIndexBufferView* view) {
    if (view == nullptr) {
        return;
    }
    const VkIndexType type = toVkIndexType(view->format);
    if (type == VK_INDEX_TYPE_UINT8_EXT && !commandQueue->device->indexTypeUint8Supported) {
        throw std::invalid_argument("8-bit indices need VK_EXT_index_type_uint8, which the device does not have");
    }
    const VkBuffer buffer = view->buffer.ref != nullptr ? vulkan(view->buffer.ref).vk : VK_NULL_HANDLE;
    vkCmdBindIndexBuffer(vk, buffer, view->buffer.offset, type);
}

void VulkanCommandList::setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                                         const RenderInputSlot*) {
    if (views == nullptr || viewCount == 0) {
        return;
    }
    const VulkanDevice& device = *commandQueue->device;
    bufferVector.clear();
    offsetVector.clear();
    for (uint32_t i = 0; i < viewCount; i++) {
        VkBuffer buffer = VK_NULL_HANDLE;
        if (views[i].buffer.ref != nullptr) {
            buffer = vulkan(views[i].buffer.ref).vk;
        } else if (!device.nullDescriptorSupported) {
            buffer = vulkan(device.placeholderBuffer.get()).vk;
        }
        bufferVector.push_back(buffer);
        offsetVector.push_back(views[i].buffer.offset);
    }
    vkCmdBindVertexBuffers(vk, startSlot, viewCount, bufferVector.data(), offsetVector.data());
}

void VulkanCommandList::setViewports(const RenderViewport* viewports, uint32_t count) {
    checkViewportCount(viewports, count);
    if (count < 2) {
        const VkViewport viewport = toVk(viewports[0]);
        vkCmdSetViewport(vk, 0, 1, &viewport);
        return;
    }
    viewportVector.clear();
    for (uint32_t i = 0; i < count; i++) {
        viewportVector.push_back(toVk(viewports[i]));
    }
    vkCmdSetViewport(vk, 0, count, viewportVector.data());
}

void VulkanCommandList::setScissors(const RenderRect* scissorRects, uint32_t count) {
    checkScissorCount(scissorRects, count);
    if (count < 2) {
        const VkRect2D scissor = toVk(scissorRects[0]);
        vkCmdSetScissor(vk, 0, 1, &scissor);
        return;
    }
    scissorVector.clear();
    for (uint32_t i = 0; i < count; i++) {
        scissorVector.push_back(toVk(scissorRects[i]));
    }
    vkCmdSetScissor(vk, 0, count, scissorVector.data());
}

void VulkanCommandList::setFramebuffer(const RenderFramebuffer* framebuffer) {
    endActiveRenderPass();
    targetFramebuffer = static_cast<const VulkanFramebuffer*>(framebuffer);
}

void VulkanCommandList::setDepthBias(float depthBias, float depthBiasClamp, float slopeScaledDepthBias) {
    checkDepthBiasClamp(depthBiasClamp, commandQueue->device->capabilities);
    vkCmdSetDepthBias(vk, depthBias, depthBiasClamp, slopeScaledDepthBias);
}

void VulkanCommandList::clearColor(uint32_t attachmentIndex, RenderColor color, const RenderRect* clearRects,
                                   uint32_t clearRectsCount) {
    checkActiveRenderPass();
    clearCommonRectVector(targetFramebuffer->width, targetFramebuffer->height, clearRects, clearRectsCount, rectVector);
    VkClearAttachment attachment{};
    attachment.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    attachment.colorAttachment = attachmentIndex;
    attachment.clearValue.color = {{color.r, color.g, color.b, color.a}};
    vkCmdClearAttachments(vk, 1, &attachment, static_cast<uint32_t>(rectVector.size()), rectVector.data());
}

void VulkanCommandList::clearDepthStencil(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                                          const RenderRect* clearRects, uint32_t clearRectsCount) {
    checkActiveRenderPass();
    clearCommonRectVector(targetFramebuffer->width, targetFramebuffer->height, clearRects, clearRectsCount, rectVector);
    VkClearAttachment attachment{};
    attachment.aspectMask = (clearDepth ? VK_IMAGE_ASPECT_DEPTH_BIT : 0) | (clearStencil ? VK_IMAGE_ASPECT_STENCIL_BIT : 0);
    attachment.clearValue.depthStencil = {depthValue, stencilValue};
    vkCmdClearAttachments(vk, 1, &attachment, static_cast<uint32_t>(rectVector.size()), rectVector.data());
}

void VulkanCommandList::copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer, uint64_t size) {
    endActiveRenderPass();
    const VkBufferCopy region{srcBuffer.offset, dstBuffer.offset, size};
    vkCmdCopyBuffer(vk, vulkan(srcBuffer.ref).vk, vulkan(dstBuffer.ref).vk, 1, &region);
}

void VulkanCommandList::copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) {
    // The whole destination is copied: the source must hold as many bytes.
    checkBufferCopyRange(vulkan(srcBuffer).desc.size, 0, vulkan(dstBuffer).desc.size, "source");
    endActiveRenderPass();
    const VkBufferCopy region{0, 0, vulkan(dstBuffer).desc.size};
    vkCmdCopyBuffer(vk, vulkan(srcBuffer).vk, vulkan(dstBuffer).vk, 1, &region);
}

void VulkanCommandList::copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) {
    endActiveRenderPass();
    const VulkanTexture& dst = vulkan(dstTexture);
    const VulkanTexture& src = vulkan(srcTexture);
    imageCopies.clear();
    for (uint32_t mip = 0; mip < dst.desc.mipLevels; mip++) {
        VkImageCopy copy{};
        copy.srcSubresource = layersOf(src, mip, 0);
        copy.dstSubresource = layersOf(dst, mip, 0);
        copy.extent = {atMip(dst.desc.width, mip), atMip(dst.desc.height, mip), atMip(dst.desc.depth, mip)};
        imageCopies.push_back(copy);
    }
    vkCmdCopyImage(vk, src.vk, rhi::toVk(src.layout), dst.vk, rhi::toVk(dst.layout),
                   static_cast<uint32_t>(imageCopies.size()), imageCopies.data());
}

void VulkanCommandList::copyTextureRegion(const RenderTextureCopyLocation& dstLocation,
                                          const RenderTextureCopyLocation& srcLocation, uint32_t dstX, uint32_t dstY,
                                          uint32_t dstZ, const RenderBox* srcBox) {
    endActiveRenderPass();
    using Type = RenderTextureCopyType;
    const VkOffset3D boxOffset = srcBox != nullptr ? VkOffset3D{srcBox->left, srcBox->top, srcBox->front} : VkOffset3D{};
    if (dstLocation.type == Type::SUBRESOURCE && srcLocation.type == Type::SUBRESOURCE) {
        const VulkanTexture& dst = vulkan(dstLocation.texture);
        const VulkanTexture& src = vulkan(srcLocation.texture);
        VkImageCopy copy{};
        copy.srcSubresource = layersOf(src, srcLocation.subresource.mipLevel, srcLocation.subresource.arrayIndex);
        copy.dstSubresource = layersOf(dst, dstLocation.subresource.mipLevel, dstLocation.subresource.arrayIndex);
        copy.srcOffset = boxOffset;
        copy.dstOffset = {int32_t(dstX), int32_t(dstY), int32_t(dstZ)};
        copy.extent = srcBox != nullptr ? VkExtent3D{uint32_t(srcBox->right - srcBox->left),
                                                     uint32_t(srcBox->bottom - srcBox->top),
                                                     uint32_t(srcBox->back - srcBox->front)}
                                        : VkExtent3D{src.desc.width, src.desc.height, src.desc.depth};
        vkCmdCopyImage(vk, src.vk, rhi::toVk(src.layout), dst.vk, rhi::toVk(dst.layout), 1, &copy);
    } else if (dstLocation.type == Type::SUBRESOURCE && srcLocation.type == Type::PLACED_FOOTPRINT) {
        const VulkanTexture& dst = vulkan(dstLocation.texture);
        VkBufferImageCopy region = toVkBufferImageCopy(srcLocation, dst.desc, dstLocation.subresource.mipLevel,
                                                       dstLocation.subresource.arrayIndex);
        region.imageOffset = {int32_t(dstX), int32_t(dstY), int32_t(dstZ)};
        vkCmdCopyBufferToImage(vk, vulkan(srcLocation.buffer).vk, dst.vk, rhi::toVk(dst.layout), 1, &region);
    } else if (dstLocation.type == Type::PLACED_FOOTPRINT && srcLocation.type == Type::SUBRESOURCE) {
        const VulkanTexture& src = vulkan(srcLocation.texture);
        VkBufferImageCopy region = toVkBufferImageCopy(dstLocation, src.desc, srcLocation.subresource.mipLevel,
                                                       srcLocation.subresource.arrayIndex);
        region.imageOffset = boxOffset;
        if (srcBox != nullptr) {
            region.imageExtent = {uint32_t(srcBox->right - srcBox->left), uint32_t(srcBox->bottom - srcBox->top),
                                  uint32_t(srcBox->back - srcBox->front)};
        }
        vkCmdCopyImageToBuffer(vk, src.vk, rhi::toVk(src.layout), vulkan(dstLocation.buffer).vk, 1, &region);
    }
}

void VulkanCommandList::resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) {
    resolveTextureRegion(dstTexture, 0, 0, srcTexture, nullptr, RenderResolveMode::AVERAGE);
}

void VulkanCommandList::resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                                             const RenderTexture* srcTexture, const RenderRect* srcRect,
                                             RenderResolveMode) {
    // Resolves run outside render passes, as copies do.
    endActiveRenderPass();
    const VulkanTexture& dst = vulkan(dstTexture);
    const VulkanTexture& src = vulkan(srcTexture);
    imageResolves.clear();
    for (uint32_t mip = 0; mip < dst.desc.mipLevels; mip++) {
        VkImageResolve resolve{};
        resolve.srcSubresource = layersOf(src, mip, 0);
        resolve.dstSubresource = layersOf(dst, mip, 0);
        resolve.srcOffset = srcRect != nullptr ? VkOffset3D{srcRect->left, srcRect->top, 0} : VkOffset3D{};
        resolve.dstOffset = {int32_t(dstX), int32_t(dstY), 0};
        resolve.extent = srcRect != nullptr ? VkExtent3D{uint32_t(srcRect->right - srcRect->left),
                                                         uint32_t(srcRect->bottom - srcRect->top), dst.desc.depth}
                                            : VkExtent3D{dst.desc.width, dst.desc.height, dst.desc.depth};
        imageResolves.push_back(resolve);
    }
    vkCmdResolveImage(vk, src.vk, rhi::toVk(src.layout), dst.vk, rhi::toVk(dst.layout),
                      static_cast<uint32_t>(imageResolves.size()), imageResolves.data());
}

void VulkanCommandList::discardTexture(const RenderTexture*) {}

void VulkanCommandList::resetQueryPool(const RenderQueryPool* queryPool, uint32_t queryFirstIndex, uint32_t queryCount) {
    // Query resets are not allowed inside a render pass.
    endActiveRenderPass();
    vkCmdResetQueryPool(vk, static_cast<const VulkanQueryPool*>(queryPool)->vk, queryFirstIndex, queryCount);
}

void VulkanCommandList::writeTimestamp(const RenderQueryPool* queryPool, uint32_t queryIndex) {
    vkCmdWriteTimestamp(vk, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, static_cast<const VulkanQueryPool*>(queryPool)->vk,
                        queryIndex);
}

void VulkanCommandList::requireRaytracing(const char* operation) const {
    rhi::requireRaytracing(commandQueue->device->capabilities, operation);
}

void VulkanCommandList::traceRays(uint32_t width, uint32_t height, uint32_t depth, RenderBufferReference shaderBindingTable,
                                  const RenderShaderBindingGroupsInfo& groups) {
    requireRaytracing("traceRays");
    endActiveRenderPass();
    const std::array<VkStridedDeviceAddressRegionKHR, 4> regions = traceRaysRegionsOf(addressOf(shaderBindingTable), groups);
    vkCmdTraceRaysKHR(vk, &regions[0], &regions[1], &regions[2], &regions[3], width, height, depth);
}

void VulkanCommandList::setRaytracingPipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    requireRaytracing("setRaytracingPipelineLayout");
    raytracingPipelineLayout = static_cast<const VulkanPipelineLayout*>(pipelineLayout);
}

void VulkanCommandList::setRaytracingPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) {
    requireRaytracing("setRaytracingPushConstants");
    pushConstants(raytracingPipelineLayout, raytracingPushStages, rangeIndex, data, offset, size);
}

void VulkanCommandList::setRaytracingDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    requireRaytracing("setRaytracingDescriptorSet");
    setDescriptorSet(VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR, raytracingPipelineLayout, descriptorSet, setIndex);
}

void VulkanCommandList::buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                           RenderBufferReference scratchBuffer,
                                           const RenderBottomLevelASBuildInfo& buildInfo) {
    requireRaytracing("buildBottomLevelAS");
    endActiveRenderPass();
    const VkAccelerationStructureBuildGeometryInfoKHR build =
        bottomLevelBuildOf(buildInfo, handleOf(dstAccelerationStructure), addressOf(scratchBuffer));
    // The driver reads one range per geometry.
    buildRanges.clear();
    for (const uint32_t primitiveCount : buildInfo.geometryPrimitiveCounts) {
        buildRanges.push_back({primitiveCount, 0, 0, 0});
    }
    const VkAccelerationStructureBuildRangeInfoKHR* ranges = buildRanges.data();
    vkCmdBuildAccelerationStructuresKHR(vk, 1, &build, &ranges);
}

void VulkanCommandList::buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                        RenderBufferReference scratchBuffer, RenderBufferReference instancesBuffer,
                                        const RenderTopLevelASBuildInfo& buildInfo) {
    requireRaytracing("buildTopLevelAS");
    endActiveRenderPass();
    const VkAccelerationStructureGeometryKHR instances = topLevelGeometryOf(addressOf(instancesBuffer));
    const VkAccelerationStructureBuildGeometryInfoKHR build =
        topLevelBuildOf(buildInfo, handleOf(dstAccelerationStructure), addressOf(scratchBuffer), instances);
    const VkAccelerationStructureBuildRangeInfoKHR range{buildInfo.instanceCount, 0, 0, 0};
    const VkAccelerationStructureBuildRangeInfoKHR* ranges = &range;
    vkCmdBuildAccelerationStructuresKHR(vk, 1, &build, &ranges);
}

} // namespace rhi
