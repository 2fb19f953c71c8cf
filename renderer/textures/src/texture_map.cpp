#include "re64/textures/texture_map.hpp"

#include "re64/textures/replacement_files.hpp"

#include <algorithm>
#include <stdexcept>

namespace RE64 {

namespace {

constexpr uint64_t MinimumKeepFrames = 8;
constexpr uint64_t MaximumKeepFrames = 128;

bool atlasFits(const Texture& native, const Texture& replacement, uint32_t cellWidth) {
    if (cellWidth > 255 || native.width < cellWidth) {
        return false;
    }
    if (cellWidth == 0) {
        return true;
    }
    return native.height != 0 && replacement.width >= native.width && replacement.height >= native.height &&
           replacement.width % native.width == 0 && replacement.height % native.height == 0;
}

} // namespace

TextureMap::~TextureMap() {
    for (Texture* texture : textures) {
        delete texture;
    }
    for (Texture* texture : evictedTextures) {
        delete texture;
    }
}

void TextureMap::add(uint64_t hash, uint64_t creationFrame, Texture* texture) {
    if (texture == nullptr) {
        throw std::invalid_argument("Texture map slots need a texture");
    }
    if (hashMap.count(hash) != 0) {
        throw std::invalid_argument("Texture map already holds this hash");
    }
    uint32_t slot = 0;
    if (freeSpaces.empty()) {
        slot = uint32_t(textures.size());
        textures.push_back(nullptr);
        cachedTextureDimensions.emplace_back();
        replacementTextures.push_back(nullptr);
        replacementDimensions.emplace_back();
        replacementShifted.push_back(false);
        replacementPreserveAlpha.push_back(false);
        replacementCellWidths.push_back(0);
        replacementReferenced.push_back(false);
        textureScales.push_back(IdentityScale);
        hashes.push_back(0);
        versions.push_back(0);
        creationFrames.push_back(0);
        accessIterators.push_back(accessList.end());
    } else {
        slot = freeSpaces.back();
        freeSpaces.pop_back();
    }
    hashMap[hash] = slot;
    textures[slot] = texture;
    cachedTextureDimensions[slot] = float3(float(texture->width), float(texture->height), 1.0f);
    replacementTextures[slot] = nullptr;
    replacementShifted[slot] = false;
    replacementPreserveAlpha[slot] = false;
    replacementReferenced[slot] = false;
    replacementCellWidths[slot] = 0;
    textureScales[slot] = IdentityScale;
    hashes[slot] = hash;
    versions[slot]++;
    creationFrames[slot] = creationFrame;
    globalVersion++;
    accessList.emplace_front(slot, creationFrame);
    accessIterators[slot] = accessList.begin();
}

void TextureMap::replace(uint64_t hash, Texture* replacement, bool shiftedHalf, bool referenced,
                         bool preserveOriginalAlpha, uint32_t horizontalCellWidth) {
    (void)referenced; // the replacement map knows which textures it pools; see the header
    const auto found = hashMap.find(hash);
    if (found == hashMap.end()) {
        return;
    }
    if (replacement == nullptr) {
        throw std::invalid_argument("Texture map replacements need a texture");
    }
    const uint32_t slot = found->second;
    const Texture& native = *textures[slot];
    if (!atlasFits(native, *replacement, horizontalCellWidth)) {
        throw std::invalid_argument("Replacement atlas cells require valid native bounds and integer scaling");
    }

    if (replacementTextures[slot] == replacement) {
        if (replacementShifted[slot] != shiftedHalf || replacementPreserveAlpha[slot] != preserveOriginalAlpha ||
            replacementCellWidths[slot] != horizontalCellWidth) {
            versions[slot]++;
            globalVersion++;
        }
        replacementShifted[slot] = shiftedHalf;
        replacementPreserveAlpha[slot] = preserveOriginalAlpha;
        replacementCellWidths[slot] = horizontalCellWidth;
        return;
    }

    if (replacementTextures[slot] != nullptr && replacementReferenced[slot]) {
        replacementMap.decrementReference(replacementTextures[slot]);
    }
    const bool holdsReference = replacementMap.isPooled(replacement);
    replacementTextures[slot] = replacement;
    replacementShifted[slot] = shiftedHalf;
    replacementPreserveAlpha[slot] = preserveOriginalAlpha;
    replacementCellWidths[slot] = horizontalCellWidth;
    replacementReferenced[slot] = holdsReference;
    textureScales[slot] = float2(float(replacement->width) / float(native.width),
                                 float(replacement->height) / float(native.height));
    replacementDimensions[slot] =
        float3(float(replacement->width), float(replacement->height), float(replacement->mipmaps));
    versions[slot]++;
    globalVersion++;
    if (holdsReference) {
        replacementMap.incrementReference(replacement);
    }
}

bool TextureMap::fitsAtlas(uint64_t hash, const Texture& replacement, uint32_t horizontalCellWidth) const {
    const auto found = hashMap.find(hash);
    return found == hashMap.end() || atlasFits(*textures[found->second], replacement, horizontalCellWidth);
}

bool TextureMap::use(uint64_t hash, uint64_t frame, uint32_t& textureIndex, float2& textureScale,
                     float3& textureDimensions, bool& textureReplaced, bool& hasMipmaps, bool& shiftedHalf) {
    textureScale = IdentityScale;
    hasMipmaps = false;
    shiftedHalf = false;
    const auto found = hashMap.find(hash);
    if (found == hashMap.end()) {
        textureIndex = 0;
        return false;
    }
    const uint32_t slot = found->second;
    textureIndex = slot;
    const Texture* replacement = replacementTextures[slot];
    if (replacement != nullptr && replacementMapEnabled.load()) {
        textureReplaced = true;
        textureScale = textureScales[slot];
        textureDimensions = replacementDimensions[slot];
        hasMipmaps = replacement->mipmaps > 1;
        shiftedHalf = replacementShifted[slot];
    } else {
        textureReplaced = false;
        textureDimensions = cachedTextureDimensions[slot];
    }
    markUsed(slot, frame);
    return true;
}

void TextureMap::markUsed(uint32_t slot, uint64_t frame) {
    // The node moves to the front in place: its iterator stays valid and nothing is allocated.
    accessList.splice(accessList.begin(), accessList, accessIterators[slot]);
    // Workloads are recorded after they are built, so a use can carry an older frame than the last
    // one (or than the slot's creation); the last use never moves back, and eviction never counts a
    // negative time.
    accessIterators[slot]->second = std::max(accessIterators[slot]->second, frame);
}

bool TextureMap::evict(uint64_t frame, std::vector<uint64_t>& evictedHashes) {
    evictedHashes.clear();
    auto node = accessList.end();
    while (node != accessList.begin()) {
        --node;
        const auto [slot, lastUse] = *node;
        const uint64_t inUse = lastUse > creationFrames[slot] ? lastUse - creationFrames[slot] : 0;
        const uint64_t keep = std::clamp(inUse, MinimumKeepFrames, MaximumKeepFrames);
        const uint64_t unused = frame > lastUse ? frame - lastUse : 0; // a use after `frame` is recent
        if (unused < keep) {
            if (lastUse == frame) {
                break; // every node in front was used in this frame too
            }
            continue;
        }
        evictedTextures.push_back(textures[slot]);
        textures[slot] = nullptr;
        textureScales[slot] = IdentityScale;
        evictedHashes.push_back(hashes[slot]);
        hashMap.erase(hashes[slot]);
        hashes[slot] = 0;
        creationFrames[slot] = 0;
        freeSpaces.push_back(slot);
        accessIterators[slot] = accessList.end();
        node = accessList.erase(node);
        detachReplacement(slot);
    }
    return !evictedHashes.empty();
}

void TextureMap::detachReplacement(uint32_t slot) {
    if (replacementTextures[slot] != nullptr && replacementReferenced[slot]) {
        replacementMap.decrementReference(replacementTextures[slot]);
    }
    replacementTextures[slot] = nullptr;
    replacementShifted[slot] = false;
    replacementPreserveAlpha[slot] = false;
    replacementReferenced[slot] = false;
    replacementCellWidths[slot] = 0;
}

void TextureMap::clearReplacements() {
    for (uint32_t slot = 0; slot < replacementTextures.size(); slot++) {
        if (replacementTextures[slot] != nullptr) {
            detachReplacement(slot);
            versions[slot]++;
        }
    }
    globalVersion++;
}

void TextureMap::copyTo(TextureMapSnapshot& out) const {
    out.versions.assign(versions.begin(), versions.end());
    out.textures.assign(textures.begin(), textures.end());
    out.replacements.assign(replacementTextures.begin(), replacementTextures.end());
    out.replacementFlags = replacementShifted;
    out.preserveOriginalAlpha = replacementPreserveAlpha;
    out.cellWidths.assign(replacementCellWidths.begin(), replacementCellWidths.end());
    // Every descriptor index belongs to a slot: the map sets none aside.
    out.reservedDescriptors = 0;
    out.replacementsEnabled = replacementMapEnabled.load();
}

} // namespace RE64
