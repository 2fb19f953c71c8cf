#include "re64/gbi/rdram.hpp"

#include <cstring>
#include <stdexcept>

namespace RE64 {

void RDRAM::throwOutside() { throw std::runtime_error("Display-list data outside RDRAM"); }

uint16_t RDRAM::unalignedHalf(uint64_t address) const {
    return static_cast<uint16_t>((base_[address ^ 3] << 8) | base_[(address + 1) ^ 3]);
}

uint32_t RDRAM::unalignedWord(uint64_t address) const {
    uint32_t v = 0;
    for (uint64_t i = 0; i < 4; ++i) {
        v = (v << 8) | base_[(address + i) ^ 3];
    }
    return v;
}

FixedMatrix RDRAM::readMatrix(uint64_t address) const {
    const uint8_t* p = checked(address, sizeof(FixedMatrix));
    FixedMatrix m;
    if ((address & 3) == 0) {
        std::memcpy(&m, p, sizeof(m));
        return m;
    }
    // Re-lay the console bytes into the word layout the record expects.
    uint8_t words[sizeof(FixedMatrix)];
    for (uint64_t i = 0; i < sizeof(words); ++i) {
        words[i ^ 3] = base_[(address + i) ^ 3];
    }
    std::memcpy(&m, words, sizeof(m));
    return m;
}

void RDRAM::writeWord(uint64_t address, uint32_t value) const {
    uint8_t* p = checked(address, 4);
    if ((address & 3) == 0) {
        std::memcpy(p, &value, sizeof(value));
        return;
    }
    for (uint64_t i = 0; i < 4; ++i) {
        base_[(address + i) ^ 3] = static_cast<uint8_t>(value >> (24 - 8 * i));
    }
}

} // namespace RE64
