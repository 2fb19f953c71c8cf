#pragma once

#include "local_aot/kit_identity.hpp" // generated: kKitIdentity
#include "local_aot/progress.hpp"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

// The compilation kit: one zip archive carried in the executable's read-only data, made from the
// source tree's "bundle" folder at build time. Its identity, kKitIdentity, is the lowercase hex
// SHA-256 of exactly these bytes.
namespace dwg::local_aot {

// The archive bytes embedded in the executable.
std::span<const uint8_t> kit_archive();

// Unpacks the embedded kit into `tools`.
void extract(const std::filesystem::path& tools, Progress& progress);

// Unpacks `archive` into `tools` after checking it against `identity`. Refuses links, rooted or
// escaping names, names that differ only in letter case, more than 100,000 entries and more than
// 2 GiB in all; only the kit's tools get the execute bit. Reports "Preparing offline tools" every
// 100th entry and honours a stop request before each entry (Cancelled, earlier entries stay).
// Throws std::runtime_error with the reason; filesystem failures propagate as filesystem_error.
void extract(const std::filesystem::path& tools, Progress& progress, std::span<const uint8_t> archive,
             std::string_view identity);

} // namespace dwg::local_aot
