#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace recomp {

struct FileRead {
    enum class Status {
        ok,
        unopenable, // missing, not a regular file, or no permission
        too_large,  // larger than the caller's limit; nothing was read
        read_error, // the file changed or failed while being read
    };
    Status status = Status::unopenable;
    uint64_t size = 0;          // the file's size when it could be opened
    std::vector<uint8_t> bytes; // the whole file when status is ok
};

// Reads a whole file, looking at its size first so that an oversized file is never read.
FileRead read_file_limited(const std::filesystem::path& path, uint64_t max_size);

// Replaces the file with exactly these bytes or leaves it as it was: writes a temporary file in the
// same folder, flushes it to disk and renames it over the target. False when any step failed.
bool write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes);

bool check_hash(std::span<const uint8_t> bytes, uint64_t digest);

} // namespace recomp
