#pragma once

// The passes of one workload's CPU geometry capture, shared by the capture's entry and its passes.

#include "re64/frame/geometry_records.hpp"

#include <cstdint>

namespace RE64 {

struct GameFrameMap;
struct Workload;

// The most vertices a capture takes; the per-thread scratch holds one entry for each.
inline constexpr uint32_t GeometryMaxVertices = 32'768;
inline constexpr uint64_t GeometryMaxIndexBytes = 786'432;

// The modification list's last override of each vertex, reused by every capture on its thread.
struct GeometryScratch {
    uint32_t screenXY[GeometryMaxVertices]; // X in the high 16 bits, Y in the low, signed quarter pixels
    uint32_t depth[GeometryMaxVertices];    // 16.16 fixed point
    uint8_t flags[GeometryMaxVertices];     // bit 0 screen XY, bit 1 depth
};
static_assert(sizeof(GeometryScratch) == 294'912);

struct GeometryCapture {
    const Workload& workload;
    const GameFrameMap& frameMap;
    uint32_t workloadIndex;
    uint64_t outputNumber;
    float currentWeight;
    bool worldInterpolated;
    bool viewProjectionInterpolated;
    GeometryScratch& scratch;
    GeometryRecords& records;

    // The key of an item of this capture: the output number over the item's index.
    uint64_t key(uint64_t index) const { return outputNumber << 32 | (index & 0xFFFFFFFFu); }
};

void captureModifications(GeometryCapture& capture);
void captureVertices(GeometryCapture& capture);
void captureIndices(GeometryCapture& capture);
// Returns the number of depth-tested draws.
uint32_t captureDraws(GeometryCapture& capture);

} // namespace RE64
