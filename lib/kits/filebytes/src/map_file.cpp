#include "filebytes/map_file.hpp"

#include "filebytes/descriptor.hpp"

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
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        return result;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return result;
    }
    result.size = static_cast<uint64_t>(info.st_size);
    if (result.size > max_size) {
        result.status = FileMap::Status::too_large;
        return result;
    }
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
