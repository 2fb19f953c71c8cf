#pragma once

// Guest memory as the host hooks reach it. A word taken from the game is followed only
// when it passes the validity rule: bits 30..31 binary 10 (KSEG0 or KSEG1, mapped straight onto
// RDRAM) and the RDRAM offset (address AND 0x1FFFFFFF) leaves room for every byte read through it
// below 8 MiB; alignment is tested only where a caller asks for it. Words are kept in host byte
// order; halfwords lie at the offset XOR 2 and bytes at the offset XOR 3.

#include <cstdint>
#include <cstring>
#include <optional>

namespace dwg::guest {

inline constexpr uint32_t rdram_size = 0x800000u;
inline constexpr uint32_t offset_mask = 0x1FFFFFFFu;

inline uint32_t offset_of(uint32_t address) { return address & offset_mask; }

// Bits 30..31 binary 10: KSEG0 or KSEG1, mapped straight onto RDRAM.
inline bool direct_mapped(uint32_t address) { return (address & 0xC0000000u) == 0x80000000u; }

// True when `bytes` bytes starting at `address` lie in RDRAM and `address` is a multiple of
// `alignment` (1 for no alignment test).
inline bool valid(uint32_t address, uint32_t bytes, uint32_t alignment = 1) {
    if (!direct_mapped(address)) return false;
    if (bytes > rdram_size || offset_of(address) > rdram_size - bytes) return false;
    return address % alignment == 0;
}

// Raw reads of an address the caller has already checked.
inline uint32_t read_u32(const uint8_t* rdram, uint32_t address) {
    uint32_t value;
    std::memcpy(&value, rdram + offset_of(address), sizeof value);
    return value;
}

inline uint16_t read_u16(const uint8_t* rdram, uint32_t address) {
    uint16_t value;
    std::memcpy(&value, rdram + (offset_of(address) ^ 2u), sizeof value);
    return value;
}

inline int16_t read_s16(const uint8_t* rdram, uint32_t address) { return static_cast<int16_t>(read_u16(rdram, address)); }

inline uint8_t read_u8(const uint8_t* rdram, uint32_t address) { return rdram[offset_of(address) ^ 3u]; }

inline int8_t read_s8(const uint8_t* rdram, uint32_t address) { return static_cast<int8_t>(read_u8(rdram, address)); }

inline float read_f32(const uint8_t* rdram, uint32_t address) {
    float value;
    std::memcpy(&value, rdram + offset_of(address), sizeof value);
    return value;
}

inline void write_u8(uint8_t* rdram, uint32_t address, uint8_t value) { rdram[offset_of(address) ^ 3u] = value; }

inline void write_u16(uint8_t* rdram, uint32_t address, uint16_t value) {
    std::memcpy(rdram + (offset_of(address) ^ 2u), &value, sizeof value);
}

inline void write_f32(uint8_t* rdram, uint32_t address, float value) {
    std::memcpy(rdram + offset_of(address), &value, sizeof value);
}

inline void write_u32(uint8_t* rdram, uint32_t address, uint32_t value) {
    std::memcpy(rdram + offset_of(address), &value, sizeof value);
}

// The word at `address` (itself checked as a 4-aligned word) taken as a pointer to `bytes`
// readable bytes with the given alignment; empty when either fails the rule.
inline std::optional<uint32_t> read_pointer(const uint8_t* rdram, uint32_t address, uint32_t bytes,
                                            uint32_t alignment = 1) {
    if (!valid(address, 4, 4)) return std::nullopt;
    const uint32_t pointer = read_u32(rdram, address);
    if (!valid(pointer, bytes, alignment)) return std::nullopt;
    return pointer;
}

} // namespace dwg::guest
