#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Access to what the build made of the test cartridge.
namespace cart_test {

std::filesystem::path cart_dir();
std::filesystem::path cart_again_dir();

// Fail the calling test (ADD_FAILURE) and return empty when the file cannot be read.
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);
std::string read_text(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace cart_test
