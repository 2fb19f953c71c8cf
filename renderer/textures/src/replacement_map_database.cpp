// The database side of the replacement map: pruning the entries of the loaded pack and writing the
// database out.

#include "re64/textures/replacement_map.hpp"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

namespace RE64 {

void ReplacementMap::removeUnusedEntriesFromDatabase() {
    const std::unordered_map<uint64_t, ReplacementResolvedPath>* paths =
        resolvedPaths.empty() ? nullptr : &resolvedPaths[0];
    std::vector<ReplacementTexture> kept;
    for (ReplacementTexture& texture : database.textures) {
        if (!texture.path.empty()) {
            kept.push_back(std::move(texture));
            continue;
        }
        // Found by hash: kept only when the pack has the image under its hash name.
        bool found = false;
        try {
            const uint64_t hash = ReplacementDatabase::stringToHash(texture.hashes.re64);
            if (paths != nullptr) {
                const auto record = paths->find(hash);
                found = record != paths->end() && !record->second.relativePath.empty();
            }
        } catch (const std::invalid_argument&) {
            found = false;
        }
        if (found) {
            kept.push_back(std::move(texture));
        }
    }
    database.textures = std::move(kept);
    database.buildHashMaps();
}

bool ReplacementMap::saveDatabase(std::ostream& stream) const {
    std::string text;
    try {
        nlohmann::json json;
        to_json(json, database);
        text = json.dump(4);
    } catch (const nlohmann::json::exception& error) {
        std::fprintf(stderr, "JSON writing error: %s\n", error.what());
        return false;
    }
    text += '\n';
    stream.write(text.data(), std::streamsize(text.size()));
    stream.flush();
    return stream.good();
}

} // namespace RE64
