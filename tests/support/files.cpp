#include "test_support/files.hpp"

#include "filebytes/read_file.hpp"

#include <stdlib.h>

#include <stdexcept>

namespace dwg::test {

std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path) {
    filebytes::FileRead read = filebytes::read_file_limited(path);
    if (read.status != filebytes::FileRead::Status::ok) throw std::runtime_error("cannot read " + path.string());
    return std::move(read.bytes);
}

std::string read_file_text(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = read_file_bytes(path);
    return {bytes.begin(), bytes.end()};
}

TempFolder::TempFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder for " + prefix);
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace dwg::test
