#pragma once

#include <cstdint>

namespace recomp {

// The accessible part of the guest address space; a guest address A lives at offset A & 0x1FFFFFFF.
inline constexpr uint64_t guest_memory_size = 0x20000000;

inline uint32_t guest_offset(uint64_t address) {
    return static_cast<uint32_t>(address) & 0x1FFFFFFFu;
}

// Whether count bytes from a guest address stay inside the accessible memory without wrapping.
inline bool guest_range_fits(uint64_t address, uint64_t count) {
    return count <= guest_memory_size - guest_offset(address);
}

// Copies big-endian source bytes to guest memory, which holds words in host byte order: byte k goes to
// offset (A + k) XOR 3, so every aligned guest word ends up equal to the source's big-endian word.
void copy_to_guest(uint8_t* rdram, uint64_t address, const uint8_t* source, uint64_t count);
// The reverse: count guest bytes from a guest address into a big-endian destination.
void copy_from_guest(const uint8_t* rdram, uint64_t address, uint8_t* destination, uint64_t count);

} // namespace recomp
