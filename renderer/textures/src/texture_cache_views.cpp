// Views of the texture cache's state for the tools and the tests, and the hand-overs of textures made
// or kept outside the upload thread. Each holds the mutex of what it touches for its whole run and
// copies out what it gives; none is on a path a draw or an upload takes.

#include "re64/textures/texture_cache.hpp"

#include <algorithm>
#include <stdexcept>

namespace RE64 {

namespace {

TextureCache::TextureSlotView slotViewOf(const TextureMap& map, uint64_t hash, uint32_t index) {
    TextureCache::TextureSlotView view;
    view.hash = hash;
    view.index = index;
    view.texture = map.textures[index];
    view.replacement = map.replacementTextures[index];
    view.replacementReferenced = map.replacementReferenced[index];
    return view;
}

} // namespace

std::optional<TextureCache::TextureSlotView> TextureCache::findTextureSlot(uint64_t hash) const {
    std::lock_guard lock(textureMapMutex);
    const auto found = textureMap.hashMap.find(hash);
    if (found == textureMap.hashMap.end()) {
        return std::nullopt;
    }
    return slotViewOf(textureMap, hash, found->second);
}

std::vector<TextureCache::TextureSlotView> TextureCache::textureSlots() const {
    std::lock_guard lock(textureMapMutex);
    std::vector<TextureSlotView> slots;
    slots.reserve(textureMap.hashMap.size());
    for (const auto& [hash, index] : textureMap.hashMap) {
        slots.push_back(slotViewOf(textureMap, hash, index));
    }
    std::sort(slots.begin(), slots.end(),
              [](const TextureSlotView& a, const TextureSlotView& b) { return a.index < b.index; });
    return slots;
}

TextureMap::AccessList TextureCache::slotsByLastUse() const {
    std::lock_guard lock(textureMapMutex);
    return textureMap.accessList;
}

TextureCache::TextureLifetimeState TextureCache::textureLifetimeState() const {
    std::lock_guard lock(textureMapMutex);
    TextureLifetimeState state;
    state.residentTextures = textureMap.hashMap.size();
    state.mapVersion = textureMap.globalVersion;
    state.retiredTextures = textureMap.evictedTextures;
    state.openReadEpochs = activeReadEpochs;
    state.lastReadEpoch = lastReadEpoch;
    state.reclaimedTextures = reclaimedTextureCount;
    for (size_t i = 0; i < recycledTextures.size(); i++) {
        state.recycledTextures[i] = recycledTextures[i].get();
    }
    state.recycledBytes = recycledBytes;
    state.reusedNativeTextures = reusedNativeTextureCount;
    return state;
}

TextureCache::UploadQueueState TextureCache::uploadQueueState() {
    std::lock_guard lock(uploadQueueMutex);
    UploadQueueState state;
    state.uploads = uploadQueue.size();
    state.resolvedPaths = resolvedPathQueue;
    state.streamResults = streamResultQueue.size();
    state.directoryChanges = directoryEnableQueue;
    state.intakeHeld = intakeHolds != 0;
    state.passRunning = uploadThreadActive;
    return state;
}

TextureCache::StreamQueueState TextureCache::streamQueueState() {
    StreamQueueState state;
    {
        std::lock_guard lock(streamDescStackMutex);
        state.requests = streamDescStack;
        state.busyThreads = streamDescStackActiveCount;
    }
    std::lock_guard lock(streamLoadTimeMutex);
    state.loadCount = streamLoadCount;
    return state;
}

TextureCache::UploadSynchronizationState TextureCache::uploadSynchronizationState() const {
    UploadSynchronizationState state;
    state.copySemaphore = copySemaphore.get();
    state.recycleSemaphore = recycleSemaphore.get();
    for (size_t k = 0; k < DependencySlotCount; k++) {
        const WorkloadDependencySlot& slot = workloadDependencySlots[k];
        state.slots[k].workloadSemaphore = slot.workloadSemaphore.get();
        state.slots[k].framebufferSemaphore = slot.framebufferSemaphore.get();
        state.slots[k].hasWorkloadWorker = slot.workloadWorker != nullptr;
        state.slots[k].hasFramebufferWorker = slot.framebufferWorker != nullptr;
        state.slots[k].pending = slot.pending;
    }
    state.nextSlot = workloadDependencyCursor;
    return state;
}

std::unique_ptr<Texture> TextureCache::publishTexture(uint64_t hash, uint64_t frame,
                                                      std::unique_ptr<Texture> texture) {
    if (texture == nullptr) {
        throw std::invalid_argument("Texture cache cannot publish a null texture");
    }
    std::lock_guard lock(textureMapMutex);
    if (textureMap.hashMap.count(hash) != 0) {
        return texture;
    }
    texture->creationFrame = frame;
    textureMap.add(hash, frame, texture.get());
    texture.release(); // the map's now
    return nullptr;
}

void TextureCache::retireTexture(std::unique_ptr<Texture> texture) {
    if (texture == nullptr) {
        return;
    }
    std::lock_guard lock(textureMapMutex);
    textureMap.evictedTextures.push_back(texture.get());
    texture.release(); // the retired list's now
}

void TextureCache::resumeReadEpochsAfter(uint64_t lastIssued) {
    std::lock_guard lock(textureMapMutex);
    if (lastIssued < lastReadEpoch || lastIssued > LastEpoch) {
        throw std::invalid_argument("Read epochs resume only after the last one issued");
    }
    lastReadEpoch = lastIssued;
}

} // namespace RE64
