#pragma once

// One TMEM upload queued by the texture manager on the graphics thread for the texture cache's upload
// thread.

#include "re64/load_tile.hpp"

#include <cstdint>
#include <vector>

namespace RE64 {

struct TextureUpload {
    uint64_t hash = 0;          // texture-map key of the load (its TMEM hash; the TMEM key of a raw load)
    uint64_t creationFrame = 0; // workload that loaded it
    int32_t width = 0;          // texels of the tile
    int32_t height = 0;
    uint32_t tlut = 0;          // TLUT mode of the load
    LoadTile loadTile;
    std::vector<uint8_t> bytesTMEM; // 4096 TMEM bytes, or none for an empty texture
    bool decodeTMEM = false;        // decode the TMEM into an RGBA8 texture on the GPU
};

} // namespace RE64
