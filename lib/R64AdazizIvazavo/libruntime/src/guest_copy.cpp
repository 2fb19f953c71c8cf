#include "guest_copy.hpp"

#include <cstring>

namespace recomp {

void copy_to_guest(uint8_t* rdram, uint64_t address, const uint8_t* source, uint64_t count) {
    uint32_t offset = guest_offset(address);
    while (count > 0 && (offset & 3) != 0) {
        rdram[offset ^ 3] = *source++;
        offset++;
        count--;
    }
    while (count >= 4) {
        uint32_t word = (uint32_t{source[0]} << 24) | (uint32_t{source[1]} << 16) | (uint32_t{source[2]} << 8) | source[3];
        std::memcpy(rdram + offset, &word, sizeof(word));
        source += 4;
        offset += 4;
        count -= 4;
    }
    while (count > 0) {
        rdram[offset ^ 3] = *source++;
        offset++;
        count--;
    }
}

void copy_from_guest(const uint8_t* rdram, uint64_t address, uint8_t* destination, uint64_t count) {
    uint32_t offset = guest_offset(address);
    while (count > 0 && (offset & 3) != 0) {
        *destination++ = rdram[offset ^ 3];
        offset++;
        count--;
    }
    while (count >= 4) {
        uint32_t word;
        std::memcpy(&word, rdram + offset, sizeof(word));
        destination[0] = static_cast<uint8_t>(word >> 24);
        destination[1] = static_cast<uint8_t>(word >> 16);
        destination[2] = static_cast<uint8_t>(word >> 8);
        destination[3] = static_cast<uint8_t>(word);
        destination += 4;
        offset += 4;
        count -= 4;
    }
    while (count > 0) {
        *destination++ = rdram[offset ^ 3];
        offset++;
        count--;
    }
}

} // namespace recomp
