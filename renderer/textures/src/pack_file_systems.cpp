#include "re64/textures/pack_file_systems.hpp"

#include "re64/textures/replacement_files.hpp"

#include "filebytes/read_file.hpp"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace RE64 {

namespace {

std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return text;
}

std::runtime_error packError(const ReplacementDirectory& directory, const std::string& reason) {
    return std::runtime_error("Texture pack " + directory.path.string() + ": " + reason);
}

class FolderFileSystem final : public FileSystem {
public:
    explicit FolderFileSystem(std::filesystem::path folder) : folder(std::move(folder)) {}

    uint64_t getSize(const std::string& relativePath) const override {
        const auto path = fullPath(relativePath);
        std::error_code error;
        if (!path || !std::filesystem::is_regular_file(*path, error)) {
            return 0;
        }
        const uint64_t size = std::filesystem::file_size(*path, error);
        return error || size > MaxPackFileBytes ? 0 : size;
    }

    bool load(const std::string& relativePath, std::vector<uint8_t>& destination) const override {
        const auto path = fullPath(relativePath);
        if (!path) {
            return false;
        }
        filebytes::FileRead read = filebytes::read_file_limited(*path, MaxPackFileBytes);
        if (read.status != filebytes::FileRead::Status::ok) {
            return false;
        }
        destination = std::move(read.bytes);
        return true;
    }

    bool load(const std::string& relativePath, uint8_t* destination, uint64_t size) const override {
        const auto path = fullPath(relativePath);
        if (!path || size > MaxPackFileBytes) {
            return false;
        }
        filebytes::FileRead read = filebytes::read_file_limited(*path, size);
        if (read.status != filebytes::FileRead::Status::ok || read.bytes.size() != size) {
            return false;
        }
        std::memcpy(destination, read.bytes.data(), size);
        return true;
    }

private:
    std::optional<std::filesystem::path> fullPath(const std::string& relativePath) const {
        const auto clean = packRelativePath(relativePath);
        if (!clean) {
            return std::nullopt;
        }
        return folder / *clean;
    }

    const std::filesystem::path folder;
};

// libzip's archive handle is not safe for concurrent use: one lock around every use of it.
class ZipFileSystem final : public FileSystem {
public:
    ZipFileSystem(const ReplacementDirectory& directory) {
        int error = 0;
        archive = zip_open(directory.path.c_str(), ZIP_RDONLY, &error);
        if (archive == nullptr) {
            zip_error_t details;
            zip_error_init_with_code(&details, error);
            const std::string reason = zip_error_strerror(&details);
            zip_error_fini(&details);
            throw packError(directory, "cannot open the archive: " + reason);
        }
        const auto base = packRelativePath(directory.zipBasePath);
        if (!directory.zipBasePath.empty() && !base) {
            zip_discard(archive);
            throw packError(directory, "the folder inside the archive is not a relative path");
        }
        if (base && !base->empty()) {
            basePath = *base + "/";
        }
    }

    ~ZipFileSystem() override { zip_discard(archive); }

    // The archive's name for `name` under the base folder, matched in any ASCII case.
    std::string findAnyCase(const std::string& name) const {
        const std::string wanted = lowerAscii(basePath + name);
        std::lock_guard lock(mutex);
        const zip_int64_t count = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 0; i < count; i++) {
            const char* entry = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
            if (entry != nullptr && lowerAscii(entry) == wanted) {
                return std::string(entry).substr(basePath.size());
            }
        }
        return {};
    }

    uint64_t getSize(const std::string& relativePath) const override {
        std::lock_guard lock(mutex);
        zip_stat_t stat;
        return statOf(relativePath, stat) ? stat.size : 0;
    }

    bool load(const std::string& relativePath, std::vector<uint8_t>& destination) const override {
        std::lock_guard lock(mutex);
        zip_stat_t stat;
        if (!statOf(relativePath, stat)) {
            return false;
        }
        std::vector<uint8_t> bytes(stat.size);
        if (!readEntry(stat, bytes.data())) {
            return false;
        }
        destination = std::move(bytes);
        return true;
    }

    bool load(const std::string& relativePath, uint8_t* destination, uint64_t size) const override {
        std::lock_guard lock(mutex);
        zip_stat_t stat;
        return statOf(relativePath, stat) && stat.size == size && readEntry(stat, destination);
    }

private:
    // Caller holds `mutex`. False for an absent, unsafe or oversized entry.
    bool statOf(const std::string& relativePath, zip_stat_t& stat) const {
        const auto clean = packRelativePath(relativePath);
        if (!clean) {
            return false;
        }
        zip_stat_init(&stat);
        if (zip_stat(archive, (basePath + *clean).c_str(), ZIP_FL_ENC_RAW, &stat) != 0) {
            return false;
        }
        const zip_uint64_t needed = ZIP_STAT_INDEX | ZIP_STAT_SIZE | ZIP_STAT_CRC;
        return (stat.valid & needed) == needed && stat.size <= MaxPackFileBytes;
    }

    // Caller holds `mutex`. Reads exactly the declared size and checks the CRC-32.
    bool readEntry(const zip_stat_t& stat, uint8_t* destination) const {
        zip_file_t* file = zip_fopen_index(archive, stat.index, 0);
        if (file == nullptr) {
            return false;
        }
        uint64_t done = 0;
        bool ok = true;
        while (done < stat.size) {
            const zip_int64_t got = zip_fread(file, destination + done, stat.size - done);
            if (got <= 0) {
                ok = false;
                break;
            }
            done += uint64_t(got);
        }
        if (ok) {
            uint8_t extra = 0;
            ok = zip_fread(file, &extra, 1) == 0; // the entry yields no more than it declares
        }
        zip_fclose(file);
        if (!ok) {
            return false;
        }
        uLong crc = crc32(0L, Z_NULL, 0);
        uint64_t offset = 0;
        while (offset < stat.size) {
            const uInt piece = uInt(std::min<uint64_t>(stat.size - offset, 1u << 30));
            crc = crc32(crc, destination + offset, piece);
            offset += piece;
        }
        return uint32_t(crc) == stat.crc;
    }

    mutable std::mutex mutex;
    zip_t* archive = nullptr; // guarded by mutex
    std::string basePath;     // "" or a folder ending in '/'
};

} // namespace

std::optional<std::string> packRelativePath(const std::string& relativePath) {
    if (relativePath.empty() || relativePath.front() == '/' || relativePath.front() == '\\' ||
        (relativePath.size() > 1 && relativePath[1] == ':')) {
        return std::nullopt;
    }
    std::string clean;
    size_t start = 0;
    while (start <= relativePath.size()) {
        size_t end = relativePath.find_first_of("/\\", start);
        if (end == std::string::npos) {
            end = relativePath.size();
        }
        const std::string part = relativePath.substr(start, end - start);
        if (part == "..") {
            return std::nullopt;
        }
        if (!part.empty() && part != ".") {
            clean += clean.empty() ? part : "/" + part;
        }
        start = end + 1;
    }
    if (clean.empty()) {
        return std::nullopt;
    }
    return clean;
}

OpenedPackFiles openPackFiles(const ReplacementDirectory& directory) {
    std::error_code error;
    const auto status = std::filesystem::status(directory.path, error);
    if (error || !std::filesystem::exists(status)) {
        throw packError(directory, "no such folder or file");
    }
    OpenedPackFiles opened;
    if (std::filesystem::is_directory(status)) {
        opened.fileSystem = std::make_unique<FolderFileSystem>(directory.path);
        if (std::filesystem::is_regular_file(directory.path / ReplacementDatabaseFilename, error)) {
            opened.databasePath = std::string(ReplacementDatabaseFilename);
        }
        return opened;
    }
    if (!std::filesystem::is_regular_file(status) ||
        lowerAscii(directory.path.extension().string()) != ReplacementPackExtension) {
        throw packError(directory, "neither a folder nor a \".rtz\" file");
    }
    auto archive = std::make_unique<ZipFileSystem>(directory);
    opened.databasePath = archive->findAnyCase(std::string(ReplacementDatabaseFilename));
    opened.fileSystem = std::move(archive);
    return opened;
}

} // namespace RE64
