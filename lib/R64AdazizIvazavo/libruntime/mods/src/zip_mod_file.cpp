#include "recomp/mods/mod_files.hpp"

#include <filebytes/descriptor.hpp>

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

namespace recomp::mods {

uint64_t ZipModFileHandle::entry_count() const {
    if (archive_ == nullptr) {
        return 0;
    }
    zip_int64_t count = zip_get_num_entries(archive_, 0);
    return count < 0 ? 0 : static_cast<uint64_t>(count);
}

std::optional<std::string> ZipModFileHandle::entry_name(uint64_t index) const {
    if (archive_ == nullptr) {
        return std::nullopt;
    }
    const char* name = zip_get_name(archive_, index, ZIP_FL_ENC_RAW);
    if (name == nullptr) {
        return std::nullopt;
    }
    return std::string(name);
}

std::optional<uint64_t> ZipModFileHandle::entry_size(uint64_t index) const {
    if (archive_ == nullptr) {
        return std::nullopt;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
        return std::nullopt;
    }
    return stat.size;
}

bool ZipModFileHandle::file_exists_ignoring_case(const std::string& filepath) const {
    return archive_ != nullptr && zip_name_locate(archive_, filepath.c_str(), ZIP_FL_NOCASE) >= 0;
}

bool ZipModFileHandle::extract_entry(uint64_t index, int descriptor) const {
    const std::optional<uint64_t> declared = entry_size(index);
    if (!declared) {
        return false;
    }
    zip_file_t* file = zip_fopen_index(archive_, index, 0);
    if (file == nullptr) {
        return false;
    }
    // Large enough that a big entry streams at the speed of the disk.
    constexpr size_t buffer_size = size_t{1} << 20;
    std::vector<char> buffer(buffer_size);
    uint64_t total = 0;
    bool ok = true;
    for (;;) {
        // Reading to the end lets the library check the checksum; an entry that inflates past its
        // declared size is refused before the excess is written.
        zip_int64_t got = zip_fread(file, buffer.data(), buffer.size());
        if (got == 0) {
            break;
        }
        if (got < 0 || total + static_cast<uint64_t>(got) > *declared ||
            !filebytes::write_all(descriptor, buffer.data(), static_cast<size_t>(got))) {
            ok = false;
            break;
        }
        total += static_cast<uint64_t>(got);
    }
    zip_fclose(file);
    return ok && total == *declared;
}

} // namespace recomp::mods
