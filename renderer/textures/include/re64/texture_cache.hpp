#pragma once

// The texture cache. Its static members turn image files and pixels into GPU textures: each fills a
// CPU-visible upload buffer, records into the caller's command list one barrier that moves the new
// texture to the copy-destination layout and one buffer-to-texture copy per mip level, and hands the
// upload buffer to the caller, who keeps it alive until the list has executed and then moves the
// texture to the layout it is read in.
//
// Upload layout: rows at a pitch rounded up to 256 bytes, levels at offsets rounded up to 512 bytes,
// padding zero (DDS) or unwritten (RGBA), so one buffer serves all levels with one copy each.
// A pool, when given, must come with the mutex that guards it; the lock is held only around the
// buffer's creation.
//
// Reads: every lookup, eviction and read epoch runs under `textureMapMutex` for its whole call.
// A reader acquires a read epoch before it takes texture pointers or slot copies out of the map and
// releases it once the GPU work that samples them has completed; a texture retired meanwhile lives
// until no epoch open at its retirement is left. Reclaimed native textures wait in 64 recycle slots
// (at most 16 MiB of `memorySize`) for an upload of the same shape; everything else reclaimed is
// destroyed on the thread that collects it.

#include "re64/low_mip_cache_texture.hpp"
#include "re64/replacement_lookup.hpp"
#include "re64/texture.hpp"
#include "re64/texture_cache_access.hpp"
#include "re64/texture_map.hpp"
#include "re64/texture_upload.hpp"

#include "rhi/render_interface.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace RE64 {

class TextureCache : public TextureCacheAccess, public ReplacementLookup {
public:
    static constexpr uint32_t RecycleSlotCount = 64;
    static constexpr uint64_t RecycleBudgetBytes = 0x1000000; // 16 MiB of `memorySize`
    static constexpr uint64_t LastEpoch = 0xFFFFFFFFFFFFFFFEull; // the largest epoch ever issued

    TextureCache();
    ~TextureCache() override;
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The slot of `hash`, marked used in `frame`; false and index 0 for an unknown hash. Replacements
    // are not looked at.
    bool useTexture(uint64_t hash, uint64_t frame, uint32_t& textureIndex) override;
    // Whether an active pack holds `hash` itself (no older hash version is computed).
    bool hasReplacement(uint64_t hash) override;
    // The TMEM bytes of the slot of `hash`; empty for an unknown hash.
    std::vector<uint8_t> copyTextureTMEM(uint64_t hash);
    // The TMEM texture of the native texture in slot `index`, as useTexture gives it (a palette is a
    // raw TMEM load, so it has no other); null for a free slot or an index past the slots.
    rhi::RenderTexture* getTexture(uint32_t index) override;
    // Evicts the slots stale in `frame` (their hashes in `evictedHashes`, emptied first) and collects
    // the retired textures; true when any slot was evicted.
    bool evict(uint64_t frame, std::vector<uint64_t>& evictedHashes);
    uint64_t acquireTextureRead() override;
    void releaseTextureRead(uint64_t epoch) override;
    void copyTextureMap(TextureMapSnapshot& out) override;
    // Stamps, recycles or destroys the retired textures. The caller holds `textureMapMutex`.
    void collectEvictedTextures();
    // A recycled native texture of the upload's width, height, decode flag and TMEM size, taken out of
    // its slot (the lowest such slot), or null.
    std::unique_ptr<Texture> takeNativeTextureStorage(const TextureUpload& upload);
    // The replacement pool's budget; the upload thread's next publish evicts down to it.
    void setReplacementPoolMaxSize(uint64_t bytes);
    // The budget set-up gives the pool on a device reporting `deviceMemoryBytes`: 512 MiB when twice
    // the memory is below 1.5 GiB, else two thirds of twice the memory.
    static uint64_t replacementPoolSizeFor(uint64_t deviceMemoryBytes);
    void getReplacementPoolStats(uint64_t& usedBytes, uint64_t& cachedBytes, uint64_t& maxBytes);

    // A new texture from the bytes of a DDS or PNG file (told apart by their first four bytes), or
    // null when the bytes are not a usable file of either kind.
    static std::unique_ptr<Texture> loadTextureFromBytes(rhi::RenderDevice* device, rhi::RenderCommandList* commandList,
                                                         const std::vector<uint8_t>& bytes,
                                                         std::unique_ptr<rhi::RenderBuffer>& uploadBuffer,
                                                         rhi::RenderPool* pool = nullptr,
                                                         std::mutex* poolMutex = nullptr);

    // Fills `texture` with every mip level of a DDS file, in the file's own GPU format. False when
    // the file is refused or the device cannot make the texture; the texture and the caller's upload
    // buffer are then exactly as before.
    static bool setDDS(Texture* texture, rhi::RenderDevice* device, rhi::RenderCommandList* commandList,
                       const uint8_t* bytes, uint64_t byteCount, std::unique_ptr<rhi::RenderBuffer>& uploadBuffer,
                       rhi::RenderPool* pool = nullptr, std::mutex* poolMutex = nullptr);

    // Fills `texture` with 8-bit RGBA pixels, `rowPitch` bytes apart. Throws std::invalid_argument
    // for invalid arguments and std::runtime_error when the device refuses the texture, the buffer or
    // its mapping; the texture and the caller's upload buffer are then as before.
    static void setRGBA32(Texture* texture, rhi::RenderDevice* device, rhi::RenderCommandList* commandList,
                          const uint8_t* pixels, uint64_t byteCount, uint32_t width, uint32_t height,
                          uint32_t rowPitch, std::unique_ptr<rhi::RenderBuffer>& uploadBuffer,
                          rhi::RenderPool* pool = nullptr, std::mutex* poolMutex = nullptr);

    // Makes a texture for every image of a pack's low-mip cache file whose path `textures` does not
    // hold yet. The file's bytes are already laid out as the copies read them, so they become the
    // upload buffer unchanged; one barrier command and one copy per level are recorded. False when
    // the file is refused as a whole, the device lacks what it needs, or the device refuses a texture,
    // the buffer or its mapping (printing one line then); `uploadBuffer`, `textures` and
    // `memoryBytes` are then exactly as before and nothing is recorded.
    static bool setLowMipCache(rhi::RenderDevice* device, rhi::RenderCommandList* commandList, const uint8_t* bytes,
                               uint64_t byteCount, std::unique_ptr<rhi::RenderBuffer>& uploadBuffer,
                               std::unordered_map<std::string, LowMipCacheTexture>& textures, uint64_t& memoryBytes);

    // Declared before `recycledTextures` so that the recycle slots are emptied before the map goes.
    TextureMap textureMap;     // guarded by textureMapMutex, with its replacement map
    std::mutex textureMapMutex;
    uint64_t lastReadEpoch = 0;             // guarded by textureMapMutex; 0 before the first
    std::vector<uint64_t> activeReadEpochs; // guarded by textureMapMutex; ascending
    uint64_t reclaimedTextureCount = 0;     // guarded by textureMapMutex; retired textures destroyed
    std::array<std::unique_ptr<Texture>, RecycleSlotCount> recycledTextures; // guarded by textureMapMutex
    uint64_t recycledBytes = 0;             // guarded by textureMapMutex; `memorySize` in the slots
    uint64_t reusedNativeTextureCount = 0;  // guarded by textureMapMutex; recycled textures taken
};

} // namespace RE64
