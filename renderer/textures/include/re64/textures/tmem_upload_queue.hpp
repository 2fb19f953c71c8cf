#pragma once

// Where the texture manager sends the TMEM loads it has not uploaded yet: the texture cache's
// upload queue, called on the graphics thread.

#include "re64/load_tile.hpp"

#include <cstdint>

namespace RE64 {

class TMEMUploadQueue {
public:
    virtual ~TMEMUploadQueue() = default;
    // One load: `bytes` (4096 of them) or none (null or a count of 0) for an empty texture;
    // `decodeTMEM` asks for an RGBA8 texture decoded by the tile's format.
    virtual void queueGPUUploadTMEM(uint64_t hash, uint64_t creationFrame, const uint8_t* bytes, int32_t byteCount,
                                    int32_t width, int32_t height, uint32_t tlut, const LoadTile& loadTile,
                                    bool decodeTMEM) = 0;
};

} // namespace RE64
