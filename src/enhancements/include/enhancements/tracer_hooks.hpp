#pragma once

// World tracer records. The game projects a tracer's two endpoints on the CPU and writes screen
// vertices; the configuration bypasses that, and these hooks write in their place a 40-byte record
// that the renderer's tracer vertex command reads: both world endpoints, the width, the identity of
// the effect that owns the tracer and that owner's allocation generation. Ten guest words in guest
// byte order at the vertex cursor (2-byte aligned):
//   +0 A x, +4 A y, +8 A z, +12 B x, +16 B y, +20 B z, +24 width (floats)
//   +28 identity: 0xA0000000 | segment << 21 | owner word index (0xA0000000 without an owner)
//   +32, +36 the owner's generation, high word first (0 without an owner)
// The owner is pending per guest thread from the producer's call to the next tracer.
//
// Checks of the routine's frame and buffers end the program through `invalid_tracer`; an invalid
// or unconsumed owner throws std::runtime_error.

#include <cstdint>

#include "recomp.h"

namespace dwg::enhancements {

inline constexpr uint32_t tracer_record_bytes = 40;
inline constexpr uint32_t tracer_identity_base = 0xA0000000u;

// The identity word of an owner at guest `owner` (0: none) and its segment.
uint32_t tracer_identity(uint32_t owner, uint32_t segment);

// Prints "DWG objDrawTracer: <text>" on stderr and exits with status 1.
[[noreturn]] void invalid_tracer(const char* text);

// Forgets a pending owner of the calling thread; for a restarted game and tests.
void clear_tracer_owner();

} // namespace dwg::enhancements

extern "C" {

// The effect at guest `address` owns the next tracer, as its part `segment` (0..127). Throws "F3DQRN
// tracer: invalid owner or segment" and "Unconsumed native tracer owner".
void dwg_set_tracer_owner(uint32_t address, uint32_t segment);

// Before the routine's vertex writes: checks its frame and buffers, writes the record at the vertex
// cursor and answers 0 when both endpoints are equal (the routine then returns without drawing), 1
// otherwise.
int dwg_prepare_world_tracer(uint8_t* rdram, recomp_context* ctx);

// A buffer of `bytes` bytes at guest `address` with the given alignment.
void dwg_validate_tracer_buffer(uint32_t address, uint32_t bytes, uint32_t alignment);
}
