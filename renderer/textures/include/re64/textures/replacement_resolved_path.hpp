#pragma once

// How a pack's database entry loads and samples its image, and one entry resolved for one pack: the
// record the replacement maps and the upload thread's queues carry.

#include <cstdint>
#include <string>

namespace RE64 {

enum class ReplacementOperation : uint32_t {
    Preload = 0, // loaded with the pack and kept
    Stream = 1,  // loaded on the stream threads when first needed
    Stall = 2,   // loaded by the upload thread when first needed
    Auto = 3,    // decided by the database's filters and default
};

enum class ReplacementShift : uint32_t {
    None = 0,
    Half = 1, // sampled half a texel shifted
    Auto = 2, // decided by the database's filters and default
};

struct ReplacementResolvedPath {
    uint32_t directoryIndex = 0; // the pack
    // The database hash; the texture-map key of the load once collected for a load.
    uint64_t hash = 0;
    std::string relativePath;    // image file inside the pack
    ReplacementOperation operation = ReplacementOperation::Preload;         // auto resolved
    ReplacementOperation databaseOperation = ReplacementOperation::Preload; // as the database stores it
    ReplacementShift shift = ReplacementShift::None;                        // auto resolved
    ReplacementShift databaseShift = ReplacementShift::None;                // as the database stores it
    bool preserveOriginalAlpha = false;
    uint32_t horizontalCellWidth = 0; // 0 to 255
};

} // namespace RE64
