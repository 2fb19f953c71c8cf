#include "recording/recording_commands.hpp"

#include <array>

namespace rhi {

bool operator==(const RenderRect& a, const RenderRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool operator==(const RenderViewport& a, const RenderViewport& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.minDepth == b.minDepth &&
           a.maxDepth == b.maxDepth;
}

bool operator==(const RenderColor& a, const RenderColor& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

bool operator==(const RenderBox& a, const RenderBox& b) {
    return a.left == b.left && a.top == b.top && a.front == b.front && a.right == b.right && a.bottom == b.bottom &&
           a.back == b.back;
}

bool operator==(const RenderBufferReference& a, const RenderBufferReference& b) {
    return a.ref == b.ref && a.offset == b.offset;
}

bool operator==(const RenderVertexBufferView& a, const RenderVertexBufferView& b) {
    return a.buffer == b.buffer && a.size == b.size;
}

bool operator==(const RenderIndexBufferView& a, const RenderIndexBufferView& b) {
    return a.buffer == b.buffer && a.size == b.size && a.format == b.format;
}

bool operator==(const RenderInputSlot& a, const RenderInputSlot& b) {
    return a.index == b.index && a.stride == b.stride && a.classification == b.classification;
}

bool operator==(const RenderTextureCopyLocation& a, const RenderTextureCopyLocation& b) {
    if (a.type != b.type) {
        return false;
    }
    switch (a.type) {
    case RenderTextureCopyType::SUBRESOURCE:
        return a.texture == b.texture && a.subresource.mipLevel == b.subresource.mipLevel &&
               a.subresource.arrayIndex == b.subresource.arrayIndex;
    case RenderTextureCopyType::PLACED_FOOTPRINT: {
        const auto& p = a.placedFootprint;
        const auto& q = b.placedFootprint;
        return a.buffer == b.buffer && p.format == q.format && p.width == q.width && p.height == q.height &&
               p.depth == q.depth && p.rowWidth == q.rowWidth && p.offset == q.offset;
    }
    default:
        return a.texture == b.texture && a.buffer == b.buffer;
    }
}

bool operator==(const RenderShaderBindingGroupInfo& a, const RenderShaderBindingGroupInfo& b) {
    return a.offset == b.offset && a.size == b.size && a.stride == b.stride && a.startIndex == b.startIndex;
}

bool operator==(const RenderShaderBindingGroupsInfo& a, const RenderShaderBindingGroupsInfo& b) {
    return a.rayGen == b.rayGen && a.miss == b.miss && a.hitGroup == b.hitGroup && a.callable == b.callable;
}

bool operator==(const RenderBottomLevelASBuildInfo& a, const RenderBottomLevelASBuildInfo& b) {
    return a.meshCount == b.meshCount && a.primitiveCount == b.primitiveCount && a.preferFastBuild == b.preferFastBuild &&
           a.preferFastTrace == b.preferFastTrace && a.scratchSize == b.scratchSize &&
           a.accelerationStructureSize == b.accelerationStructureSize && a.buildData == b.buildData &&
           a.geometryPrimitiveCounts == b.geometryPrimitiveCounts;
}

bool operator==(const RenderTopLevelASBuildInfo& a, const RenderTopLevelASBuildInfo& b) {
    return a.instancesBufferData == b.instancesBufferData && a.instanceCount == b.instanceCount &&
           a.preferFastBuild == b.preferFastBuild && a.preferFastTrace == b.preferFastTrace &&
           a.scratchSize == b.scratchSize && a.accelerationStructureSize == b.accelerationStructureSize;
}

namespace {

// In the order of the RecordedCommand alternatives.
constexpr std::array<const char*, std::variant_size_v<RecordedCommand>> commandNames = {
    "Begin",
    "End",
    "RenderPassBegin",
    "RenderPassEnd",
    "Barriers",
    "Dispatch",
    "DrawInstanced",
    "DrawIndexedInstanced",
    "SetPipeline",
    "SetPipelineLayout",
    "PushConstants",
    "SetDescriptorSet",
    "SetRootDescriptor",
    "SetIndexBuffer",
    "SetVertexBuffers",
    "SetViewports",
    "SetScissors",
    "SetFramebuffer",
    "SetDepthBias",
    "ClearColor",
    "ClearDepthStencil",
    "CopyBufferRegion",
    "CopyTextureRegion",
    "CopyBuffer",
    "CopyTexture",
    "ResolveTexture",
    "ResolveTextureRegion",
    "DiscardTexture",
    "ResetQueryPool",
    "WriteTimestamp",
    "TraceRays",
    "BuildBottomLevelAS",
    "BuildTopLevelAS",
};

} // namespace

std::string recordedCommandName(const RecordedCommand& command) {
    return commandNames[command.index()];
}

std::vector<std::string> recordedCommandNames(const std::vector<RecordedCommand>& commands) {
    std::vector<std::string> names;
    names.reserve(commands.size());
    for (const RecordedCommand& command : commands) {
        names.push_back(recordedCommandName(command));
    }
    return names;
}

} // namespace rhi
