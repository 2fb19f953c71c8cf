#pragma once

// The two kinds of mod storage: a package (a zip archive on disk or in memory) and a plain folder.

#include "recomp/mod_context.hpp"
#include "recomp/mods/mod_file.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

typedef struct zip zip_t;

namespace recomp::mods {

// No real mod file comes near this; a package or folder claiming more is read as broken rather than
// allowed to make us allocate its claim.
inline constexpr uint64_t max_mod_file_size = uint64_t{256} << 20;

class ZipModFileHandle final : public ModFileHandle {
public:
    // Opens the package read-only: `error` becomes FileError when the file cannot be opened and
    // InvalidZip when it is no zip archive; Good otherwise.
    ZipModFileHandle(const std::filesystem::path& path, ModOpenError& error);
    // Reads a package held in memory; the bytes are not copied and must outlive the handle.
    ZipModFileHandle(std::span<const uint8_t> bytes, ModOpenError& error);
    ~ZipModFileHandle() override;
    ZipModFileHandle(const ZipModFileHandle&) = delete;
    ZipModFileHandle& operator=(const ZipModFileHandle&) = delete;

    // Entry names match exactly, case included, against the whole path inside the archive.
    std::vector<char> read_file(const std::string& filepath, bool& exists) const override;
    bool file_exists(const std::string& filepath) const override;

private:
    zip_t* archive_ = nullptr; // null when the package did not open
};

class LooseModFileHandle final : public ModFileHandle {
public:
    // Records the folder; `error` is always Good.
    LooseModFileHandle(const std::filesystem::path& root_path, ModOpenError& error);

    // `filepath` is appended to the root by the standard path rule.
    std::vector<char> read_file(const std::string& filepath, bool& exists) const override;
    bool file_exists(const std::string& filepath) const override;

    const std::filesystem::path root_path;
};

// Test seam: how a package file is opened for reading (returns a descriptor or -1). Null restores
// open(2). Tests use it to stand for files that root may still read.
using PackageFileOpener = int (*)(const std::filesystem::path& path);
void set_package_file_opener(PackageFileOpener opener);

} // namespace recomp::mods
