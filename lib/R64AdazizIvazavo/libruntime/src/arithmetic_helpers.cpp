#include "recomp/arithmetic_helpers.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

uint64_t first_operand(const recomp_context* ctx) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(ctx->r4)) << 32) | static_cast<uint32_t>(ctx->r5);
}

uint64_t second_operand(const recomp_context* ctx) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(ctx->r6)) << 32) | static_cast<uint32_t>(ctx->r7);
}

void set_result(recomp_context* ctx, uint64_t value) {
    ctx->r2 = static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(value >> 32)));
    ctx->r3 = static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(value)));
}

// The quotients the processor's doubleword divide leaves: all ones for an unsigned zero divisor,
// -1 or 1 (by the dividend's sign) for a signed one, and the dividend itself for INT64_MIN / -1.
uint64_t unsigned_quotient(uint64_t a, uint64_t b) {
    return b == 0 ? ~uint64_t{0} : a / b;
}

uint64_t unsigned_remainder(uint64_t a, uint64_t b) {
    return b == 0 ? a : a % b;
}

int64_t signed_quotient(int64_t a, int64_t b) {
    if (b == 0) {
        return a >= 0 ? -1 : 1;
    }
    if (a == std::numeric_limits<int64_t>::min() && b == -1) {
        return a;
    }
    return a / b;
}

// Round to nearest even for every value: at and above 2^63 the value is halved with its lowest bit
// kept as a sticky bit, converted and doubled, so no rounding happens twice.
template <typename Float>
Float unsigned_to_float(uint64_t value) {
    if (static_cast<int64_t>(value) >= 0) {
        return static_cast<Float>(static_cast<int64_t>(value));
    }
    uint64_t halved = (value >> 1) | (value & 1);
    Float converted = static_cast<Float>(static_cast<int64_t>(halved));
    return converted + converted;
}

} // namespace

extern "C" {

void __udivdi3_recomp(uint8_t*, recomp_context* ctx) {
    set_result(ctx, unsigned_quotient(first_operand(ctx), second_operand(ctx)));
}

void __ull_div_recomp(uint8_t* rdram, recomp_context* ctx) {
    __udivdi3_recomp(rdram, ctx);
}

void __divdi3_recomp(uint8_t*, recomp_context* ctx) {
    int64_t quotient = signed_quotient(static_cast<int64_t>(first_operand(ctx)), static_cast<int64_t>(second_operand(ctx)));
    set_result(ctx, static_cast<uint64_t>(quotient));
}

void __ll_div_recomp(uint8_t* rdram, recomp_context* ctx) {
    __divdi3_recomp(rdram, ctx);
}

void __umoddi3_recomp(uint8_t*, recomp_context* ctx) {
    set_result(ctx, unsigned_remainder(first_operand(ctx), second_operand(ctx)));
}

void __ull_rem_recomp(uint8_t* rdram, recomp_context* ctx) {
    __umoddi3_recomp(rdram, ctx);
}

void __ll_mul_recomp(uint8_t*, recomp_context* ctx) {
    set_result(ctx, first_operand(ctx) * second_operand(ctx));
}

void __ll_lshift_recomp(uint8_t*, recomp_context* ctx) {
    set_result(ctx, first_operand(ctx) << (second_operand(ctx) & 63));
}

void __ull_rshift_recomp(uint8_t*, recomp_context* ctx) {
    set_result(ctx, first_operand(ctx) >> (second_operand(ctx) & 63));
}

void __ull_to_d_recomp(uint8_t*, recomp_context* ctx) {
    ctx->f0.d = unsigned_to_float<double>(first_operand(ctx));
}

void __ull_to_f_recomp(uint8_t*, recomp_context* ctx) {
    ctx->f0.fl = unsigned_to_float<float>(first_operand(ctx));
}

void __ll_to_f_recomp(uint8_t*, recomp_context* ctx) {
    ctx->f0.fl = static_cast<float>(static_cast<int64_t>(first_operand(ctx)));
}

void __f_to_ll_recomp(uint8_t*, recomp_context* ctx) {
    float value = ctx->f12.fl;
    // -2^63 is exact in single precision; 2^63 is the first value out of range.
    constexpr float lowest = -9223372036854775808.0f;
    constexpr float past_highest = 9223372036854775808.0f;
    int64_t result = std::numeric_limits<int64_t>::min();
    if (value >= lowest && value < past_highest) { // false for NaN too
        result = static_cast<int64_t>(value);
    }
    set_result(ctx, static_cast<uint64_t>(result));
}

} // extern "C"
