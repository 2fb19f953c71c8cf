#pragma once

// Geometry profiling as frame rendering calls it. For a sampled workload `profileGeometry` opens an
// attachment group and writes the CPU record file (what the game submitted, where the CPU vertex
// pipeline placed each vertex, the rebuild from the transforms, the rebuild as this frame draws it,
// the index list and the depth-tested draws) and reports every draw's material as events. Its result
// tells frame rendering to take the GPU read-back and depth captures of the same workload.
//
// Settings (RE64_PROFILE_GEOMETRY, _INTERVAL, _GPU, _COVERAGE) are read once per process, at the
// first call that needs them.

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

// One workload's geometry read-back. Holds the capture's attachment group until a later stage seals
// it; a group still held when the record is cleared or destroyed is sealed as failed.
struct GeometryReadback {
    bool recorded = false;
    uint64_t attachmentGroup = 0;

    GeometryReadback() = default;
    GeometryReadback(GeometryReadback&& other) noexcept;
    GeometryReadback& operator=(GeometryReadback&& other) noexcept;
    GeometryReadback(const GeometryReadback&) = delete;
    GeometryReadback& operator=(const GeometryReadback&) = delete;
    ~GeometryReadback();

    void clear();
    // Gives up the group without sealing it.
    uint64_t takeGroup();
};

// Owned by the workload queue; holds the depth captures' resources.
class GeometryDepthPool;

// RE64_PROFILE_GEOMETRY is exactly "1".
bool geometryEnabled();
// RE64_PROFILE_GEOMETRY_GPU is exactly "1".
bool geometryGPUEnabled();
// RE64_PROFILE_GEOMETRY_COVERAGE is exactly "1".
bool geometryCoverageEnabled();
// RE64_PROFILE_GEOMETRY_INTERVAL as a whole base-10 number from 1 to 4096; 64 otherwise.
uint32_t geometryInterval();

// Captures the workload's CPU geometry when it is due; true when its record file was accepted for
// writing. `frameMap` and `workloadIndex` give each world transform's match with the previous game
// frame; `outputNumber` is the render thread's count of profiled frames; `currentWeight` and the two
// flags say how this frame draws the workload. The capture's group goes into `readback`.
bool profileGeometry(const Workload& workload, const GameFrameMap& frameMap, uint32_t workloadIndex,
                     uint64_t outputNumber, float currentWeight, bool worldInterpolated,
                     bool viewProjectionInterpolated, GeometryReadback& readback);

// The calling thread's last capture, for the raster-state records of the GPU stage.
struct GeometryRasterContext {
    bool capture = false; // a capture succeeded and the GPU stage follows
    uint64_t group = 0;
    uint64_t workload = 0;
    uint64_t output = 0;
};
const GeometryRasterContext& geometryRasterContext();

// Records the copy of the workload's geometry into a host-readable buffer; none when nothing to read.
rhi::RenderBuffer* recordGeometryReadback(RenderWorker* worker, const Workload& workload, GeometryReadback& readback);
// Records the capture of the depth target's contents for the read-back.
void recordGeometryDepth(RenderWorker* worker, RenderTarget& depthTarget, const ShaderLibrary& shaderLibrary,
                         uint32_t slot, GeometryReadback& readback, uint32_t depthLayout, GeometryDepthPool* pool);
// Reads the finished read-back's buffers and records the results.
void finishGeometryReadback(GeometryReadback& readback);

// For forked test children: the next call reads the settings again and sets the metadata again.
namespace GeometryProfileTesting {
void forgetSettingsInChild();
} // namespace GeometryProfileTesting

} // namespace RE64
