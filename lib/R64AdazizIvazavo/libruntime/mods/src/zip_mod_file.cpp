#include "recomp/mods/mod_files.hpp"

#include <atomic>
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

namespace recomp::mods {

namespace {

int open_read_only(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

// Set only by tests, before the opening they concern.
std::atomic<PackageFileOpener> package_file_opener{nullptr};

} // namespace

void set_package_file_opener(PackageFileOpener opener) {
    package_file_opener.store(opener);
}

ZipModFileHandle::ZipModFileHandle(const std::filesystem::path& path, ModOpenError& error) {
    PackageFileOpener opener = package_file_opener.load();
    int fd = opener != nullptr ? opener(path) : open_read_only(path);
    if (fd < 0) {
        error = ModOpenError::FileError;
        return;
    }
    int zip_error = 0;
    archive_ = zip_fdopen(fd, ZIP_RDONLY, &zip_error);
    if (archive_ == nullptr) {
        // zip_fdopen takes the descriptor only when it succeeds.
        ::close(fd);
        error = ModOpenError::InvalidZip;
        return;
    }
    error = ModOpenError::Good;
}

ZipModFileHandle::ZipModFileHandle(std::span<const uint8_t> bytes, ModOpenError& error) {
    zip_error_t source_error;
    zip_error_init(&source_error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &source_error);
    zip_error_fini(&source_error);
    if (source == nullptr) {
        error = ModOpenError::InvalidZip;
        return;
    }
    zip_error_t open_error;
    zip_error_init(&open_error);
    archive_ = zip_open_from_source(source, ZIP_RDONLY, &open_error);
    zip_error_fini(&open_error);
    if (archive_ == nullptr) {
        zip_source_free(source);
        error = ModOpenError::InvalidZip;
        return;
    }
    error = ModOpenError::Good;
}

ZipModFileHandle::~ZipModFileHandle() {
    if (archive_ != nullptr) {
        zip_discard(archive_);
    }
}

bool ZipModFileHandle::file_exists(const std::string& filepath) const {
    return archive_ != nullptr && zip_name_locate(archive_, filepath.c_str(), 0) >= 0;
}

std::vector<char> ZipModFileHandle::read_file(const std::string& filepath, bool& exists) const {
    exists = false;
    if (archive_ == nullptr) {
        return {};
    }
    zip_int64_t index = zip_name_locate(archive_, filepath.c_str(), 0);
    if (index < 0) {
        return {};
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
        (stat.valid & ZIP_STAT_SIZE) == 0 || stat.size > max_mod_file_size) {
        return {};
    }
    zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
    if (file == nullptr) {
        return {};
    }
    std::vector<char> bytes(static_cast<size_t>(stat.size));
    size_t filled = 0;
    bool ok = true;
    while (filled < bytes.size()) {
        zip_int64_t got = zip_fread(file, bytes.data() + filled, bytes.size() - filled);
        if (got <= 0) {
            ok = false; // error, or an entry shorter than its declared size
            break;
        }
        filled += static_cast<size_t>(got);
    }
    // Reading to the end lets the library check the CRC, and shows an entry longer than declared.
    char extra;
    if (ok && zip_fread(file, &extra, 1) != 0) {
        ok = false;
    }
    zip_fclose(file);
    if (!ok) {
        return {};
    }
    exists = true;
    return bytes;
}

} // namespace recomp::mods
