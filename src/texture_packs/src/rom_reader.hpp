#pragma once

// Big-endian reads of the ROM and its file table, in 64-bit arithmetic so no offset near 2^32 wraps.

#include <cstdint>
#include <span>
#include <stdexcept>

namespace dwg::textures::rom_reader {

inline constexpr uint64_t file_table = 0xB1754;
inline constexpr uint64_t file_base = 0xB1880;

[[noreturn]] inline void fail(const char* message) { throw std::runtime_error(message); }

inline uint32_t be16(std::span<const uint8_t> bytes, uint64_t at) {
    return uint32_t{bytes[at]} << 8 | bytes[at + 1];
}
inline uint32_t be32(std::span<const uint8_t> bytes, uint64_t at) {
    return be16(bytes, at) << 16 | be16(bytes, at + 2);
}

// Entry i of the file table (an offset from the file base).
inline uint64_t table(std::span<const uint8_t> rom, uint32_t i) {
    const uint64_t at = file_table + 4ull * i;
    if (at + 4 > rom.size()) fail("Texture bank extent outside input");
    return be32(rom, at);
}

// ROM bytes [file_base + start, file_base + end): "Texture bank extent outside input" past the ROM.
inline std::span<const uint8_t> range(std::span<const uint8_t> rom, uint64_t start, uint64_t end) {
    if (end < start || file_base + end > rom.size()) fail("Texture bank extent outside input");
    return rom.subspan(file_base + start, end - start);
}

} // namespace dwg::textures::rom_reader
