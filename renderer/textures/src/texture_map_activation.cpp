// Switching loaded packs on and off: the new active states and the cached loads resolved again.

#include "re64/textures/texture_map.hpp"

#include <stdexcept>

namespace RE64 {

bool TextureMap::activateReplacementDirectories(const std::vector<bool>& active,
                                                std::vector<ReplacementResolvedPath>& missing) {
    std::vector<ReplacementDirectory>& directories = replacementMap.directories;
    if (active.size() != directories.size()) {
        throw std::invalid_argument("Replacement activation does not match mounted directories");
    }
    bool changed = false;
    for (size_t i = 0; i < directories.size(); i++) {
        changed = changed || directories[i].active != active[i];
        directories[i].active = active[i];
    }
    if (!changed) {
        return false;
    }

    // Every cached load is resolved again below, so what waited for the old states goes.
    missing.clear();
    for (auto& pending : replacementMap.pendingPaths) {
        pending.clear();
    }
    clearReplacements();
    for (const auto& [hash, slot] : hashMap) {
        const Texture* native = textures[slot];
        if (native == nullptr) {
            continue;
        }
        const ReplacementResolvedPath* found =
            resolveReplacementPath(replacementMap, hash, native->width, native->height, native->tlut,
                                   native->loadTile, native->bytesTMEM, native->decodeTMEM);
        if (found == nullptr) {
            continue;
        }
        Texture* image = replacementMap.getFromRelativePath(found->directoryIndex, found->relativePath);
        // An image that does not fit the slot's cells goes the upload thread's way, whose publish
        // keeps the native texture and says why.
        if (image != nullptr && fitsAtlas(hash, *image, found->horizontalCellWidth)) {
            replace(hash, image, found->shift == ReplacementShift::Half,
                    found->operation != ReplacementOperation::Preload, found->preserveOriginalAlpha,
                    found->horizontalCellWidth);
            continue;
        }
        missing.push_back(*found);
        missing.back().hash = hash;
    }
    return true;
}

} // namespace RE64
