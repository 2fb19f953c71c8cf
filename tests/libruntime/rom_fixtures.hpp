#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Synthetic cartridge images, their other byte orders made by outside tools, and scratch folders.
namespace rom_fixtures {

// A big-endian image: byte-order mark, the internal name at 0x20 padded with spaces to 20 bytes,
// and a deterministic pattern after the header.
std::vector<uint8_t> make_image(size_t size, const std::string& internal_name, uint32_t seed);

void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_bytes(const std::filesystem::path& path);

// The same bytes reversed per 32-bit word (objcopy) and swapped per 16-bit half (dd conv=swab).
void make_little_endian(const std::filesystem::path& from, const std::filesystem::path& to);
void make_byte_swapped(const std::filesystem::path& from, const std::filesystem::path& to);
// XXH3-64 of a file, as printed by xxhsum.
uint64_t xxhsum_digest(const std::filesystem::path& path);

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

} // namespace rom_fixtures
