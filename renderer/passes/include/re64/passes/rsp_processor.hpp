#pragma once

// The RSP's vertex transformation on the GPU. For one workload, `process` binds the workload's
// vertex lists and RSP records (its DrawBuffers) and the first three output buffers to the two
// compute shaders of the shader library: RSPProcessCS turns every vertex into a screen position,
// texture coordinate and colour, blending the previous and current frame's transforms by two
// weights; RSPModifyCS then overwrites the screen positions that modify-vertex commands set.
// `recordCommandList` records the passes of the last `process`. The processor only binds and
// records; the arithmetic is the shaders'.
//
// Descriptor sets are kept per slot (0 to 11, the interpolation worker recording the frame), so that
// frames recorded on different workers never rebind each other's sets. `process` rebinds a slot's
// sets in place, so the caller calls it for a slot only after the last submission recorded with that
// slot has completed, and calls `recordCommandList` before any other `process`. One thread uses a
// processor.

#include "re64/gpu/rsp_process_descriptor_set.hpp"
#include "re64/frame/workload.hpp"

#include "rhi/render_descriptor_builders.hpp"

#include <array>
#include <cstdint>
#include <memory>

namespace RE64 {

class RenderWorker;
class ShaderLibrary;

// The push constants of RSPProcessCS and of RSPWorldCS.
struct RSPProcessConstants {
    uint32_t vertexStart = 0;
    uint32_t vertexCount = 0;
    float prevFrameWeight = 0.0f;
    float curFrameWeight = 0.0f;
};
static_assert(sizeof(RSPProcessConstants) == 16);

// Set 0 of RSPModifyCS: binding 1 srcModifyPos (formatted), binding 2 screenPos (read-write
// structured, 16 bytes).
class RSPModifyDescriptorSet : public rhi::RenderDescriptorSetBase {
public:
    uint32_t srcModifyPos = 0;
    uint32_t screenPos = 0;

    // Without a device the object only describes the layout.
    explicit RSPModifyDescriptorSet(rhi::RenderDevice* device);
};

class RSPProcessor {
public:
    static constexpr uint32_t SlotCount = 12;
    static constexpr uint32_t GroupSize = 64;

    struct ProcessParams {
        RenderWorker* worker = nullptr; // its device creates the sets
        const DrawData* drawData = nullptr;
        const DrawBuffers* drawBuffers = nullptr;
        OutputBuffers* outputBuffers = nullptr; // the used sizes of the first three advance
        float prevFrameWeight = 0.0f;
        float curFrameWeight = 1.0f;
        uint32_t slotIndex = 0;
        // Whether the projection and the transform processors drew this frame's view-projection and
        // world transforms; when not, the pass reads them as the game drew them.
        bool projectionsDrawn = false;
        bool transformsDrawn = false;
    };

    // Written by every `process`, read by the following `recordCommandList`.
    uint32_t vertexStart = 0;
    uint32_t vertexCount = 0;
    float prevFrameWeight = 0.0f;
    float curFrameWeight = 0.0f;
    uint32_t modifyCount = 0;
    std::array<std::unique_ptr<RSPProcessDescriptorSet>, SlotCount> processSets;
    std::array<std::unique_ptr<RSPModifyDescriptorSet>, SlotCount> modifySets;
    RSPProcessDescriptorSet* currentProcessSet = nullptr;
    RSPModifyDescriptorSet* currentModifySet = nullptr;

    // The device is not kept; sets are made on first use of each slot.
    explicit RSPProcessor(rhi::RenderDevice* device);
    ~RSPProcessor();
    RSPProcessor(const RSPProcessor&) = delete;
    RSPProcessor& operator=(const RSPProcessor&) = delete;

    // Binds one workload for its slot: the pass covers the vertices from the screen-position
    // buffer's used size on, and the used sizes of the three outputs advance past them.
    // std::invalid_argument for a missing worker or list, or a slot past 11; std::logic_error when
    // the outputs already cover more vertices than the workload has, are too small for the pass
    // (the workload sizes them first) or there are modifications but no screen positions; the
    // device's exception when a set cannot be made. Nothing changes on a failure.
    void process(const ProcessParams& params);

    // Records the passes of the last `process` into the worker's command list: nothing for a pass
    // with nothing to do. std::logic_error when the library lacks a pipeline the passes need.
    void recordCommandList(RenderWorker* worker, const ShaderLibrary* shaderLibrary, const OutputBuffers* outputBuffers);

    RSPProcessConstants processConstants() const { return {vertexStart, vertexCount, prevFrameWeight, curFrameWeight}; }
};

} // namespace RE64
