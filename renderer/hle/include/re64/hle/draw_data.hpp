#pragma once

// The CPU side of a workload's geometry, which the RSP and RDP models append to while the display
// lists run.

#include "re64/hle/camera_acquisition.hpp"
#include "re64/hle/draw_call_tile.hpp"
#include "re64/hle/f3dqrn_records.hpp"
#include "re64/hle/interop_draw.hpp"
#include "re64/hle/interop_rsp.hpp"
#include "re64/hle/load_operation.hpp"
#include "re64/common/math.hpp"
#include "re64/hle/transform_group.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace RE64 {

// The CPU lists of one workload, in their fixed order: positions 0 to 63 (draw_data_lists.hpp
// describes each one: element, writer, range, buffer pair and whether a retained interpolation
// source keeps it). The RSP and RDP state append to them while the display lists run; the
// render-side processors fill the drawn lists before a frame is rendered. A list's index 0 is made
// valid by Workload::resetDrawData, so an index list may point there by default.
struct DrawData {
    // Per vertex: three floats of position and velocity, two of texture coordinate and its velocity.
    std::vector<float> positions;          // 0
    std::vector<float> velocities;         // 1
    std::vector<float> texcoords;          // 2
    std::vector<float> texcoordVelocities; // 3
    std::vector<uint8_t> colors;           // 4: four bytes, the colour, or the normal and alpha
    std::vector<uint16_t> viewProjIndices; // 5
    std::vector<uint16_t> worldIndices;    // 6: one per vertex, its length is the vertex count
    std::vector<uint16_t> fogIndices;      // 7
    std::vector<uint16_t> lightIndices;    // 8
    std::vector<uint8_t> lightCounts;      // 9
    std::vector<uint16_t> lookAtIndices;   // 10
    std::vector<uint32_t> faceIndices;     // 11: three per triangle
    std::vector<uint32_t> positionOverrides; // 12: four words per modification
    std::vector<CameraAcquisition> cameraAcquisitions; // 13
    std::vector<uint32_t> positionOverrideIndices;     // 14
    std::vector<float4> clipPositions;                 // 15
    std::vector<float3> screenPositions;               // 16
    // Per draw call.
    std::vector<interop::RDPParams> rdpParams;       // 17
    std::vector<interop::ExtraParams> extraParams;   // 18
    std::vector<interop::RenderParams> renderParams; // 19
    // Per projection.
    std::vector<interop::float4x4> viewTransforms;     // 20
    std::vector<interop::float4x4> projTransforms;     // 21
    std::vector<interop::float4x4> viewProjTransforms; // 22
    // The projections as drawn (this frame and the one before) and their scales, filled on the
    // render side before a frame is rendered.
    std::vector<interop::float4x4> drawnViewTransforms;         // 23
    std::vector<interop::float4x4> drawnProjTransforms;         // 24
    std::vector<interop::float4x4> drawnViewProjTransforms;     // 25
    std::vector<float> projectionScales;                        // 26
    std::vector<interop::float4x4> prevDrawnViewTransforms;     // 27
    std::vector<interop::float4x4> prevDrawnProjTransforms;     // 28
    std::vector<interop::float4x4> prevDrawnViewProjTransforms; // 29
    // Per world transform.
    std::vector<interop::float4x4> worldTransforms;            // 30
    std::vector<uint32_t> transformCameraIndices;              // 31: NoCamera, or the transform of its camera
    std::vector<F3DQRNBillboardAnchor> billboardAnchors;       // 32
    std::vector<F3DQRNTracerTransform> tracerTransforms;       // 33
    std::vector<interop::float4x4> modelTransforms;            // 34
    // The world transforms of the modern lighting path, and the three lists drawn from them for
    // the second transform set of the GPU copies.
    std::vector<interop::float4x4> modernWorldTransforms;           // 35
    std::vector<interop::float4x4> drawnModernWorldTransforms;      // 36
    std::vector<interop::float4x4> drawnModernPrevWorldTransforms;  // 37
    std::vector<interop::float4x4> drawnModernInvTWorldTransforms;  // 38
    std::vector<uint8_t> modelTransformFlags; // 39: non-zero, modelTransforms holds the model matrix
    // The world transforms as drawn, for the first transform set.
    std::vector<interop::float4x4> drawnPrevWorldTransforms; // 40
    std::vector<interop::float4x4> drawnInvTWorldTransforms; // 41
    std::vector<interop::float4x4> drawnWorldTransforms;     // 42
    // Per tile.
    std::vector<interop::RDPTile> rdpTiles;      // 43
    std::vector<interop::RDPTile> drawnRdpTiles; // 44
    std::vector<interop::GPUTile> gpuTiles;      // 45
    std::vector<DrawCallTile> callTiles;         // 46
    // Per projection: viewport, clip ratios and viewport origin.
    std::vector<interop::RSPViewport> viewports;     // 47
    std::vector<std::array<int16_t, 4>> clipRatios;  // 48
    std::vector<uint16_t> viewportOrigins;           // 49
    // RSP records the vertices point at.
    std::vector<interop::RSPFog> rspFogs;             // 50
    std::vector<interop::RSPLight> rspLights;         // 51
    std::vector<interop::RSPLookAt> rspLookAts;       // 52
    std::vector<interop::RSPLookAt> drawnRspLookAts;  // 53
    std::vector<LoadOperation> loadOperations;        // 54
    // Raw RDP triangles and rectangles: four, two and four floats per vertex.
    std::vector<float> rdpPositions;  // 55
    std::vector<float> rdpTexcoords;  // 56
    std::vector<float> rdpColors;     // 57
    std::vector<TransformGroup> transformGroups;           // 58
    std::vector<uint32_t> transformGroupIndices;           // 59
    std::vector<uint32_t> projectionGroupIndices;          // 60
    std::vector<uint32_t> transformAddresses;              // 61
    std::vector<uint32_t> transformPhysicalAddresses;      // 62
    std::vector<TextureScrollTriangle> textureScrollTriangles; // 63
    // RDRAM address of a matrix to the projection or transform record loaded from it.
    std::multimap<uint32_t, uint32_t> transformAddressMap;

    static constexpr uint32_t NoCamera = 0xFFFFFFFFu;

    size_t vertexCount() const { return worldIndices.size(); }
    // Whether every per-vertex list holds vertex v. Inline and without a branch per list: every
    // drawn triangle asks.
    bool holdsVertex(uint64_t v) const {
        const uint64_t n = v + 1;
        return holds<1>(worldIndices, n) & holds<3>(positions, n) & holds<3>(velocities, n) & holds<2>(texcoords, n) &
               holds<2>(texcoordVelocities, n) & holds<4>(colors, n) & holds<1>(viewProjIndices, n) &
               holds<1>(fogIndices, n) & holds<1>(lightIndices, n) & holds<1>(lightCounts, n) &
               holds<1>(lookAtIndices, n) & holds<1>(clipPositions, n) & holds<1>(screenPositions, n);
    }
    // Records a screen-position override of vertex i (kind 1: screen XY, 2: screen Z) and returns
    // the word index of its four-word record {vertex, kind mask, XY value, Z value}; one record per
    // vertex. Throws "Invalid RSP position override" for a vertex outside the draw data or another kind.
    uint32_t setPositionOverride(uint32_t i, uint32_t kind, uint32_t value);

private:
    // Whether the list has room for n vertices of perVertex elements.
    template <uint64_t perVertex, typename T> static bool holds(const std::vector<T>& list, uint64_t n) {
        return n * perVertex <= list.size();
    }
};

} // namespace RE64
