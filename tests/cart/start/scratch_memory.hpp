#pragma once

// Guest memory for calling the game's routines through the cartridge's forwarders outside a game
// run: zeroed bytes from RDRAM offset 0 (the 8 MiB the generated code reaches unless a test needs
// more), read and written by guest address with the console's byte and halfword lanes.

#include <cstdint>
#include <cstring>
#include <vector>

namespace cart_test {

class ScratchMemory {
public:
    explicit ScratchMemory(uint32_t size = 0x800000) : bytes_(size) {}
    uint8_t* rdram() { return bytes_.data(); }
    void store(uint32_t address, uint32_t value) { std::memcpy(&bytes_.at(offset(address)), &value, 4); }
    void store_half(uint32_t address, uint16_t value) { std::memcpy(&bytes_.at(offset(address) ^ 2u), &value, 2); }
    void store_byte(uint32_t address, uint8_t value) { bytes_.at(offset(address) ^ 3u) = value; }
    uint32_t word(uint32_t address) const {
        uint32_t value;
        std::memcpy(&value, &bytes_.at(offset(address)), 4);
        return value;
    }

private:
    static uint32_t offset(uint32_t address) { return address & 0x1FFFFFFFu; }
    std::vector<uint8_t> bytes_;
};

} // namespace cart_test
