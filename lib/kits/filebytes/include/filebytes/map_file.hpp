#pragma once

#include "filebytes/read_file.hpp"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <span>

namespace filebytes {

struct FileMap;

// A whole regular file mapped read-only and private. The pages are the page cache's own, so mapping
// a large file neither copies it nor writes fresh memory; they are mapped up front, so reading it
// does not fault page by page. The mapping shows the file's inode as it is: a file replaced by a
// rename (replace_file) keeps the old contents here, while one truncated in place would fault on
// access, so map only files that are replaced whole.
class FileMapping {
public:
    FileMapping() = default;
    FileMapping(FileMapping&& other) noexcept;
    FileMapping& operator=(FileMapping&& other) noexcept;
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;
    ~FileMapping();

    // Empty for an empty file or no mapping.
    std::span<const uint8_t> bytes() const { return {static_cast<const uint8_t*>(address_), size_}; }

private:
    friend FileMap map_file_limited(const std::filesystem::path& path, uint64_t max_size);
    void* address_ = nullptr;
    size_t size_ = 0;
};

struct FileMap {
    using Status = FileRead::Status; // read_error: the mapping itself failed
    Status status = Status::unopenable;
    uint64_t size = 0;   // the file's size when it could be opened
    FileMapping mapping; // the whole file when status is ok
};

// Maps a whole regular file, looking at the size first so that an oversized file is never mapped.
FileMap map_file_limited(const std::filesystem::path& path, uint64_t max_size = std::numeric_limits<uint64_t>::max());

} // namespace filebytes
