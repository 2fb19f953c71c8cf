#pragma once

// What the full sync asks of the texture manager when it prepares the tiles of a closed workload:
// textures of TMEM contents, of a whole TMEM range, or only a use of a texture already known by its
// hash; and forgetting the hashes the texture cache evicted. Each upload is stamped with the
// workload's submission counter and returns the hash the tile samples by. The texture manager
// implements this interface; the frame state points at it (none: no tile can be prepared).

#include "re64/load_tile.hpp"

#include <cstdint>
#include <vector>

namespace RE64 {

class DisplayListSink;
class TextureLookup;

class TextureUploads {
public:
    virtual ~TextureUploads() = default;
    // The texture of the tile's TMEM contents (the RDP's, of the display lists' side of the state);
    // its hash.
    virtual uint64_t uploadTexture(DisplayListSink& lists, const LoadTile& tile, TextureLookup* textureCache,
                                   uint64_t submission, uint32_t width, uint32_t height, uint32_t tlutMode) = 0;
    // The raw TMEM bytes [tmemStart, tmemStart + tmemSize) for shaders that sample TMEM itself (a
    // tile larger than TMEM, or a palette); its hash.
    virtual uint64_t uploadTMEM(DisplayListSink& lists, const LoadTile& tile, TextureLookup* textureCache,
                                uint64_t submission, uint32_t tmemStart, uint32_t tmemSize, uint32_t width,
                                uint32_t height, uint32_t tlutMode) = 0;
    // Marks the texture already known by `hash` used by this submission.
    virtual void uploadEmpty(DisplayListSink& lists, TextureLookup* textureCache, uint64_t submission, uint32_t width,
                             uint32_t height, uint64_t hash) = 0;
    virtual void removeHashes(const std::vector<uint64_t>& hashes) = 0;
};

} // namespace RE64
