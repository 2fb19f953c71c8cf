#pragma once

// An RDRAM image for renderer tests, written with the same memory macros as recompiled game code,
// so a test reads back exactly what the game would have stored. Addresses are RDRAM offsets.

#include "re64/gbi/rdram.hpp"

#include <cstdint>
#include <memory>
#include <string_view>

namespace re64_test {

class GuestImage {
public:
    static constexpr uint64_t Size = RE64::RDRAM::DefaultSize;

    GuestImage();
    // An image over Size bytes that the caller owns and keeps alive (a larger guest mapping).
    explicit GuestImage(uint8_t* storage);

    uint8_t* data() { return bytes_; }
    RE64::RDRAM rdram() { return RE64::RDRAM(bytes_, Size); }

    void storeWord(uint32_t address, uint32_t value);
    void storeHalf(uint32_t address, uint16_t value);
    void storeByte(uint32_t address, uint8_t value);
    // Console-order bytes from address on, one store per byte.
    void storeBytes(uint32_t address, std::string_view bytes);
    uint32_t loadWord(uint32_t address);
    // Fills [address, address + length) with bytes of a fixed pseudo-random sequence.
    void fillPattern(uint32_t address, uint32_t length, uint32_t seed);

private:
    std::unique_ptr<uint8_t[]> owned_;
    uint8_t* bytes_ = nullptr;
};

} // namespace re64_test
