#pragma once

// Geometry profiling as frame rendering calls it. For a sampled workload `profileGeometry` opens an
// attachment group and writes the CPU record file (what the game submitted, where the CPU vertex
// pipeline placed each vertex, the rebuild from the transforms, the rebuild as this frame draws it,
// the index list and the depth-tested draws) and reports every draw's material as events. Its result
// tells frame rendering to take the GPU read-back and depth captures of the same workload.
//
// Its settings are re64/geometry_settings.hpp.

#include "re64/common/geometry_settings.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace rhi {
class RenderBuffer;
enum class RenderTextureLayout : uint32_t;
struct RenderMultisampling;
struct RenderRect;
struct RenderViewport;
} // namespace rhi

namespace RE64 {

class RenderTarget;
class RenderWorker;
class ShaderLibrary;
struct GameFrameMap;
struct Workload;

struct GeometryDepthStorage;

// One depth image recorded for a captured workload: where the copy lands and its shape.
struct GeometryDepthReadback {
    std::shared_ptr<GeometryDepthStorage> storage;
    uint32_t pairIndex = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t sampleCount = 0;
};

// One workload's geometry read-back, from its CPU capture to the GPU file. Holds the capture's
// attachment group until a later stage seals it; a group still held when the record is cleared or
// destroyed is sealed as failed, so an abandoned capture never keeps later ones out.
struct GeometryReadback {
    uint64_t attachmentGroup = 0;
    bool succeeded = true; // cleared by any failure of the GPU or depth stage
    std::unique_ptr<rhi::RenderBuffer> buffer; // host-readable copy of the GPU positions
    uint64_t workloadId = 0;
    uint64_t outputNumber = 0;
    uint32_t vertexCount = 0;
    bool pending = false; // a GPU stage was recorded and waits for `finishGeometryReadback`
    std::vector<GeometryDepthReadback> depthReadbacks;

    GeometryReadback();
    GeometryReadback(GeometryReadback&& other) noexcept;
    GeometryReadback& operator=(GeometryReadback&& other) noexcept;
    GeometryReadback(const GeometryReadback&) = delete;
    GeometryReadback& operator=(const GeometryReadback&) = delete;
    ~GeometryReadback();

    // Back to a fresh record: the depth copies and the buffer released, a held group sealed as failed.
    void clear();
    // Gives up the group without sealing it.
    uint64_t takeGroup();
};

// Owned by the workload queue; holds the depth captures' resources (geometry_depth.hpp).
class GeometryDepthPool;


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

// Records, on the worker's list, a copy of the workload's GPU clip-space positions (the first output
// buffer, one float4 per vertex) into a new host-readable buffer; none when the workload has no
// vertices, the positions were not computed for all of them, or the buffer cannot be made.
std::unique_ptr<rhi::RenderBuffer> recordGeometryReadback(RenderWorker* worker, const Workload& workload);
// Records the copy of one framebuffer pair's depth target into a host-readable image of per-pixel
// depth extremes, when coverage is on; the target goes back to `layout`. Refusals clear the
// read-back's success and are reported, never thrown.
void recordGeometryDepth(RenderWorker* worker, RenderTarget& depthTarget, const ShaderLibrary& shaderLibrary,
                         uint32_t pairIndex, GeometryReadback& readback, rhi::RenderTextureLayout layout,
                         GeometryDepthPool* pool);
// After the GPU finished the recorded work: writes the GPU record file and the depth images, seals
// the group with the stage's result and clears the record. Nothing when no stage is pending.
void finishGeometryReadback(GeometryReadback& readback);
// Hands the read-back's depth images to the attachment writer and drops them.
void finishGeometryDepth(GeometryReadback& readback);

// The raster state of one indexed draw as the framebuffer renderer sets it up, as thirteen events of
// the capture recorded last on this thread; nothing unless that capture goes on to the GPU stage.
void profileGeometryRasterState(uint32_t instanceIndex, uint32_t nativeWidth, uint32_t nativeHeight,
                                const rhi::RenderViewport& viewport, const rhi::RenderRect& scissor, float scaleX,
                                float scaleY, float offsetX, float offsetY, uint32_t descriptionFlags,
                                float primitiveDepthZ, float primitiveDepthDeltaZ,
                                const rhi::RenderMultisampling& multisampling);
// The draw of `instanceIndex` was recorded; under the same gate.
void profileGeometryRasterSubmitted(uint32_t instanceIndex);

// For tests: the next call reads the settings again and sets the metadata again (in a forked child,
// or in a test that sets the variables and forgets them again before the code under test runs).
namespace GeometryProfileTesting {
void forgetSettingsInChild();
} // namespace GeometryProfileTesting

} // namespace RE64
