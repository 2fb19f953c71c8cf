#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// Streaming SHA-256 as defined in FIPS 180-4. Feed any number of bytes with update; hex and digest
// report everything fed so far without disturbing the running state, so a caller may keep going.
// The namespace is the renderer profiler's, where this routine started; the ROM, kit and receipt
// digests of the local build share it under that name.
namespace RE64::ProfilerDetail {

class Sha256 {
public:
    static constexpr size_t kDigestSize = 32;

    Sha256();

    void update(const void* data, size_t size);
    void update(std::span<const uint8_t> bytes) { update(bytes.data(), bytes.size()); }

    std::array<uint8_t, kDigestSize> digest() const;
    // 64 lowercase hexadecimal digits.
    std::string hex() const;

private:
    // Runs `count` whole 64-byte blocks through the rounds the kit selected.
    void compress(const uint8_t* blocks, size_t count);

    std::array<uint32_t, 8> state_;
    std::array<uint8_t, 64> pending_{};
    size_t pending_size_ = 0;
    uint64_t total_bytes_ = 0;
};

} // namespace RE64::ProfilerDetail
