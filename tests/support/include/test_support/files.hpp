#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// File helpers for tests and benchmarks (no GoogleTest in here, so benchmarks link them too).
namespace dwg::test {

// Whole-file reads, copied in blocks: cartridge images are tens of MiB, and a byte-wise read of one
// costs seconds under the sanitizers. Throw std::runtime_error naming the path when it cannot be read.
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
