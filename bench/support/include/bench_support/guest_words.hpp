#pragma once

// Guest memory for the hook benchmarks: one 8 MiB RDRAM image and its accessors, addressed as the
// game addresses it (KSEG0/KSEG1, masked), with halfwords and bytes at their byte-swapped places.

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace bench_guest {

inline std::vector<uint8_t> memory(0x800000);

inline uint8_t* at(uint32_t address) { return memory.data() + (address & 0x1FFFFFFFu); }
inline void word(uint32_t address, uint32_t value) { std::memcpy(at(address), &value, 4); }
inline uint32_t word(uint32_t address) {
    uint32_t value;
    std::memcpy(&value, at(address), 4);
    return value;
}
inline void half(uint32_t address, uint16_t value) { std::memcpy(at(address ^ 2u), &value, 2); }
inline void byte(uint32_t address, uint8_t value) { *at(address ^ 3u) = value; }
inline uint8_t byte(uint32_t address) { return *at(address ^ 3u); }
inline void real(uint32_t address, float value) { word(address, std::bit_cast<uint32_t>(value)); }
inline float real(uint32_t address) { return std::bit_cast<float>(word(address)); }

} // namespace bench_guest
