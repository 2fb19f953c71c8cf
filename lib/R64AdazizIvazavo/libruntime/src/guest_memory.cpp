#include "recomp/guest_memory.hpp"

#include "dazaredovir/error_handling.hpp"

#include <sys/mman.h>

#include <stdexcept>

namespace recomp {

uint8_t* reserve_guest_memory() {
    void* base = mmap(nullptr, guest_reservation_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    bool reserved = base != MAP_FAILED;
    if (reserved && mprotect(base, guest_accessible_size, PROT_READ | PROT_WRITE) == 0) {
        return static_cast<uint8_t*>(base);
    }
    if (reserved) {
        munmap(base, guest_reservation_size);
    }
    dazaredovir::error_handling::message_box("Failed to allocate memory!");
    throw std::runtime_error("Failed to allocate or protect native RDRAM");
}

bool release_guest_memory(uint8_t* rdram) {
    return munmap(rdram, guest_reservation_size) == 0;
}

} // namespace recomp
