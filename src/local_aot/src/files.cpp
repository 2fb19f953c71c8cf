#include "local_aot/files.hpp"

#include "local_aot/kit.hpp"

#include <sha256/sha256.hpp>

#include <fstream>
#include <stdexcept>
#include <vector>

namespace dwg::local_aot {

namespace fs = std::filesystem;

namespace {

constexpr uintmax_t kModuleSizeLimit = 0x10000000;
constexpr size_t kChecksumBlock = 0x10000;

} // namespace

std::string digest(std::span<const uint8_t> bytes) {
    RE64::ProfilerDetail::Sha256 sha;
    sha.update(bytes);
    return sha.hex();
}

std::string checksum(const fs::path& module, std::string_view kit) {
    regular(module);
    std::error_code error;
    auto status = fs::symlink_status(module, error);
    if (error || !fs::is_regular_file(status) || fs::file_size(module, error) > kModuleSizeLimit || error) {
        throw std::runtime_error("Native module has an invalid file type or size");
    }
    std::ifstream in(module, std::ios::binary);
    if (!in) {
        throw std::runtime_error("Cannot read locally compiled module");
    }
    RE64::ProfilerDetail::Sha256 sha;
    std::vector<char> block(kChecksumBlock);
    uint64_t count = 0;
    for (;;) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        auto got = static_cast<size_t>(in.gcount());
        if (got == 0) {
            if (in.eof() && !in.bad()) {
                break;
            }
            throw std::runtime_error("Cannot verify locally compiled module");
        }
        sha.update(block.data(), got);
        count += got;
        // The size was checked before reading; the file may have grown since.
        if (count > kModuleSizeLimit) {
            throw std::runtime_error("Native module exceeds the cache size limit");
        }
    }
    return std::string(kit) + ":" + std::to_string(count) + ":" + sha.hex();
}

void regular(const fs::path& path) {
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(path, error))) {
        throw std::runtime_error("Local compilation cache contains a symbolic link");
    }
}

std::string utf8(const fs::path& path) {
    return path.native();
}

void clear_tree(const fs::path& folder, Progress& progress, bool check) {
    regular(folder);
    auto status = fs::symlink_status(folder);
    if (!fs::exists(status)) {
        return;
    }
    if (!fs::is_directory(status)) {
        throw std::runtime_error("Invalid local compilation staging directory");
    }
    std::vector<fs::path> entries;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        entries.push_back(it->path());
        if (it->is_symlink()) {
            // Remove the link itself, never what it points at.
            it.disable_recursion_pending();
        }
        progress.pulse(false, check);
    }
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        fs::remove(*entry);
        progress.pulse(false, check);
    }
    fs::remove(folder);
}

std::string checksum(const fs::path& module) {
    return checksum(module, kKitIdentity);
}

} // namespace dwg::local_aot
