#include "texture_cache_map_double.hpp"

#include <limits>
#include <stdexcept>

namespace re64_test {

uint32_t TextureCacheMapDouble::add(uint64_t hash, SlotSetup setup) {
    std::lock_guard lock(mutex);
    const uint32_t slot = uint32_t(slots.size());
    slots.push_back({std::move(setup), 1});
    slotsByHash[hash] = slot;
    return slot;
}

uint32_t TextureCacheMapDouble::addEmpty(uint64_t hash) { return add(hash, SlotSetup{}); }

void TextureCacheMapDouble::setReplacementsEnabled(bool enabled) {
    std::lock_guard lock(mutex);
    replacementsEnabled = enabled;
}

void TextureCacheMapDouble::setReservedDescriptors(uint32_t count) {
    std::lock_guard lock(mutex);
    reservedDescriptors = count;
}

void TextureCacheMapDouble::setNextEpoch(uint64_t next) {
    std::lock_guard lock(mutex);
    epoch = next - 1;
}

uint64_t TextureCacheMapDouble::acquireTextureRead() {
    std::lock_guard lock(mutex);
    if (epoch == std::numeric_limits<uint64_t>::max()) {
        throw std::overflow_error("Texture snapshot epoch exhausted");
    }
    epoch++;
    reads.insert(epoch);
    return epoch;
}

void TextureCacheMapDouble::releaseTextureRead(uint64_t read) {
    std::lock_guard lock(mutex);
    if (reads.erase(read) == 0) {
        throw std::logic_error("Unknown or already retired texture snapshot");
    }
}

bool TextureCacheMapDouble::useTexture(uint64_t hash, uint64_t submissionId, uint32_t& textureSlot) {
    std::lock_guard lock(mutex);
    auto found = slotsByHash.find(hash);
    if (found == slotsByHash.end()) {
        return false;
    }
    textureSlot = found->second;
    useLog.emplace_back(hash, submissionId);
    return true;
}

rhi::RenderTexture* TextureCacheMapDouble::getTexture(uint32_t textureSlot) {
    std::lock_guard lock(mutex);
    if (textureSlot >= slots.size() || slots[textureSlot].setup.texture == nullptr) {
        return nullptr;
    }
    return slots[textureSlot].setup.texture->texture.get();
}

void TextureCacheMapDouble::copyTextureMap(RE64::TextureMapSnapshot& out) {
    std::lock_guard lock(mutex);
    const size_t count = slots.size();
    out.versions.resize(count);
    out.textures.resize(count);
    out.replacements.resize(count);
    out.replacementFlags.resize(count);
    out.preserveOriginalAlpha.resize(count);
    out.cellWidths.resize(count);
    for (size_t i = 0; i < count; i++) {
        const Slot& slot = slots[i];
        out.versions[i] = slot.version;
        out.textures[i] = slot.setup.texture.get();
        out.replacements[i] = slot.setup.replacement.get();
        out.replacementFlags[i] = slot.setup.replacementFlag;
        out.preserveOriginalAlpha[i] = slot.setup.preserveOriginalAlpha;
        out.cellWidths[i] = slot.setup.cellWidth;
    }
    out.reservedDescriptors = reservedDescriptors;
    out.replacementsEnabled = replacementsEnabled;
}

std::vector<std::pair<uint64_t, uint64_t>> TextureCacheMapDouble::uses() const {
    std::lock_guard lock(mutex);
    return useLog;
}

size_t TextureCacheMapDouble::openReads() const {
    std::lock_guard lock(mutex);
    return reads.size();
}

const RE64::Texture* TextureCacheMapDouble::texture(uint32_t slot) const {
    std::lock_guard lock(mutex);
    return slots.at(slot).setup.texture.get();
}

const RE64::Texture* TextureCacheMapDouble::replacement(uint32_t slot) const {
    std::lock_guard lock(mutex);
    return slots.at(slot).setup.replacement.get();
}

} // namespace re64_test
