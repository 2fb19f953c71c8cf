#pragma once

// Geometry profiling as frame rendering calls it: whether a workload's geometry is read back from the
// GPU, recording that read-back and the depth capture into a workload's command list, and finishing
// it once the GPU is done. Geometry profiling has no recorder of its own yet, so nothing is ever
// chosen for read-back and the hooks do nothing; they are where it will listen.

#include <cstdint>

namespace rhi {
class RenderBuffer;
} // namespace rhi

namespace RE64 {

class RenderTarget;
class RenderWorker;
class ShaderLibrary;
struct GameFrameMap;
struct Workload;

// One workload's geometry read-back; empty while nothing was chosen.
struct GeometryReadback {
    bool recorded = false;
    uint64_t attachmentGroup = 0;

    void clear() { *this = GeometryReadback(); }
};

// Owned by the workload queue; holds the depth captures' resources.
class GeometryDepthPool;

// RE64_PROFILE_GEOMETRY_GPU is exactly "1" (read once).
bool geometryGPUEnabled();
// Whether this workload's geometry is to be read back; fills `readback`.
bool profileGeometry(const Workload& workload, const GameFrameMap& frameMap, uint32_t slot, uint64_t frameNumber,
                     float currentWeight, bool transformsProcessed, bool projectionsProcessed,
                     GeometryReadback& readback);
// Records the copy of the workload's geometry into a host-readable buffer; none when nothing to read.
rhi::RenderBuffer* recordGeometryReadback(RenderWorker* worker, const Workload& workload, GeometryReadback& readback);
// Records the capture of the depth target's contents for the read-back.
void recordGeometryDepth(RenderWorker* worker, RenderTarget& depthTarget, const ShaderLibrary& shaderLibrary,
                         uint32_t slot, GeometryReadback& readback, uint32_t depthLayout, GeometryDepthPool* pool);
// Reads the finished read-back's buffers and records the results.
void finishGeometryReadback(GeometryReadback& readback);

} // namespace RE64
