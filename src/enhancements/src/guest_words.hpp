#pragma once

// Guest memory as the hooks reach it: RDRAM offsets are guest addresses AND 0x1FFFFFFF, and each
// 32-bit word is kept in host byte order. Callers check the address before they read or write.

#include <cstdint>
#include <cstring>

namespace dwg::enhancements::guest {

inline constexpr uint32_t offset_mask = 0x1FFFFFFFu;

inline uint32_t offset_of(uint32_t address) { return address & offset_mask; }

// Bits 30..31 binary 10: KSEG0 or KSEG1, mapped straight onto RDRAM.
inline bool direct_mapped(uint32_t address) { return (address >> 30) == 2u; }

inline uint32_t read_word(const uint8_t* rdram, uint32_t address) {
    uint32_t value;
    std::memcpy(&value, rdram + offset_of(address), sizeof value);
    return value;
}

// 16-bit data lies at the offset XOR 2, bytes at the offset XOR 3.
inline uint16_t read_half(const uint8_t* rdram, uint32_t address) {
    uint16_t value;
    std::memcpy(&value, rdram + (offset_of(address) ^ 2u), sizeof value);
    return value;
}

inline uint8_t read_byte(const uint8_t* rdram, uint32_t address) { return rdram[offset_of(address) ^ 3u]; }

inline void write_word(uint8_t* rdram, uint32_t address, uint32_t value) {
    std::memcpy(rdram + offset_of(address), &value, sizeof value);
}

inline void write_half(uint8_t* rdram, uint32_t address, uint16_t value) {
    std::memcpy(rdram + (offset_of(address) ^ 2u), &value, sizeof value);
}

} // namespace dwg::enhancements::guest
