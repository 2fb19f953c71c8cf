#include "re64/textures/replacement_map.hpp"

#include "re64/tmem_hasher.hpp"

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <array>
#include <stdexcept>
#include <utility>

namespace RE64 {

ReplacementMap::~ReplacementMap() {
    for (auto& [key, entry] : loadedTextures) {
        delete entry.texture;
    }
}

uint64_t ReplacementMap::hashFromRelativePath(uint32_t directoryIndex, std::string_view relativePath) {
    XXH3_state_t state;
    XXH3_INITSTATE(&state);
    XXH3_64bits_reset(&state);
    const uint8_t index[4] = {uint8_t(directoryIndex), uint8_t(directoryIndex >> 8), uint8_t(directoryIndex >> 16),
                              uint8_t(directoryIndex >> 24)};
    XXH3_64bits_update(&state, index, sizeof(index));
    XXH3_64bits_update(&state, relativePath.data(), relativePath.size());
    return XXH3_64bits_digest(&state);
}

Texture* ReplacementMap::getFromRelativePath(uint32_t directoryIndex, std::string_view relativePath) const {
    const auto found = loadedTextures.find(hashFromRelativePath(directoryIndex, relativePath));
    return found == loadedTextures.end() ? nullptr : found->second.texture;
}

Texture* ReplacementMap::addLoadedTexture(Texture* texture, uint32_t directoryIndex, const std::string& relativePath,
                                          bool pooled) {
    const auto [found, inserted] = loadedTextures.try_emplace(hashFromRelativePath(directoryIndex, relativePath));
    if (!inserted) {
        // Slots may show the texture already there: it stays, the newcomer goes back to the caller.
        return found->second.texture == texture ? nullptr : texture;
    }
    MapEntry& entry = found->second;
    entry.directoryIndex = directoryIndex;
    entry.relativePath = relativePath;
    entry.texture = texture;
    cachedBytes += texture->memorySize;
    if (pooled) {
        unusedTextures.push_front(texture);
        entry.unusedIterator = unusedTextures.begin();
        entry.unused = true;
        entryByTexture[texture] = &entry;
    } else {
        // Resident: always in use.
        usedBytes += texture->memorySize;
    }
    return nullptr;
}

bool ReplacementMap::isPooled(const Texture* texture) const { return entryByTexture.count(texture) != 0; }

ReplacementMap::MapEntry& ReplacementMap::pooledEntry(const Texture* texture) {
    const auto found = entryByTexture.find(texture);
    if (found == entryByTexture.end()) {
        throw std::invalid_argument("Replacement references count only pooled textures of this map");
    }
    return *found->second;
}

void ReplacementMap::incrementReference(Texture* texture) {
    MapEntry& entry = pooledEntry(texture);
    if (entry.references == 0) {
        unusedTextures.erase(entry.unusedIterator);
        entry.unused = false;
        usedBytes += texture->memorySize;
    }
    entry.references++;
}

void ReplacementMap::decrementReference(Texture* texture) {
    MapEntry& entry = pooledEntry(texture);
    if (entry.references == 0) {
        throw std::invalid_argument("Replacement texture released more often than referenced");
    }
    entry.references--;
    if (entry.references == 0) {
        unusedTextures.push_front(texture);
        entry.unusedIterator = unusedTextures.begin();
        entry.unused = true;
        usedBytes -= texture->memorySize;
    }
}

void ReplacementMap::evict(std::vector<Texture*>& evicted) {
    while (cachedBytes > maxBytes && !unusedTextures.empty()) {
        Texture* texture = unusedTextures.back();
        evicted.push_back(texture);
        const auto found = entryByTexture.find(texture);
        const MapEntry& entry = *found->second;
        if (entry.directoryIndex < streamedPaths.size()) {
            streamedPaths[entry.directoryIndex].erase(entry.relativePath);
        }
        loadedTextures.erase(hashFromRelativePath(entry.directoryIndex, entry.relativePath));
        entryByTexture.erase(found);
        unusedTextures.pop_back();
        cachedBytes -= texture->memorySize;
    }
}

void ReplacementMap::clear(std::vector<Texture*>& evicted) {
    for (auto& [key, entry] : loadedTextures) {
        evicted.push_back(entry.texture);
    }
    for (auto& pack : lowMipTextures) {
        for (auto& [path, lowMip] : pack) {
            if (lowMip.texture != nullptr) {
                evicted.push_back(lowMip.texture.release());
            }
        }
    }
    loadedTextures.clear();
    entryByTexture.clear();
    unusedTextures.clear();
    lowMipTextures.clear();
    directories.clear();
    hashVersions.clear();
    fileSystems.clear();
    resolvedPaths.clear();
    directoryHashVersions.clear();
    streamedPaths.clear();
    pendingPaths.clear();
    singleDirectory = false;
    usedBytes = 0;
    cachedBytes = 0;
}

void ReplacementMap::swap(ReplacementMap& other) {
    using std::swap;
    swap(loadedTextures, other.loadedTextures);
    swap(entryByTexture, other.entryByTexture);
    swap(unusedTextures, other.unusedTextures);
    swap(hashVersions, other.hashVersions);
    swap(lowMipTextures, other.lowMipTextures);
    swap(fileSystems, other.fileSystems);
    swap(resolvedPaths, other.resolvedPaths);
    swap(directoryHashVersions, other.directoryHashVersions);
    swap(streamedPaths, other.streamedPaths);
    swap(pendingPaths, other.pendingPaths);
    swap(directories, other.directories);
    swap(usedBytes, other.usedBytes);
    swap(cachedBytes, other.cachedBytes);
    swap(maxBytes, other.maxBytes);
    swap(database, other.database);
    swap(singleDirectory, other.singleDirectory);
}

const ReplacementResolvedPath* resolveReplacementPath(const ReplacementMap& map, uint64_t hash, uint32_t width,
                                                      uint32_t height, uint32_t tlut, const LoadTile& loadTile,
                                                      const std::vector<uint8_t>& bytesTMEM, bool decodeTMEM,
                                                      uint64_t onlyHash) {
    // Versions 0 to 5 are computed from the TMEM bytes, each at most once; the current one is `hash`.
    constexpr uint32_t ComputedVersions = 6;
    std::array<uint64_t, ComputedVersions> older{};
    std::array<bool, ComputedVersions> computed{};
    const bool fromBytes = decodeTMEM && bytesTMEM.size() == 4096;
    const auto keyOf = [&](uint32_t version) {
        if (!fromBytes || version >= ComputedVersions) {
            return hash;
        }
        if (!computed[version]) {
            older[version] =
                TMEMHasher::hash(bytesTMEM.data(), loadTile, uint16_t(width), uint16_t(height), tlut, version);
            computed[version] = true;
        }
        return older[version];
    };

    for (size_t i = map.directories.size(); i-- > 0;) {
        if (!map.directories[i].active || i >= map.resolvedPaths.size() || i >= map.directoryHashVersions.size()) {
            continue;
        }
        const uint64_t key = keyOf(map.directoryHashVersions[i]);
        if (onlyHash != 0 && key != onlyHash) {
            continue;
        }
        const auto found = map.resolvedPaths[i].find(key);
        if (found != map.resolvedPaths[i].end()) {
            return &found->second;
        }
    }
    return nullptr;
}

} // namespace RE64
