#pragma once

// The texture cache's slots: every texture the game loaded into TMEM, found by its hash, addressed in
// draws by its slot index, with the replacement from a texture pack attached to it, if any. Slots
// unused for a while are evicted and their indices reused before the slot arrays grow.
//
// The per-slot members are parallel arrays, one entry per slot, so the framebuffer renderer copies
// each in one piece (`copyTo`). Nothing here locks: the texture cache holds its texture-map mutex
// around every call and every access to the members, except `replacementMapEnabled`, which the
// developer shortcut flips without it.
//
// Frames are the renderer's workload numbers; all frame arithmetic is unsigned 64-bit. The map owns
// the native textures of its slots and of `evictedTextures` (destroying what it still holds when
// destroyed); it never owns replacements, which belong to `replacementMap`.

#include "re64/common/math.hpp"
#include "re64/textures/replacement_map.hpp"
#include "re64/passes/texture.hpp"
#include "re64/passes/texture_cache_access.hpp"

#include <atomic>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <utility>
#include <vector>

namespace RE64 {

class TextureMap {
public:
    using AccessList = std::list<std::pair<uint32_t, uint64_t>>; // slot, frame of its last use

    TextureMap() = default;
    ~TextureMap();
    TextureMap(const TextureMap&) = delete;
    TextureMap& operator=(const TextureMap&) = delete;

    // Occupies a slot with `texture` (owned from now on) under `hash`. Throws std::invalid_argument
    // for a null texture or a hash the map holds, changing nothing.
    void add(uint64_t hash, uint64_t creationFrame, Texture* texture);
    // Attaches `replacement` to the slot of `hash`; nothing for an unknown hash. The slot holds a
    // reference on every texture the replacement map pools, whatever `referenced` says, so a pooled
    // texture is never evicted while shown; resident and low-mip textures take none. Throws
    // std::invalid_argument "Replacement atlas cells require valid native bounds and integer scaling"
    // when `horizontalCellWidth` is above 255 or wider than the native texture, or, when not 0, the
    // replacement is not a whole multiple of the native size; the slot is unchanged.
    void replace(uint64_t hash, Texture* replacement, bool shiftedHalf, bool referenced, bool preserveOriginalAlpha,
                 uint32_t horizontalCellWidth);
    // Whether `replace` would take `replacement` with `horizontalCellWidth` for the slot of `hash`
    // (true for an unknown hash, which `replace` ignores).
    bool fitsAtlas(uint64_t hash, const Texture& replacement, uint32_t horizontalCellWidth) const;
    // Finds the slot of `hash` and marks it used in `frame`. False for an unknown hash: index 0,
    // identity scale, no mipmaps, no shift; `textureReplaced` and `textureDimensions` untouched.
    bool use(uint64_t hash, uint64_t frame, uint32_t& textureIndex, float2& textureScale, float3& textureDimensions,
             bool& textureReplaced, bool& hasMipmaps, bool& shiftedHalf);
    // Moves the occupied `slot` to the front of the access list with last use `frame`.
    void markUsed(uint32_t slot, uint64_t frame);
    Texture* get(uint32_t index) const { return textures[index]; } // no bounds check; null: free slot
    uint64_t getMaxIndex() const { return textures.size(); }
    // Frees the slots whose keep time has passed in `frame`: at least 8 frames after the last use, up
    // to 128 the longer the slot has been in use. Their textures go to `evictedTextures`, their
    // hashes to `evictedHashes` (cleared first). True when any slot was freed.
    bool evict(uint64_t frame, std::vector<uint64_t>& evictedHashes);
    // Detaches every replacement.
    void clearReplacements();
    // Makes `active` (one state per loaded pack) the packs' active states. When any changed, every
    // replacement is detached, the packs' pending paths are dropped, `missing` is emptied, and each
    // cached load gets the replacement of the last active pack again: installed at once when its
    // image is loaded and fits the slot's atlas cells, otherwise appended to `missing` (hash = the
    // load's key) for the upload thread to stream, load or refuse. True when any state changed.
    // Throws std::invalid_argument "Replacement activation does not match mounted directories" when
    // `active` has another size than the loaded packs.
    bool activateReplacementDirectories(const std::vector<bool>& active, std::vector<ReplacementResolvedPath>& missing);
    // Copies what the framebuffer renderer reads into `out`, reusing its storage.
    void copyTo(TextureMapSnapshot& out) const;

    std::unordered_map<uint64_t, uint32_t> hashMap;
    std::vector<Texture*> textures;
    std::vector<float3> cachedTextureDimensions;
    std::vector<Texture*> replacementTextures;
    std::vector<float3> replacementDimensions; // width, height, mip levels
    std::vector<bool> replacementShifted;
    std::vector<bool> replacementPreserveAlpha;
    std::vector<uint32_t> replacementCellWidths;
    std::vector<bool> replacementReferenced;
    std::vector<float2> textureScales;
    std::vector<uint64_t> hashes;
    std::vector<uint32_t> freeSpaces; // the last pushed is reused first
    std::vector<uint32_t> versions;
    std::vector<uint64_t> creationFrames;
    uint32_t globalVersion = 0;
    AccessList accessList; // most recently used first
    std::vector<AccessList::iterator> accessIterators;
    std::vector<Texture*> evictedTextures;
    ReplacementMap replacementMap;
    std::atomic<bool> replacementMapEnabled{true};

private:
    void detachReplacement(uint32_t slot);
};

} // namespace RE64
