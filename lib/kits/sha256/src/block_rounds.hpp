#pragma once

#include <cstddef>
#include <cstdint>

// The two implementations of the SHA-256 block rounds. Each runs `count` consecutive 64-byte blocks
// over the eight state words (a..h, in that order), so a long input stays in one call.
namespace RE64::ProfilerDetail::detail {

void portable_rounds(uint32_t* state, const uint8_t* blocks, size_t count);

// Whether the CPU has the SHA extensions (and the SSE4.1 shuffles the x86 rounds use).
bool x86_sha_available();

// Must only run where x86_sha_available() is true.
void x86_sha_rounds(uint32_t* state, const uint8_t* blocks, size_t count);

} // namespace RE64::ProfilerDetail::detail
