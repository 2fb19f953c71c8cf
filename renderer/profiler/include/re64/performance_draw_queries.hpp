#pragma once

// Per-draw GPU profiling as the framebuffer renderer feeds it: a context of timestamp queries that
// brackets each raster operation with two queries and one record. The profiler stays free of the
// render interface: GPU objects are only pointed at, and rectangles travel as plain integers.

#include <cstdint>

namespace rhi {
class RenderQueryPool;
} // namespace rhi

namespace RE64 {

// What the renderer remembers of one draw for per-draw profiling: the draw call's owner and, for up
// to two of its tiles in use, what was sampled.
struct PerformanceDrawProfile {
    struct Texture {
        uint64_t hash = 0;
        uint32_t gpuTileFlags = 0;
        uint32_t sampledWidth = 0;
        uint32_t sampledHeight = 0;
        uint32_t resolvedWidth = 0;
        uint32_t resolvedHeight = 0;
    };

    uint64_t ownerIdentity = 0;
    uint32_t textureCount = 0; // 0..2
    Texture textures[2];
};

// One bracketed operation: the pair of queries from `queryIndex` holds its start and end.
struct PerformanceDrawQueryRecord {
    uint64_t workloadIdentity = 0;
    const char* name = nullptr; // static text
    uint32_t queryIndex = 0;
    uint32_t instanceIndex = 0;
    uint32_t triangleCount = 0;
    uint64_t shaderHash = 0;
    uint32_t drawFlags = 0;
    int32_t scissor[4] = {}; // left, top, right, bottom
    uint32_t targetWidth = 0;
    uint32_t targetHeight = 0;
    uint32_t descriptionWords[5] = {}; // combiner low, high, other mode low, high, flags
    PerformanceDrawProfile profile;
};

// Filled by the caller for one framebuffer, then by the renderer as it records. An operation gets
// its queries only when no leading operations are left to skip, the pool and the records exist, a
// record is free and two queries remain.
struct PerformanceDrawQueryContext {
    rhi::RenderQueryPool* queryPool = nullptr;
    PerformanceDrawQueryRecord* records = nullptr;
    uint32_t recordCapacity = 0;
    uint32_t recordCount = 0;
    uint32_t skipCount = 0;
    uint32_t nextQueryIndex = 0;
    uint32_t queryCount = 0;
    uint64_t workloadIdentity = 0;
};

} // namespace RE64
