#pragma once

// The files of one loaded texture pack, by pack-relative path: a folder or an archive behind one
// interface. Safe for concurrent calls: stream threads read one pack at once.

#include <cstdint>
#include <string>
#include <vector>

namespace RE64 {

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // The file's size in bytes; 0 when the pack has no such file.
    virtual uint64_t getSize(const std::string& relativePath) const = 0;
    // True when the whole file was read into `destination` (resized to it).
    virtual bool load(const std::string& relativePath, std::vector<uint8_t>& destination) const = 0;
    // True when the whole file, of exactly `size` bytes, was read into `destination`.
    virtual bool load(const std::string& relativePath, uint8_t* destination, uint64_t size) const = 0;
};

} // namespace RE64
