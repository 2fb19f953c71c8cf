#pragma once

// Snapshots of framebuffer bytes taken from RDRAM while a workload is built, keyed by the index of
// the framebuffer pair they were taken at. The render thread rebuilds a framebuffer as the game had
// written it at a given pair even though RDRAM has moved on since: a read at pair p sees every
// snapshot stored at pair p or earlier, the one stored last winning where they overlap.
//
// Filled on the graphics thread, read on the render thread after the workload was handed over; the
// hand-over orders the two, so nothing here locks. Every failure is a std::runtime_error and leaves
// the storage as it was.

#include <cstdint>
#include <vector>

namespace RE64 {

struct FramebufferStorage {
    struct Handle {
        uint32_t pairIndex = 0;
        uint32_t address = 0;
        uint32_t offset = 0; // into bytes
        uint32_t length = 0;
    };

    // Bytes in use at the start of bytes; the buffer itself only grows, so a recycled workload
    // stores into the memory it already has.
    uint32_t size = 0;
    std::vector<uint8_t> bytes;
    // One per snapshot, in storing order.
    std::vector<Handle> handles;

    FramebufferStorage() = default;

    void reset();
    // Appends a snapshot of length bytes from source (null allowed only for length 0).
    void store(uint32_t pairIndex, uint32_t address, const uint8_t* source, uint32_t length);
    // The last snapshot of exactly this address stored at pairIndex or earlier; null when none.
    const Handle* get(uint32_t pairIndex, uint32_t address) const;
    const uint8_t* getRDRAM(const Handle& handle) const;
    // length bytes from address on as seen at pairIndex; every byte must be covered by a snapshot.
    void read(uint32_t pairIndex, uint32_t address, uint32_t length, std::vector<uint8_t>& out) const;

private:
    bool holds(const Handle& handle) const;
};

} // namespace RE64
