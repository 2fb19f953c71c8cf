#pragma once

// Guest memory: the whole 32-bit guest address space reserved, of which only the 512 MiB that masked
// guest addresses reach are accessible, so a stray address faults instead of reaching host memory.

#include <cstddef>
#include <cstdint>

namespace recomp {

inline constexpr size_t guest_reservation_size = 0x100000000ull;
inline constexpr size_t guest_accessible_size = 0x20000000;

// Shows "Failed to allocate memory!" and throws std::runtime_error "Failed to allocate or protect
// native RDRAM" when the space cannot be reserved.
uint8_t* reserve_guest_memory();
// False when the reservation could not be returned.
bool release_guest_memory(uint8_t* rdram);

} // namespace recomp
