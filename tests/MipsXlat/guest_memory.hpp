#pragma once

// The runtime's guest-memory reservation for the tests that run live code: 4 GiB of address space
// with its first `usable` bytes readable and writable, guest address 0x80000000 at its start.

#include <sys/mman.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace mipsxlat_test {

class GuestMemory {
public:
    static constexpr uint64_t kReservation = 4ull << 30;

    explicit GuestMemory(uint64_t usable) {
        void* p = mmap(nullptr, kReservation, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) {
            throw std::runtime_error("guest memory reservation failed");
        }
        base_ = static_cast<uint8_t*>(p);
        if (mprotect(p, usable, PROT_READ | PROT_WRITE) != 0) {
            munmap(p, kReservation);
            throw std::runtime_error("guest memory reservation failed");
        }
    }
    ~GuestMemory() { munmap(base_, kReservation); }
    GuestMemory(const GuestMemory&) = delete;
    GuestMemory& operator=(const GuestMemory&) = delete;

    uint8_t* rdram() const { return base_; }
    uint32_t& word(uint32_t address) const { return *reinterpret_cast<uint32_t*>(base_ + (address - 0x80000000u)); }
    uint8_t byte(uint32_t address) const { return base_[(address ^ 3u) - 0x80000000u]; }
    // The zero-ended string at `address`.
    std::string string(uint32_t address) const {
        std::string s;
        for (char c; (c = static_cast<char>(byte(address))) != '\0'; ++address) {
            s += c;
        }
        return s;
    }

private:
    uint8_t* base_ = nullptr;
};

} // namespace mipsxlat_test
