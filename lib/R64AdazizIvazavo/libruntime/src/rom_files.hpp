#pragma once

#include "filebytes/read_file.hpp"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace recomp {

using filebytes::FileRead;
using filebytes::read_file_limited;

// Replaces the file with exactly these bytes or leaves it as it was: writes a temporary file in the
// same folder, flushes it to disk and renames it over the target. False when any step failed.
bool write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes);

bool check_hash(std::span<const uint8_t> bytes, uint64_t digest);

} // namespace recomp
