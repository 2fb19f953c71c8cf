// The reading side of the texture cache: lookups for draws, eviction, read epochs and the recycling
// of reclaimed native textures. Every public operation holds `textureMapMutex` for its whole run.

#include "re64/textures/texture_cache.hpp"

#include "re64/performance_profiler.hpp"

#include <algorithm>
#include <stdexcept>

namespace RE64 {

bool TextureCache::useTexture(uint64_t hash, uint64_t frame, uint32_t& textureIndex) {
    std::lock_guard lock(textureMapMutex);
    const auto found = textureMap.hashMap.find(hash);
    if (found == textureMap.hashMap.end()) {
        textureIndex = 0;
        return false;
    }
    textureIndex = found->second;
    textureMap.markUsed(found->second, frame);
    return true;
}

bool TextureCache::hasReplacement(uint64_t hash) {
    std::lock_guard lock(textureMapMutex);
    const ReplacementMap& replacements = textureMap.replacementMap;
    const size_t packs = std::min(replacements.directories.size(), replacements.resolvedPaths.size());
    for (size_t i = packs; i-- > 0;) {
        if (replacements.directories[i].active && replacements.resolvedPaths[i].count(hash) != 0) {
            return true;
        }
    }
    return false;
}

std::vector<uint8_t> TextureCache::copyTextureTMEM(uint64_t hash) {
    std::lock_guard lock(textureMapMutex);
    const auto found = textureMap.hashMap.find(hash);
    if (found == textureMap.hashMap.end()) {
        return {};
    }
    return textureMap.textures[found->second]->bytesTMEM;
}

rhi::RenderTexture* TextureCache::getTexture(uint32_t index) {
    std::lock_guard lock(textureMapMutex);
    if (index >= textureMap.getMaxIndex()) {
        return nullptr; // as for a free slot: the lookup interface promises null when there is none
    }
    const Texture* texture = textureMap.get(index);
    return texture != nullptr ? texture->tmem.get() : nullptr;
}

rhi::RenderTexture* TextureCache::useTextureResource(uint64_t hash, uint64_t frame) {
    std::lock_guard lock(textureMapMutex);
    const auto found = textureMap.hashMap.find(hash);
    if (found == textureMap.hashMap.end()) {
        return nullptr;
    }
    textureMap.markUsed(found->second, frame);
    const Texture* texture = textureMap.get(found->second);
    return texture != nullptr ? texture->tmem.get() : nullptr;
}

bool TextureCache::evict(uint64_t frame, std::vector<uint64_t>& evictedHashes) {
    std::lock_guard lock(textureMapMutex);
    const bool evicted = textureMap.evict(frame, evictedHashes);
    collectEvictedTextures();
    // Dropped uploads never reached the map: the texture manager forgets them as it forgets evicted
    // ones, so it uploads them again.
    const bool dropped = !droppedUploadHashes.empty();
    evictedHashes.insert(evictedHashes.end(), droppedUploadHashes.begin(), droppedUploadHashes.end());
    droppedUploadHashes.clear();
    return evicted || dropped;
}

uint64_t TextureCache::acquireTextureRead() {
    std::lock_guard lock(textureMapMutex);
    collectEvictedTextures();
    if (lastReadEpoch == LastEpoch) {
        throw std::overflow_error("Texture snapshot epoch exhausted");
    }
    lastReadEpoch++;
    activeReadEpochs.push_back(lastReadEpoch); // larger than any before: the order holds
    return lastReadEpoch;
}

void TextureCache::releaseTextureRead(uint64_t epoch) {
    std::lock_guard lock(textureMapMutex);
    const auto found = std::lower_bound(activeReadEpochs.begin(), activeReadEpochs.end(), epoch);
    if (found == activeReadEpochs.end() || *found != epoch) {
        throw std::logic_error("Unknown or already retired texture snapshot");
    }
    activeReadEpochs.erase(found);
    collectEvictedTextures();
}

void TextureCache::copyTextureMap(TextureMapSnapshot& out) {
    std::lock_guard lock(textureMapMutex);
    textureMap.copyTo(out);
}

void TextureCache::collectEvictedTextures() {
    // Readers holding an epoch at or above the horizon may still use what was retired up to it.
    const uint64_t horizon = activeReadEpochs.empty() ? lastReadEpoch + 1 : activeReadEpochs.front();
    uint64_t retiredBytes = 0;
    std::vector<Texture*>& retired = textureMap.evictedTextures;
    size_t kept = 0;
    for (Texture* texture : retired) {
        if (texture->retiredEpoch == Texture::NotRetired) {
            texture->retiredEpoch = lastReadEpoch;
        }
        if (texture->retiredEpoch >= horizon) {
            retiredBytes += texture->memorySize;
            retired[kept++] = texture;
            continue;
        }
        // Only native textures carry TMEM; replacements are never recycled.
        const auto emptySlot = std::find(recycledTextures.begin(), recycledTextures.end(), nullptr);
        if (texture->tmem != nullptr && texture->memorySize <= RecycleBudgetBytes - recycledBytes &&
            emptySlot != recycledTextures.end()) {
            emptySlot->reset(texture);
            recycledBytes += texture->memorySize;
        } else {
            delete texture;
            reclaimedTextureCount++;
        }
    }
    retired.resize(kept);

    PerformanceProfiler::recordCounter("Texture.Lifetime.ActiveReaders", double(activeReadEpochs.size()), 0, 0, 0);
    PerformanceProfiler::recordCounter("Texture.Lifetime.RetiredTextures", double(retired.size()), 0, 0, 0);
    PerformanceProfiler::recordCounter("Texture.Lifetime.RetiredBytes", double(retiredBytes), 0, 0, 0);
    PerformanceProfiler::recordCounter("Texture.Lifetime.ReclaimedTextures", double(reclaimedTextureCount), 0, 0, 0);
    PerformanceProfiler::recordCounter("Texture.Lifetime.RecyclePayloadBytes", double(recycledBytes), 0, 0, 0);
    PerformanceProfiler::recordCounter("Texture.Lifetime.ReusedNativeTextures", double(reusedNativeTextureCount), 0,
                                       0, 0);
}

std::unique_ptr<Texture> TextureCache::takeNativeTextureStorage(const TextureUpload& upload) {
    std::lock_guard lock(textureMapMutex);
    for (std::unique_ptr<Texture>& slot : recycledTextures) {
        const Texture* texture = slot.get();
        if (texture == nullptr || upload.width < 0 || upload.height < 0 || texture->width != uint32_t(upload.width) ||
            texture->height != uint32_t(upload.height) || texture->decodeTMEM != upload.decodeTMEM ||
            texture->bytesTMEM.size() != upload.bytesTMEM.size()) {
            continue;
        }
        std::unique_ptr<Texture> taken = std::move(slot);
        recycledBytes -= taken->memorySize;
        taken->retiredEpoch = Texture::NotRetired;
        reusedNativeTextureCount++;
        return taken;
    }
    return nullptr;
}

void TextureCache::setReplacementPoolMaxSize(uint64_t bytes) {
    std::lock_guard lock(textureMapMutex);
    textureMap.replacementMap.maxBytes = bytes;
}

uint64_t TextureCache::replacementPoolSizeFor(uint64_t deviceMemoryBytes) {
    constexpr uint64_t SmallDeviceBudget = 0x20000000; // 512 MiB
    constexpr uint64_t SmallDeviceLimit = 0x60000000;  // twice the memory below 1.5 GiB
    if (deviceMemoryBytes < SmallDeviceLimit / 2) {
        return SmallDeviceBudget;
    }
    // 2 × M / 3 without forming 2 × M, which may not fit in 64 bits.
    return deviceMemoryBytes / 3 * 2 + deviceMemoryBytes % 3 * 2 / 3;
}

void TextureCache::getReplacementPoolStats(uint64_t& usedBytes, uint64_t& cachedBytes, uint64_t& maxBytes) {
    std::lock_guard lock(textureMapMutex);
    usedBytes = textureMap.replacementMap.usedBytes;
    cachedBytes = textureMap.replacementMap.cachedBytes;
    maxBytes = textureMap.replacementMap.maxBytes;
}

} // namespace RE64
