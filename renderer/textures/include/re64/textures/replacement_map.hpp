#pragma once

// The replacement textures loaded from the texture packs, each under its pack and path, and the
// tables of the loaded packs. Nothing here locks: the texture cache holds its texture-map mutex
// around every call and every access to the members.
//
// Textures enter either pooled (loaded on demand: reference-counted by the slots that show them,
// evicted least recently released first once the pool is over `maxBytes`) or resident (preloads:
// never evicted). The map owns the textures of its entries and of `lowMipTextures` until it hands
// them over through `evict` or `clear`; whatever it still owns when destroyed, it destroys.
//
// `cachedBytes` is the memory of every pooled and resident texture, `usedBytes` that of the
// referenced pooled ones and the resident ones; each texture counts once.

#include "re64/textures/file_system.hpp"
#include "re64/load_tile.hpp"
#include "re64/textures/low_mip_cache_texture.hpp"
#include "re64/textures/replacement_database.hpp"
#include "re64/textures/replacement_directory.hpp"
#include "re64/textures/replacement_resolved_path.hpp"
#include "re64/passes/texture.hpp"

#include <cstdint>
#include <list>
#include <ostream>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace RE64 {

class ReplacementMap {
public:
    struct MapEntry {
        uint32_t directoryIndex = 0;
        std::string relativePath;
        Texture* texture = nullptr;
        uint32_t references = 0;
        // Position in `unusedTextures`; meaningful only while `unused` is set (pooled, no reference).
        std::list<Texture*>::iterator unusedIterator;
        bool unused = false;
    };

    ReplacementMap() = default;
    ~ReplacementMap();
    ReplacementMap(const ReplacementMap&) = delete;
    ReplacementMap& operator=(const ReplacementMap&) = delete;

    // XXH3-64 over the pack index (4 bytes, little-endian) followed by the path's bytes.
    static uint64_t hashFromRelativePath(uint32_t directoryIndex, std::string_view relativePath);
    // The texture loaded for the pack and path, or null.
    Texture* getFromRelativePath(uint32_t directoryIndex, std::string_view relativePath) const;
    // Takes ownership of `texture` under the pack and path. When that pack and path already hold a
    // texture, it stays (slots may show it) and `texture` is handed back for the caller to retire,
    // nothing counted; otherwise null.
    [[nodiscard]] Texture* addLoadedTexture(Texture* texture, uint32_t directoryIndex, const std::string& relativePath,
                                            bool pooled);
    // Whether `texture` is a pooled texture of this map.
    bool isPooled(const Texture* texture) const;
    // Only for pooled textures of this map; anything else throws std::invalid_argument.
    void incrementReference(Texture* texture);
    void decrementReference(Texture* texture);
    // Hands over unused pooled textures, released longest ago first, while the pool is over budget.
    void evict(std::vector<Texture*>& evicted);
    // Hands over every texture, low-mip ones included, and unloads every pack. Keeps `maxBytes` and
    // `database`. Detach the replacements from the texture map's slots first.
    void clear(std::vector<Texture*>& evicted);
    void swap(ReplacementMap& other);
    // Drops the database entries that point at nothing in pack 0: an entry without a path whose hash
    // the pack's map does not hold with a file. Entries with a path stay, found or not.
    void removeUnusedEntriesFromDatabase();
    // Writes the database as JSON indented by 4 spaces with a final line feed. False, with "JSON
    // writing error: ..." on stderr and nothing written, when it cannot be serialised (text that is
    // not UTF-8), or when the stream refuses the bytes.
    bool saveDatabase(std::ostream& stream) const;

    std::unordered_map<uint64_t, MapEntry> loadedTextures;
    std::unordered_map<const Texture*, MapEntry*> entryByTexture; // pooled textures only
    std::list<Texture*> unusedTextures;                           // most recently released first
    std::vector<uint32_t> hashVersions;                           // ascending, distinct
    std::vector<std::unordered_map<std::string, LowMipCacheTexture>> lowMipTextures;
    std::vector<std::unique_ptr<FileSystem>> fileSystems;
    std::vector<std::unordered_map<uint64_t, ReplacementResolvedPath>> resolvedPaths;
    std::vector<uint32_t> directoryHashVersions;
    std::vector<std::unordered_set<std::string>> streamedPaths;
    std::vector<std::unordered_multimap<std::string, ReplacementResolvedPath>> pendingPaths;
    std::vector<ReplacementDirectory> directories; // later packs take precedence
    uint64_t usedBytes = 0;
    uint64_t cachedBytes = 0;
    uint64_t maxBytes = 0;
    ReplacementDatabase database;
    bool singleDirectory = false;

private:
    MapEntry& pooledEntry(const Texture* texture);
};

// The entry of the last active pack that replaces a load, or null. A pack is looked up by the hash
// of its own hash version: versions 5 and lower are computed from the load's 4096 TMEM bytes when it
// is decoded from them, and the given (current-version) `hash` serves otherwise. With `onlyHash` not
// 0, a pack whose hash for the load differs from it is passed over.
const ReplacementResolvedPath* resolveReplacementPath(const ReplacementMap& map, uint64_t hash, uint32_t width,
                                                      uint32_t height, uint32_t tlut, const LoadTile& loadTile,
                                                      const std::vector<uint8_t>& bytesTMEM, bool decodeTMEM,
                                                      uint64_t onlyHash = 0);

} // namespace RE64
