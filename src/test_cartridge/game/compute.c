#include "compute.h"

/* The host tests build this file too: where the result depends on the processor (byte order,
 * divide, float conversion), the host side gives the MIPS answer its own way. */
#ifndef __mips__
#include <fenv.h>
#include <math.h>
#include <string.h>
#endif

#define NOINLINE __attribute__((noinline))

NOINLINE uint32_t compute_add_edges(uint32_t a, uint32_t b) { return a + b; }
NOINLINE uint32_t compute_sub_edges(uint32_t a, uint32_t b) { return a - b; }

/* slt, sltu and their immediate forms, packed into one word. */
NOINLINE uint32_t compute_compare(int32_t a, int32_t b) {
    uint32_t bits = 0;
    bits |= (uint32_t)(a < b) << 0;
    bits |= (uint32_t)((uint32_t)a < (uint32_t)b) << 1;
    bits |= (uint32_t)(a < -5) << 2;
    bits |= (uint32_t)((uint32_t)a < 0xFFFFFFF0u) << 3;
    bits |= (uint32_t)(a == b) << 4;
    bits |= (uint32_t)(a >= 0) << 5;
    return bits;
}

/* The shift instructions use only the low five bits of the amount, as the masks here say. */
NOINLINE uint32_t compute_shift_left(uint32_t value, uint32_t amount) { return value << (amount & 31); }
NOINLINE uint32_t compute_shift_right_logical(uint32_t value, uint32_t amount) { return value >> (amount & 31); }
NOINLINE int32_t compute_shift_right_arithmetic(int32_t value, uint32_t amount) { return value >> (amount & 31); }

NOINLINE uint32_t compute_shift_constants(uint32_t value) {
    return (value << 31) ^ (value >> 31) ^ (uint32_t)((int32_t)value >> 31) ^ (value << 1) ^ (value >> 17);
}

NOINLINE uint32_t compute_multiply_high(int32_t a, int32_t b) { return (uint32_t)(((int64_t)a * b) >> 32); }
NOINLINE uint32_t compute_multiply_high_unsigned(uint32_t a, uint32_t b) { return (uint32_t)(((uint64_t)a * b) >> 32); }
NOINLINE uint32_t compute_multiply_low(uint32_t a, uint32_t b) { return a * b; }
NOINLINE int32_t compute_divide(int32_t a, int32_t b) { return a / b; }
NOINLINE int32_t compute_remainder(int32_t a, int32_t b) { return a % b; }
NOINLINE uint32_t compute_divide_unsigned(uint32_t a, uint32_t b) { return a / b; }
NOINLINE uint32_t compute_remainder_unsigned(uint32_t a, uint32_t b) { return a % b; }

NOINLINE uint32_t compute_divide_raw(int32_t a, int32_t b, uint32_t want_remainder) {
    uint32_t quotient, remainder;
#ifdef __mips__
    __asm__ volatile("div $0, %2, %3\n\tmflo %0\n\tmfhi %1" : "=&r"(quotient), "=&r"(remainder) : "r"(a), "r"(b) : "hi", "lo");
#else
    const int overflow = a == INT32_MIN && b == -1; /* the processor keeps the dividend */
    quotient = overflow ? (uint32_t)a : (uint32_t)(a / b);
    remainder = overflow ? 0u : (uint32_t)(a % b);
#endif
    return want_remainder ? remainder : quotient;
}

NOINLINE int32_t compute_load_byte(const uint8_t* bytes, uint32_t index) { return (int8_t)bytes[index]; }
NOINLINE uint32_t compute_load_byte_unsigned(const uint8_t* bytes, uint32_t index) { return bytes[index]; }
NOINLINE int32_t compute_load_half(const uint16_t* halves, uint32_t index) { return (int16_t)halves[index]; }
NOINLINE uint32_t compute_load_half_unsigned(const uint16_t* halves, uint32_t index) { return halves[index]; }

/* sb and sh into a word in memory, read back whole (big-endian: byte 1 is bits 16..23). */
NOINLINE uint32_t compute_store_narrow(uint32_t word, uint32_t byte_value, uint32_t half_value) {
#ifdef __mips__
    volatile uint32_t cell = word;
    ((volatile uint8_t*)&cell)[1] = (uint8_t)byte_value;
    ((volatile uint16_t*)&cell)[1] = (uint16_t)half_value;
    return cell;
#else
    return (word & 0xFF000000u) | ((byte_value & 0xFFu) << 16) | (half_value & 0xFFFFu);
#endif
}

/* A packed member makes the compiler use lwl/lwr and swl/swr. */
struct __attribute__((packed)) Unaligned {
    uint32_t word;
};

NOINLINE uint32_t compute_load_unaligned(const uint8_t* bytes, uint32_t offset) {
#ifdef __mips__
    return ((const struct Unaligned*)(bytes + offset))->word;
#else
    const uint8_t* p = bytes + offset;
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
#endif
}

NOINLINE uint32_t compute_store_unaligned(uint32_t value, uint32_t offset, uint32_t word_index) {
#ifdef __mips__
    volatile uint32_t words[3] = {0x11111111u, 0x22222222u, 0x33333333u};
    ((struct Unaligned*)((uint8_t*)words + (offset & 7)))->word = value;
    return words[word_index % 3];
#else
    uint8_t bytes[12] = {0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22, 0x33, 0x33, 0x33, 0x33};
    for (uint32_t k = 0; k < 4; ++k) bytes[(offset & 7) + k] = (uint8_t)(value >> (24 - 8 * k));
    return compute_load_unaligned(bytes, 4 * (word_index % 3));
#endif
}

/* Dense cases: the compiler emits a jump table (R_MIPS_32 words in .rodata). */
NOINLINE uint32_t compute_switch(uint32_t selector, uint32_t value) {
    switch (selector) {
    case 0: return value + 1;
    case 1: return value ^ 0x5A5A5A5Au;
    case 2: return value << 3;
    case 3: return value * 7;
    case 4: return ~value;
    case 5: return value >> 2;
    case 6: return value - 100;
    case 7: return value | 0x80000000u;
    case 8: return value & 0xFFFFu;
    default: return 0xDEADBEEFu;
    }
}

static NOINLINE uint32_t op_twice(uint32_t v) { return v * 2; }
static NOINLINE uint32_t op_negate(uint32_t v) { return 0u - v; }
static NOINLINE uint32_t op_rotate(uint32_t v) { return (v << 8) | (v >> 24); }

static uint32_t (*const operations[])(uint32_t) = {op_twice, op_negate, op_rotate};

/* A call through the pointer (jalr), not a tail jump: the result is used after the call. */
NOINLINE uint32_t compute_call_pointer(uint32_t which, uint32_t value) {
    uint32_t (*volatile operation)(uint32_t) = operations[which % 3];
    return operation(value) ^ which;
}

#ifndef __mips__
static int host_rounding(uint32_t mode) {
    static const int modes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
    return modes[mode & 3];
}

static float host_float(uint32_t bits) {
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}
#endif

/* ctc1 sets the rounding mode that cvt.w.s follows; trunc.w.s ignores it. The caller's mode is
 * put back afterwards. */
NOINLINE int32_t compute_convert_rounded(uint32_t mode, uint32_t float_bits) {
#ifndef __mips__
    const int saved_mode = fegetround();
    fesetround(host_rounding(mode));
    const int32_t converted = (int32_t)lrintf(host_float(float_bits));
    fesetround(saved_mode);
    return converted;
#else
    uint32_t saved, result;
    __asm__ volatile("cfc1 %0, $31" : "=r"(saved));
    __asm__ volatile("ctc1 %1, $31\n\t"
                     "mtc1 %2, $f4\n\t"
                     "nop\n\t"
                     "cvt.w.s $f6, $f4\n\t"
                     "mfc1 %0, $f6\n\t"
                     "nop\n\t"
                     "ctc1 %3, $31"
                     : "=&r"(result)
                     : "r"(mode & 3), "r"(float_bits), "r"(saved)
                     : "$f4", "$f6");
    return (int32_t)result;
#endif
}

NOINLINE int32_t compute_convert_truncated(uint32_t mode, uint32_t float_bits) {
#ifndef __mips__
    (void)mode;
    return (int32_t)truncf(host_float(float_bits));
#else
    uint32_t saved, result;
    __asm__ volatile("cfc1 %0, $31" : "=r"(saved));
    __asm__ volatile("ctc1 %1, $31\n\t"
                     "mtc1 %2, $f4\n\t"
                     "nop\n\t"
                     "trunc.w.s $f6, $f4\n\t"
                     "mfc1 %0, $f6\n\t"
                     "nop\n\t"
                     "ctc1 %3, $31"
                     : "=&r"(result)
                     : "r"(mode & 3), "r"(float_bits), "r"(saved)
                     : "$f4", "$f6");
    return (int32_t)result;
#endif
}
