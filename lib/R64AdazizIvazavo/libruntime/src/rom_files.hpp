#pragma once

#include "filebytes/read_file.hpp"
#include "filebytes/replace_file.hpp"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace recomp {

using filebytes::FileRead;
using filebytes::read_file_limited;

// Replaces the file with exactly these bytes or leaves it as it was.
using filebytes::replace_file;

bool check_hash(std::span<const uint8_t> bytes, uint64_t digest);

} // namespace recomp
