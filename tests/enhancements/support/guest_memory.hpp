#pragma once

// Guest memory for hook tests: the 8 MiB RDRAM image at the start of a zero-filled mapping as large
// as the window a masked guest address can reach (0x20000000 bytes), so a hook that writes past the
// 8 MiB lands in memory the test can inspect instead of corrupting the test's own heap. Addresses
// are guest addresses (KSEG0 or KSEG1) unless a name says offset.

#include "guest_image.hpp"

#include <cstdint>
#include <vector>

namespace hook_harness {

struct ByteRange {
    uint32_t first = 0; // RDRAM offsets, end exclusive
    uint32_t end = 0;
    bool operator==(const ByteRange&) const = default;
};

class GuestMemory {
public:
    static constexpr uint32_t RdramSize = 0x800000u;
    static constexpr uint32_t WindowSize = 0x20000000u;

    GuestMemory();
    ~GuestMemory();
    GuestMemory(const GuestMemory&) = delete;
    GuestMemory& operator=(const GuestMemory&) = delete;

    uint8_t* rdram() { return base_; }
    re64_test::GuestImage& image() { return image_; }

    void store_word(uint32_t address, uint32_t value);
    uint32_t load_word(uint32_t address);
    void store_half(uint32_t address, uint16_t value);
    void store_byte(uint32_t address, uint8_t value);

    // Zero again, the 8 MiB and whatever a stray write touched beyond it.
    void clear();

    // The 8 MiB as they are now, and the ranges that differ from such a copy.
    std::vector<uint8_t> snapshot() const;
    std::vector<ByteRange> changes_since(const std::vector<uint8_t>& snapshot) const;
    // Offsets beyond the 8 MiB holding a non-zero byte; only pages that were ever touched are read.
    std::vector<uint32_t> stray_bytes() const;

private:
    uint8_t* base_ = nullptr;
    re64_test::GuestImage image_;
};

// The program's one guest memory (the mapping is made once); tests clear it before use.
GuestMemory& shared_guest_memory();

} // namespace hook_harness
