#pragma once

// World-space vertices for the modern lighting path: `process` binds one workload's positions,
// velocities, normals and world-transform indices, one of its two sets of world transforms and the
// three world output buffers to RSPWorldCS, which writes world positions, normals and velocities;
// `recordCommandList` records that pass. Like the RSP processor it only binds and records, keeps
// its sets per slot (0 to 11) and is used by one thread, `recordCommandList` following its `process`.

#include "re64/passes/rsp_processor.hpp"
#include "re64/frame/workload.hpp"

#include "rhi/render_descriptor_builders.hpp"

#include <array>
#include <cstdint>
#include <memory>

namespace RE64 {

class RenderWorker;
class ShaderLibrary;

// Set 0 of RSPWorldCS: bindings 1 to 4 formatted (srcPos, srcVel, srcNorm, srcIndices), 5 to 7
// structured of 64 bytes (worldMats, invTWorldMats, prevWorldMats), 8 to 10 read-write structured
// of 16 bytes (dstPos, dstNorm, dstVel); binding n at descriptor index n - 1.
class RSPWorldDescriptorSet : public rhi::RenderDescriptorSetBase {
public:
    uint32_t srcPos = 0;
    uint32_t srcVel = 0;
    uint32_t srcNorm = 0;
    uint32_t srcIndices = 0;
    uint32_t worldMats = 0;
    uint32_t invTWorldMats = 0;
    uint32_t prevWorldMats = 0;
    uint32_t dstPos = 0;
    uint32_t dstNorm = 0;
    uint32_t dstVel = 0;

    // Without a device the object only describes the layout.
    explicit RSPWorldDescriptorSet(rhi::RenderDevice* device);
};

class VertexProcessor {
public:
    static constexpr uint32_t SlotCount = 12;

    // The weights come current first here; the push constants still take the previous one first.
    struct ProcessParams {
        RenderWorker* worker = nullptr;
        const DrawData* drawData = nullptr;
        const DrawBuffers* drawBuffers = nullptr;
        OutputBuffers* outputBuffers = nullptr; // the used sizes of the world outputs advance
        float curFrameWeight = 1.0f;
        float prevFrameWeight = 0.0f;
        bool modernLit = false; // the second set of world transforms instead of the first
        uint32_t slotIndex = 0;
    };

    // Written by every `process`: the push constants RSPWorldCB.
    uint32_t vertexStart = 0;
    uint32_t vertexCount = 0;
    float prevFrameWeight = 0.0f;
    float curFrameWeight = 0.0f;
    std::array<std::unique_ptr<RSPWorldDescriptorSet>, SlotCount> sets;
    RSPWorldDescriptorSet* currentSet = nullptr;

    // The device is not kept; sets are made on first use of each slot.
    explicit VertexProcessor(rhi::RenderDevice* device);
    ~VertexProcessor();
    VertexProcessor(const VertexProcessor&) = delete;
    VertexProcessor& operator=(const VertexProcessor&) = delete;

    // Binds one workload for its slot, from the world positions' used size on; failures as the RSP
    // processor's.
    void process(const ProcessParams& params);
    // Records the pass of the last `process`; nothing when it has no vertices.
    void recordCommandList(RenderWorker* worker, const ShaderLibrary* shaderLibrary, const OutputBuffers* outputBuffers);

    RSPProcessConstants worldConstants() const { return {vertexStart, vertexCount, prevFrameWeight, curFrameWeight}; }
};

} // namespace RE64
