#include "recomp/mods/mod_files.hpp"

#include <fstream>
#include <system_error>

namespace recomp::mods {

namespace {

bool is_readable_regular_file(const std::filesystem::path& path) {
    std::error_code error;
    bool regular = std::filesystem::is_regular_file(path, error);
    return regular && !error;
}

} // namespace

LooseModFileHandle::LooseModFileHandle(const std::filesystem::path& root, ModOpenError& error) : root_path(root) {
    error = ModOpenError::Good;
}

bool LooseModFileHandle::file_exists(const std::string& filepath) const {
    return is_readable_regular_file(root_path / filepath);
}

std::vector<char> LooseModFileHandle::read_file(const std::string& filepath, bool& exists) const {
    exists = false;
    std::filesystem::path path = root_path / filepath;
    if (!is_readable_regular_file(path)) {
        return {};
    }
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        return {};
    }
    stream.seekg(0, std::ios::end);
    std::streamoff size = stream.tellg();
    stream.seekg(0, std::ios::beg);
    if (size < 0 || static_cast<uint64_t>(size) > max_mod_file_size) {
        return {};
    }
    std::vector<char> bytes(static_cast<size_t>(size));
    stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank while it was read is as broken as one that cannot be read.
    if (stream.gcount() != static_cast<std::streamsize>(bytes.size())) {
        return {};
    }
    exists = true;
    return bytes;
}

} // namespace recomp::mods
