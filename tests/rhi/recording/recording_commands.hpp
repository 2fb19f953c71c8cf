#pragma once

// The log a recording command list keeps: one typed entry per call, holding every argument by
// value (arrays copied, push-constant bytes copied), in call order. The list also logs what the
// Vulkan driver does on its own: the opening and closing of the framebuffer's render pass, and
// each barrier's tracked previous layout and stages. Objects are logged as the pointers the caller
// passed; they identify objects and are never read from the log.

#include "rhi/render_interface.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace rhi {

// Field-by-field equality of the interface's records, so log entries compare whole.
bool operator==(const RenderRect& a, const RenderRect& b);
bool operator==(const RenderViewport& a, const RenderViewport& b);
bool operator==(const RenderColor& a, const RenderColor& b);
bool operator==(const RenderBox& a, const RenderBox& b);
bool operator==(const RenderBufferReference& a, const RenderBufferReference& b);
bool operator==(const RenderVertexBufferView& a, const RenderVertexBufferView& b);
bool operator==(const RenderIndexBufferView& a, const RenderIndexBufferView& b);
bool operator==(const RenderInputSlot& a, const RenderInputSlot& b);
// Only the fields its type uses: a subresource's texture, mip and layer, or a footprint's buffer
// and placement.
bool operator==(const RenderTextureCopyLocation& a, const RenderTextureCopyLocation& b);
bool operator==(const RenderShaderBindingGroupInfo& a, const RenderShaderBindingGroupInfo& b);
bool operator==(const RenderShaderBindingGroupsInfo& a, const RenderShaderBindingGroupsInfo& b);
bool operator==(const RenderBottomLevelASBuildInfo& a, const RenderBottomLevelASBuildInfo& b);
bool operator==(const RenderTopLevelASBuildInfo& a, const RenderTopLevelASBuildInfo& b);

enum class RecordedBindPoint : uint32_t {
    Compute,
    Graphics,
    Raytracing,
};

struct RecordedBegin {
    bool operator==(const RecordedBegin&) const = default;
};

struct RecordedEnd {
    bool operator==(const RecordedEnd&) const = default;
};

// The framebuffer's pass opened before a draw or clear.
struct RecordedRenderPassBegin {
    const RenderFramebuffer* framebuffer = nullptr;
    bool operator==(const RecordedRenderPassBegin&) const = default;
};

// The open pass closed before a barrier, copy, resolve, framebuffer change or end.
struct RecordedRenderPassEnd {
    const RenderFramebuffer* framebuffer = nullptr;
    bool operator==(const RecordedRenderPassEnd&) const = default;
};

struct RecordedBufferBarrier {
    RenderBuffer* buffer = nullptr;
    uint32_t access = 0;
    RenderBarrierStages previousStages = RenderBarrierStage::NONE; // of the buffer's last barrier
    bool operator==(const RecordedBufferBarrier&) const = default;
};

struct RecordedTextureBarrier {
    RenderTexture* texture = nullptr;
    RenderTextureLayout layout = RenderTextureLayout::UNKNOWN;
    RenderTextureLayout previousLayout = RenderTextureLayout::UNKNOWN; // as tracked before the barrier
    RenderBarrierStages previousStages = RenderBarrierStage::NONE;
    bool operator==(const RecordedTextureBarrier&) const = default;
};

// No barrier at all records nothing, as on Vulkan.
struct RecordedBarriers {
    RenderBarrierStages stages = RenderBarrierStage::NONE;
    std::vector<RecordedBufferBarrier> bufferBarriers;
    std::vector<RecordedTextureBarrier> textureBarriers;
    bool operator==(const RecordedBarriers&) const = default;
};

struct RecordedDispatch {
    uint32_t threadGroupCountX = 0;
    uint32_t threadGroupCountY = 0;
    uint32_t threadGroupCountZ = 0;
    bool operator==(const RecordedDispatch&) const = default;
};

struct RecordedDrawInstanced {
    uint32_t vertexCountPerInstance = 0;
    uint32_t instanceCount = 0;
    uint32_t startVertexLocation = 0;
    uint32_t startInstanceLocation = 0;
    bool operator==(const RecordedDrawInstanced&) const = default;
};

struct RecordedDrawIndexedInstanced {
    uint32_t indexCountPerInstance = 0;
    uint32_t instanceCount = 0;
    uint32_t startIndexLocation = 0;
    int32_t baseVertexLocation = 0;
    uint32_t startInstanceLocation = 0;
    bool operator==(const RecordedDrawIndexedInstanced&) const = default;
};

struct RecordedSetPipeline {
    const RenderPipeline* pipeline = nullptr;
    bool operator==(const RecordedSetPipeline&) const = default;
};

struct RecordedSetPipelineLayout {
    RecordedBindPoint bindPoint = RecordedBindPoint::Graphics;
    const RenderPipelineLayout* pipelineLayout = nullptr;
    bool operator==(const RecordedSetPipelineLayout&) const = default;
};

// `data` holds the bytes pushed: `size` of them, or the whole range's size when `size` is 0.
struct RecordedPushConstants {
    RecordedBindPoint bindPoint = RecordedBindPoint::Graphics;
    uint32_t rangeIndex = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    std::vector<uint8_t> data;
    bool operator==(const RecordedPushConstants&) const = default;
};

struct RecordedSetDescriptorSet {
    RecordedBindPoint bindPoint = RecordedBindPoint::Graphics;
    const RenderDescriptorSet* descriptorSet = nullptr;
    uint32_t setIndex = 0;
    bool operator==(const RecordedSetDescriptorSet&) const = default;
};

struct RecordedSetRootDescriptor {
    RenderBufferReference bufferReference;
    uint32_t rootDescriptorIndex = 0;
    bool operator==(const RecordedSetRootDescriptor&) const = default;
};

// A null view unbinds: `view` is empty.
struct RecordedSetIndexBuffer {
    std::optional<RenderIndexBufferView> view;
    bool operator==(const RecordedSetIndexBuffer&) const = default;
};

// `inputSlots` has one entry per view when slots were given, none otherwise.
struct RecordedSetVertexBuffers {
    uint32_t startSlot = 0;
    std::vector<RenderVertexBufferView> views;
    std::vector<RenderInputSlot> inputSlots;
    bool operator==(const RecordedSetVertexBuffers&) const = default;
};

struct RecordedSetViewports {
    std::vector<RenderViewport> viewports;
    bool operator==(const RecordedSetViewports&) const = default;
};

struct RecordedSetScissors {
    std::vector<RenderRect> scissorRects;
    bool operator==(const RecordedSetScissors&) const = default;
};

struct RecordedSetFramebuffer {
    const RenderFramebuffer* framebuffer = nullptr;
    bool operator==(const RecordedSetFramebuffer&) const = default;
};

struct RecordedSetDepthBias {
    float depthBias = 0.0f;
    float depthBiasClamp = 0.0f;
    float slopeScaledDepthBias = 0.0f;
    bool operator==(const RecordedSetDepthBias&) const = default;
};

// No rectangles is the whole framebuffer, as the caller passed it.
struct RecordedClearColor {
    uint32_t attachmentIndex = 0;
    RenderColor color;
    std::vector<RenderRect> clearRects;
    bool operator==(const RecordedClearColor&) const = default;
};

struct RecordedClearDepthStencil {
    bool clearDepth = false;
    bool clearStencil = false;
    float depthValue = 0.0f;
    uint32_t stencilValue = 0;
    std::vector<RenderRect> clearRects;
    bool operator==(const RecordedClearDepthStencil&) const = default;
};

struct RecordedCopyBufferRegion {
    RenderBufferReference dstBuffer;
    RenderBufferReference srcBuffer;
    uint64_t size = 0;
    bool operator==(const RecordedCopyBufferRegion&) const = default;
};

struct RecordedCopyTextureRegion {
    RenderTextureCopyLocation dstLocation;
    RenderTextureCopyLocation srcLocation;
    uint32_t dstX = 0;
    uint32_t dstY = 0;
    uint32_t dstZ = 0;
    std::optional<RenderBox> srcBox;
    bool operator==(const RecordedCopyTextureRegion&) const = default;
};

struct RecordedCopyBuffer {
    const RenderBuffer* dstBuffer = nullptr;
    const RenderBuffer* srcBuffer = nullptr;
    bool operator==(const RecordedCopyBuffer&) const = default;
};

struct RecordedCopyTexture {
    const RenderTexture* dstTexture = nullptr;
    const RenderTexture* srcTexture = nullptr;
    bool operator==(const RecordedCopyTexture&) const = default;
};

struct RecordedResolveTexture {
    const RenderTexture* dstTexture = nullptr;
    const RenderTexture* srcTexture = nullptr;
    bool operator==(const RecordedResolveTexture&) const = default;
};

struct RecordedResolveTextureRegion {
    const RenderTexture* dstTexture = nullptr;
    uint32_t dstX = 0;
    uint32_t dstY = 0;
    const RenderTexture* srcTexture = nullptr;
    std::optional<RenderRect> srcRect;
    RenderResolveMode resolveMode = RenderResolveMode::UNKNOWN;
    bool operator==(const RecordedResolveTextureRegion&) const = default;
};

struct RecordedDiscardTexture {
    const RenderTexture* texture = nullptr;
    bool operator==(const RecordedDiscardTexture&) const = default;
};

struct RecordedResetQueryPool {
    const RenderQueryPool* queryPool = nullptr;
    uint32_t queryFirstIndex = 0;
    uint32_t queryCount = 0;
    bool operator==(const RecordedResetQueryPool&) const = default;
};

struct RecordedWriteTimestamp {
    const RenderQueryPool* queryPool = nullptr;
    uint32_t queryIndex = 0;
    bool operator==(const RecordedWriteTimestamp&) const = default;
};

struct RecordedTraceRays {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    RenderBufferReference shaderBindingTable;
    RenderShaderBindingGroupsInfo groups;
    bool operator==(const RecordedTraceRays&) const = default;
};

struct RecordedBuildBottomLevelAS {
    const RenderAccelerationStructure* dstAccelerationStructure = nullptr;
    RenderBufferReference scratchBuffer;
    RenderBottomLevelASBuildInfo buildInfo; // a copy
    bool operator==(const RecordedBuildBottomLevelAS&) const = default;
};

struct RecordedBuildTopLevelAS {
    const RenderAccelerationStructure* dstAccelerationStructure = nullptr;
    RenderBufferReference scratchBuffer;
    RenderBufferReference instancesBuffer;
    RenderTopLevelASBuildInfo buildInfo; // a copy
    bool operator==(const RecordedBuildTopLevelAS&) const = default;
};

using RecordedCommand =
    std::variant<RecordedBegin, RecordedEnd, RecordedRenderPassBegin, RecordedRenderPassEnd, RecordedBarriers,
                 RecordedDispatch, RecordedDrawInstanced, RecordedDrawIndexedInstanced, RecordedSetPipeline,
                 RecordedSetPipelineLayout, RecordedPushConstants, RecordedSetDescriptorSet, RecordedSetRootDescriptor,
                 RecordedSetIndexBuffer, RecordedSetVertexBuffers, RecordedSetViewports, RecordedSetScissors,
                 RecordedSetFramebuffer, RecordedSetDepthBias, RecordedClearColor, RecordedClearDepthStencil,
                 RecordedCopyBufferRegion, RecordedCopyTextureRegion, RecordedCopyBuffer, RecordedCopyTexture,
                 RecordedResolveTexture, RecordedResolveTextureRegion, RecordedDiscardTexture, RecordedResetQueryPool,
                 RecordedWriteTimestamp, RecordedTraceRays, RecordedBuildBottomLevelAS, RecordedBuildTopLevelAS>;

// The entry's type without its "Recorded" prefix ("DrawInstanced", "RenderPassBegin", ...), for
// readable failure messages and order checks.
std::string recordedCommandName(const RecordedCommand& command);
std::vector<std::string> recordedCommandNames(const std::vector<RecordedCommand>& commands);

// The entries of one type, in call order.
template <typename Command>
std::vector<Command> recordedOfType(const std::vector<RecordedCommand>& commands) {
    std::vector<Command> found;
    for (const RecordedCommand& command : commands) {
        if (const auto* typed = std::get_if<Command>(&command)) {
            found.push_back(*typed);
        }
    }
    return found;
}

} // namespace rhi
