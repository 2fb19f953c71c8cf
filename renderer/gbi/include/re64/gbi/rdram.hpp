#pragma once

// Checked access to the RDRAM image: the console's memory held as native 32-bit words, so the
// console byte at address a is the host byte at a XOR 3 and the console halfword at an even
// address a the host halfword at a XOR 2. Every span is checked in 64-bit arithmetic against the
// mapped size (8 MiB unless more is mapped); anything outside throws std::runtime_error
// "Display-list data outside RDRAM", so a bad address in a display list is a clear error instead of
// a read of whatever lies past the image.

#include "re64/common/fixed_matrix.hpp"

#include <cstdint>
#include <cstring>

namespace RE64 {

class RDRAM {
public:
    static constexpr uint64_t DefaultSize = 8 * 1024 * 1024;

    RDRAM() = default;
    // The size is taken in whole words, since a byte is found by flipping the low address bits.
    RDRAM(uint8_t* base, uint64_t size = DefaultSize) : base_(base), size_(base != nullptr ? size & ~uint64_t(3) : 0) {}

    uint8_t* base() const { return base_; }
    uint64_t size() const { return size_; }

    // [address, address + length) lies inside the image (an empty span at the end included).
    bool contains(uint64_t address, uint64_t length) const {
        return length <= size_ && address <= size_ - length;
    }
    // The host pointer of address after checking the span; throws when it leaves the image.
    uint8_t* checked(uint64_t address, uint64_t length) const {
        if (!contains(address, length)) [[unlikely]] {
            throwOutside();
        }
        return base_ + address;
    }

    // Reads in the console's byte order. Aligned halfwords and words are single host reads;
    // unaligned ones are assembled from console bytes. Inline: vertex loading reads every field.
    uint8_t readByte(uint64_t address) const {
        checked(address, 1);
        return base_[address ^ 3];
    }
    uint16_t readHalf(uint64_t address) const {
        checked(address, 2);
        if ((address & 1) != 0) [[unlikely]] {
            return unalignedHalf(address);
        }
        uint16_t v;
        std::memcpy(&v, base_ + (address ^ 2), sizeof(v));
        return v;
    }
    uint32_t readWord(uint64_t address) const {
        const uint8_t* p = checked(address, 4);
        if ((address & 3) != 0) [[unlikely]] {
            return unalignedWord(address);
        }
        uint32_t v;
        std::memcpy(&v, p, sizeof(v));
        return v;
    }
    float readFloat(uint64_t address) const {
        const uint32_t bits = readWord(address);
        float f;
        std::memcpy(&f, &bits, sizeof(f));
        return f;
    }
    // The 64-byte fixed-point matrix at address, in the image's own halfword layout.
    FixedMatrix readMatrix(uint64_t address) const;

    void writeWord(uint64_t address, uint32_t value) const;

    [[noreturn]] static void throwOutside();

private:
    uint16_t unalignedHalf(uint64_t address) const;
    uint32_t unalignedWord(uint64_t address) const;

    uint8_t* base_ = nullptr;
    uint64_t size_ = 0;
};

} // namespace RE64
