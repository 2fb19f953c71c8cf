#pragma once

// The frame state's texture uploads: every tile a workload samples gets the texture-map key of what
// it reads, and each key is uploaded through the texture cache once, until the cache evicts it.
//
// Keys: a texture load is keyed by the current TMEM hash version with the draw's TLUT mode
// (TMEMHasher). A raw TMEM load (a tile larger than TMEM, or a palette for a reinterpretation) is
// keyed by XXH3-64, seeded apart from the TMEM hash, over the bytes of the range (clamped to TMEM)
// followed by the requested start and size, the width, height and TLUT mode and every field of the
// tile; its upload holds those bytes at their own TMEM addresses and zeros elsewhere, so textures
// with equal keys hold equal bytes.
//
// The texture cache given with each call must take TMEM uploads (TMEMUploadQueue); the texture
// cache of the renderer does. Graphics thread only: the set is not guarded.

#include "re64/frame/texture_uploads.hpp"

#include <cstdint>
#include <set>
#include <vector>

namespace RE64 {

class TextureManager final : public TextureUploads {
public:
    static constexpr uint32_t TMEMBytes = 4096;

    // Texture of the tile in `state.rdp->tmem`, decoded on the GPU.
    uint64_t uploadTexture(DisplayListSink& state, const LoadTile& tile, TextureLookup* textureCache,
                           uint64_t submission, uint32_t width, uint32_t height, uint32_t tlutMode) override;
    // TMEM [tmemStart, tmemStart + tmemSize), clamped to 4096 bytes, uploaded raw. Throws
    // std::invalid_argument naming the range for a start at or past 4096 or a size of 0; nothing is
    // queued then.
    uint64_t uploadTMEM(DisplayListSink& state, const LoadTile& tile, TextureLookup* textureCache,
                        uint64_t submission, uint32_t tmemStart, uint32_t tmemSize, uint32_t width, uint32_t height,
                        uint32_t tlutMode) override;
    // A texture known only by its hash: if it was never uploaded, an empty one (zeros decoded with an
    // all-zero tile and no TLUT) stands for it.
    void uploadEmpty(DisplayListSink& state, TextureLookup* textureCache, uint64_t submission, uint32_t width,
                     uint32_t height, uint64_t hash) override;
    void removeHashes(const std::vector<uint64_t>& hashes) override;

    // Forgets every uploaded hash (the frame state's reset).
    void reset() { uploadedHashes.clear(); }
    bool uploaded(uint64_t hash) const { return uploadedHashes.count(hash) != 0; }
    size_t uploadedCount() const { return uploadedHashes.size(); }

    // The key of a raw load, as above; `tmem` holds 4096 bytes and the range is already checked.
    static uint64_t rawKey(const uint8_t* tmem, uint32_t tmemStart, uint32_t tmemSize, const LoadTile& tile,
                           uint32_t width, uint32_t height, uint32_t tlutMode);

private:
    // Queues the upload through the cache and records the hash; the hash is recorded only once the
    // cache took it.
    void queue(TextureLookup* textureCache, uint64_t hash, uint64_t submission, const uint8_t* bytes, uint32_t width,
               uint32_t height, uint32_t tlutMode, const LoadTile& tile, bool decode);

    std::set<uint64_t> uploadedHashes; // graphics thread only
};

} // namespace RE64
