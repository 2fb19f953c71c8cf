#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <vector>

namespace filebytes {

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

// Reads a whole regular file into one buffer of its size, looking at the size first so that an
// oversized file is never read.
FileRead read_file_limited(const std::filesystem::path& path,
                           uint64_t max_size = std::numeric_limits<uint64_t>::max());

} // namespace filebytes
