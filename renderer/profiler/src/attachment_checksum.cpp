#include "attachment_checksum.hpp"

#include <array>

namespace RE64::ProfilerDetail {

namespace {

// Eight tables: table[k][b] is the CRC of byte b followed by k zero bytes, so eight bytes fold in
// one step.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr CrcTables makeCrcTables() {
    CrcTables tables{};
    for (uint32_t byte = 0; byte < 256; byte++) {
        uint32_t crc = byte;
        for (int bit = 0; bit < 8; bit++) {
            crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
        tables[0][byte] = crc;
    }
    for (uint32_t byte = 0; byte < 256; byte++) {
        for (size_t k = 1; k < 8; k++) {
            tables[k][byte] = (tables[k - 1][byte] >> 8) ^ tables[0][tables[k - 1][byte] & 0xFF];
        }
    }
    return tables;
}

constexpr CrcTables kCrcTables = makeCrcTables();

} // namespace

uint32_t crc32(std::span<const uint8_t> bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    const uint8_t* at = bytes.data();
    size_t left = bytes.size();
    const auto& t = kCrcTables;
    while (left >= 8) {
        const uint32_t low = (uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24) ^ crc;
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^ t[3][at[4]] ^
              t[2][at[5]] ^ t[1][at[6]] ^ t[0][at[7]];
        at += 8;
        left -= 8;
    }
    while (left-- > 0) {
        crc = (crc >> 8) ^ t[0][(crc ^ *at++) & 0xFF];
    }
    return ~crc;
}

uint32_t adler32(std::span<const uint8_t> bytes) {
    constexpr uint32_t kModulus = 65521;
    // The most bytes whose sums cannot overflow 32 bits before the modulus is taken.
    constexpr size_t kRun = 5552;
    uint32_t a = 1, b = 0;
    const uint8_t* at = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const size_t run = left < kRun ? left : kRun;
        for (size_t i = 0; i < run; i++) {
            a += at[i];
            b += a;
        }
        a %= kModulus;
        b %= kModulus;
        at += run;
        left -= run;
    }
    return b << 16 | a;
}

} // namespace RE64::ProfilerDetail
