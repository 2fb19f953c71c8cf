#pragma once

// The checksums an attachment's completion event may carry.

#include <cstdint>
#include <span>

namespace RE64::ProfilerDetail {

// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320, initial value and final complement all
// ones); 0 for no bytes.
uint32_t crc32(std::span<const uint8_t> bytes);
// Adler-32 of RFC 1950 (both sums modulo 65521); 1 for no bytes.
uint32_t adler32(std::span<const uint8_t> bytes);

} // namespace RE64::ProfilerDetail
