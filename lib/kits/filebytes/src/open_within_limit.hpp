#pragma once

// The first step of both whole-file readers: a regular file opened for reading, its size looked at
// before anything is read or mapped.

#include "filebytes/descriptor.hpp"
#include "filebytes/read_file.hpp"

#include <sys/stat.h>

namespace filebytes {

struct OpenedWithinLimit {
    Descriptor file{-1};
    uint64_t size = 0; // the file's size when it could be opened
    FileRead::Status status = FileRead::Status::unopenable; // ok: open and within the limit
};

inline OpenedWithinLimit open_within_limit(const std::filesystem::path& path, uint64_t max_size) {
    OpenedWithinLimit result{Descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC))};
    struct stat info {};
    if (result.file.get() < 0 || ::fstat(result.file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return result;
    }
    result.size = static_cast<uint64_t>(info.st_size);
    result.status = result.size > max_size ? FileRead::Status::too_large : FileRead::Status::ok;
    return result;
}

} // namespace filebytes
