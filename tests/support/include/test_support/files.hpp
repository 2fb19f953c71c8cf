#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// File helpers for tests and benchmarks (no GoogleTest in here, so benchmarks link them too).
namespace dwg::test {

// Whole regular files, read into one buffer of their size (cartridge images are tens of MiB). Throw
// std::runtime_error naming the path when the file cannot be read.
std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path);
std::string read_file_text(const std::filesystem::path& path);

// A fresh, uniquely named folder under the system's temporary folder, removed with the object.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "dwg-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace dwg::test
