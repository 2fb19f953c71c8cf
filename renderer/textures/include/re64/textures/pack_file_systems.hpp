#pragma once

// The file systems of texture packs: a folder, or a ".rtz" zip archive (entries stored or deflated,
// ZIP64 included) whose pack may sit in a folder inside it. Pack-relative paths come from pack files,
// so absolute paths and ".." components name no file. An entry declared larger than
// `MaxPackFileBytes` is absent: nothing is allocated for it. Both are safe for concurrent calls.

#include "re64/textures/file_system.hpp"
#include "re64/textures/replacement_directory.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace RE64 {

inline constexpr uint64_t MaxPackFileBytes = 0x7FFFFFFF;

// The path as a clean pack-relative path ('/' separators), or nothing for an absolute path, an empty
// one or one with a ".." component.
std::optional<std::string> packRelativePath(const std::string& relativePath);

struct OpenedPackFiles {
    std::unique_ptr<FileSystem> fileSystem;
    std::string databasePath; // the pack's "re64.json", in any ASCII case inside an archive; empty: none
};

// Opens a pack's files. Throws std::runtime_error naming the pack when it is missing, neither a folder
// nor a ".rtz" file, or a broken archive.
OpenedPackFiles openPackFiles(const ReplacementDirectory& directory);

} // namespace RE64
