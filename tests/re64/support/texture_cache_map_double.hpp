#pragma once

// A texture cache for tests: textures added by hand into numbered slots, found by hash through a
// map. It keeps the cache's contract (read epochs, use marks, the copied texture map) without an
// upload thread or GPU decoding; the test makes the GPU textures, or leaves them absent where only
// sizes matter. Every call takes the double's mutex.

#include "re64/passes/texture_cache_access.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace re64_test {

class TextureCacheMapDouble : public RE64::TextureCacheAccess {
public:
    struct SlotSetup {
        std::unique_ptr<RE64::Texture> texture;
        std::unique_ptr<RE64::Texture> replacement;
        bool replacementFlag = false;
        bool preserveOriginalAlpha = false;
        uint32_t cellWidth = 0;
    };

    // Puts a slot's textures under `hash` and returns the slot (slots are numbered in order of
    // addition). Bumps the slot's version.
    uint32_t add(uint64_t hash, SlotSetup setup);
    // A slot without any texture, known under `hash`: lookups succeed, the snapshot has no texture.
    uint32_t addEmpty(uint64_t hash);
    void setReplacementsEnabled(bool enabled);
    void setReservedDescriptors(uint32_t count);
    // The next epoch handed out, to reach the end of the epoch counter.
    void setNextEpoch(uint64_t epoch);

    uint64_t acquireTextureRead() override;
    void releaseTextureRead(uint64_t read) override;
    bool useTexture(uint64_t hash, uint64_t submissionId, uint32_t& textureSlot) override;
    // The slot's decoded native texture.
    rhi::RenderTexture* getTexture(uint32_t textureSlot) override;
    void copyTextureMap(RE64::TextureMapSnapshot& out) override;

    // Every successful lookup, in order: (hash, submission).
    std::vector<std::pair<uint64_t, uint64_t>> uses() const;
    size_t openReads() const;
    const RE64::Texture* texture(uint32_t slot) const;
    const RE64::Texture* replacement(uint32_t slot) const;

private:
    struct Slot {
        SlotSetup setup;
        uint32_t version = 0;
    };

    mutable std::mutex mutex;
    std::map<uint64_t, uint32_t> slotsByHash;          // guarded by mutex
    std::vector<Slot> slots;                           // guarded by mutex
    std::vector<std::pair<uint64_t, uint64_t>> useLog; // guarded by mutex
    std::set<uint64_t> reads;                          // guarded by mutex
    uint64_t epoch = 0;                                // guarded by mutex
    uint32_t reservedDescriptors = 0;                  // guarded by mutex
    bool replacementsEnabled = true;                   // guarded by mutex
};

} // namespace re64_test
