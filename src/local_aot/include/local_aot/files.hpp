#pragma once

#include "local_aot/progress.hpp"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

// Small file and digest helpers of the local build's cache.
namespace dwg::local_aot {

// The 64 lowercase hexadecimal digits of the SHA-256 of the bytes.
std::string digest(std::span<const uint8_t> bytes);

// The receipt text of a built module: kit identity, byte size and SHA-256 joined by ":". Streams
// the file through 64 KiB blocks and refuses anything but a regular file of at most 256 MiB.
// Throws std::runtime_error. `kit` is the identity of the kit the module was built with; the
// embedded kit's when not given.
std::string checksum(const std::filesystem::path& module, std::string_view kit);
std::string checksum(const std::filesystem::path& module);

// Throws std::runtime_error "Local compilation cache contains a symbolic link" when the entry at
// the path (not followed) is a link. Returns otherwise, also when nothing is there.
void regular(const std::filesystem::path& path);

// The path's text as UTF-8, for tool command lines and messages.
std::string utf8(const std::filesystem::path& path);

// Removes the folder with everything in it, never following a link, and pulses the progress after
// every entry (checking for a stop when `check` is set, which may leave the folder partly removed).
// A missing folder is fine; anything else that is not a folder throws std::runtime_error.
void clear_tree(const std::filesystem::path& folder, Progress& progress, bool check);

} // namespace dwg::local_aot
