#pragma once

// One texture pack read from disk: its files, its database and its entries resolved to its files.

#include "re64/textures/file_system.hpp"
#include "re64/textures/replacement_database.hpp"
#include "re64/textures/replacement_directory.hpp"
#include "re64/textures/replacement_resolved_path.hpp"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace RE64 {

struct ReplacementPack {
    std::unique_ptr<FileSystem> fileSystem;
    ReplacementDatabase database;
    std::unordered_map<uint64_t, ReplacementResolvedPath> resolvedPaths; // by the pack's hash version
};

// Reads the pack at `directory` as pack `directoryIndex`. Throws std::runtime_error naming the pack
// when it is missing, not a folder or ".rtz" file, a broken archive, has no "re64.json" or a
// malformed one; nothing is kept of a pack that fails.
ReplacementPack loadReplacementPack(const ReplacementDirectory& directory, uint32_t directoryIndex);

} // namespace RE64
