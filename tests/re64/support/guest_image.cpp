#include "guest_image.hpp"

#include "recomp.h"

#include <random>

namespace re64_test {

namespace {

// The guest's virtual address of an RDRAM offset, as game code would form it.
gpr guestAddress(uint32_t address) { return (gpr)(int32_t)(RECOMP_RDRAM_BASE + address); }

} // namespace

GuestImage::GuestImage() : owned_(new uint8_t[Size]()), bytes_(owned_.get()) {}

GuestImage::GuestImage(uint8_t* storage) : bytes_(storage) {}

void GuestImage::storeWord(uint32_t address, uint32_t value) {
    uint8_t* rdram = bytes_;
    MEM_W(0, guestAddress(address)) = (int32_t)value;
}

void GuestImage::storeHalf(uint32_t address, uint16_t value) {
    uint8_t* rdram = bytes_;
    MEM_H(0, guestAddress(address)) = (int16_t)value;
}

void GuestImage::storeByte(uint32_t address, uint8_t value) {
    uint8_t* rdram = bytes_;
    MEM_B(0, guestAddress(address)) = (int8_t)value;
}

void GuestImage::storeBytes(uint32_t address, std::string_view bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        storeByte(address + static_cast<uint32_t>(i), static_cast<uint8_t>(bytes[i]));
    }
}

uint32_t GuestImage::loadWord(uint32_t address) {
    uint8_t* rdram = bytes_;
    return (uint32_t)MEM_W(0, guestAddress(address));
}

void GuestImage::fillPattern(uint32_t address, uint32_t length, uint32_t seed) {
    std::mt19937 rng(seed);
    for (uint32_t i = 0; i < length; ++i) {
        storeByte(address + i, static_cast<uint8_t>(rng()));
    }
}

} // namespace re64_test
