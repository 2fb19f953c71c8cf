#pragma once

// How an OS entry point reads its arguments from the register record and guest stack and writes
// its results back, in the console's calling convention.

#include <cstdint>

#include "recomp.h"

namespace recomp::os_call {

// The low 32 bits of a register.
inline uint32_t low(gpr reg) {
    return static_cast<uint32_t>(reg);
}

// The n-th 32-bit argument beyond the four registers: the stack word at r29 + 16 + 4 n (the first
// 16 bytes there are the home area of r4..r7).
inline uint32_t stack_word(const uint8_t* rdram, const recomp_context* ctx, uint32_t n) {
    uint32_t address = low(ctx->r29) + 16u + 4u * n;
    return *reinterpret_cast<const uint32_t*>(rdram + (address & 0x1FFFFFFFu));
}

inline uint64_t join64(uint32_t high, uint32_t low_word) {
    return (static_cast<uint64_t>(high) << 32) | low_word;
}

inline gpr sign_extend(uint32_t value) {
    return static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(value)));
}

inline void result_signed(recomp_context* ctx, uint32_t value) {
    ctx->r2 = sign_extend(value);
}

inline void result_unsigned(recomp_context* ctx, uint32_t value) {
    ctx->r2 = value;
}

inline void result64(recomp_context* ctx, uint64_t value) {
    ctx->r2 = sign_extend(static_cast<uint32_t>(value >> 32));
    ctx->r3 = sign_extend(static_cast<uint32_t>(value));
}

inline uint8_t* guest_byte(uint8_t* rdram, uint32_t address) {
    return rdram + ((address & 0x1FFFFFFFu) ^ 3u);
}

inline uint16_t* guest_half(uint8_t* rdram, uint32_t address) {
    return reinterpret_cast<uint16_t*>(rdram + ((address & 0x1FFFFFFFu) ^ 2u));
}

inline uint32_t* guest_word(uint8_t* rdram, uint32_t address) {
    return reinterpret_cast<uint32_t*>(rdram + (address & 0x1FFFFFFFu));
}

} // namespace recomp::os_call
