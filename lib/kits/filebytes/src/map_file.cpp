#include "filebytes/map_file.hpp"

#include "open_within_limit.hpp"

#include <sys/mman.h>
#include <sys/stat.h>

#include <utility>

namespace filebytes {

FileMapping::FileMapping(FileMapping&& other) noexcept
    : address_(std::exchange(other.address_, nullptr)), size_(std::exchange(other.size_, 0)) {}

FileMapping& FileMapping::operator=(FileMapping&& other) noexcept {
    if (this != &other) {
        FileMapping old(std::move(*this));
        address_ = std::exchange(other.address_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

FileMapping::~FileMapping() {
    if (address_ != nullptr) ::munmap(address_, size_);
}

FileMap map_file_limited(const std::filesystem::path& path, uint64_t max_size) {
    FileMap result;
    const OpenedWithinLimit opened = open_within_limit(path, max_size);
    result.size = opened.size;
    result.status = opened.status;
    if (opened.status != FileMap::Status::ok) {
        return result;
    }
    const Descriptor& file = opened.file;
    if (result.size == 0) { // nothing to map: an empty mapping
        result.status = FileMap::Status::ok;
        return result;
    }
    if (result.size > std::numeric_limits<size_t>::max()) {
        result.status = FileMap::Status::read_error;
        return result;
    }
    const auto size = static_cast<size_t>(result.size);
    // The mapping holds its own reference to the file; the descriptor can close.
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.get(), 0);
    if (address == MAP_FAILED) {
        result.status = FileMap::Status::read_error;
        return result;
    }
    result.mapping.address_ = address;
    result.mapping.size_ = size;
    result.status = FileMap::Status::ok;
    return result;
}

} // namespace filebytes
