#pragma once

// The two kinds of mod storage: a package (a zip archive on disk or in memory) and a plain folder.

#include "recomp/mod_context.hpp"
#include "recomp/mods/mod_file.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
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

    // The entries in the archive's directory order: their number (0 when the package did not open),
    // and an entry's name exactly as stored, without any character-set conversion; nullopt for an
    // index whose name cannot be read.
    uint64_t entry_count() const;
    std::optional<std::string> entry_name(uint64_t index) const;
    // The size an entry declares for its contents; nullopt when it declares none.
    std::optional<uint64_t> entry_size(uint64_t index) const;
    // Whether an entry's whole name equals `filepath` when ASCII case is ignored.
    bool file_exists_ignoring_case(const std::string& filepath) const;
    // Streams entry `index` into `descriptor` from its current position, a buffer at a time, never
    // holding the whole entry. False when the entry cannot be read, yields more than it declares or
    // fails its checksum, or a write fails; what was written stays for the caller to remove.
    bool extract_entry(uint64_t index, int descriptor) const;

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
