/* Operands shared by the MIPS reference program and the host test of the 64-bit helpers. */
#ifndef ARITHMETIC_CASES_H
#define ARITHMETIC_CASES_H

static const unsigned long long arithmetic_pairs[][2] = {
    {0x0ull, 0x1ull},
    {0x7ull, 0x2ull},
    {0xFFFFFFFFFFFFFFF9ull, 0x2ull}, /* -7, 2 */
    {0x7ull, 0xFFFFFFFFFFFFFFFEull}, /* 7, -2 */
    {0xFFFFFFFFFFFFFFF9ull, 0xFFFFFFFFFFFFFFFEull},
    {0xFFFFFFFFFFFFFFFFull, 0x1ull},
    {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull},
    {0x8000000000000000ull, 0x1ull},
    {0x8000000000000000ull, 0x2ull},
    {0x7FFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull},
    {0x123456789ABCDEF0ull, 0x0FEDCBA9ull},
    {0x123456789ABCDEF0ull, 0x100000000ull},
    {0xFEDCBA9876543210ull, 0x123456789ull},
    {0x00000000FFFFFFFFull, 0x00000000FFFFFFFFull},
    {0x0000000100000000ull, 0x0000000000000003ull},
    {0x8000000000000001ull, 0x7FFFFFFFFFFFFFFFull},
    {0x0000000000000001ull, 0x000000000000003Full},
    {0x0000000000000001ull, 0x0000000000000040ull}, /* shift by 64 is a shift by 0 */
    {0xA5A5A5A5A5A5A5A5ull, 0x0000000000000021ull},
    {0xA5A5A5A5A5A5A5A5ull, 0xFFFFFFFFFFFFFF5Full},
    {0x0020000000000001ull, 0x0000000000000003ull}, /* 2^53 + 1: rounds in a double */
    {0x0020000000000003ull, 0x0000000000000005ull},
    {0xFFFFFFFFFFFFF800ull, 0x0000000000000009ull},
    {0xFFFFFFFFFFFFFC00ull, 0x000000000000000Bull}, /* halfway cases of the unsigned conversion */
    {0x8000008000000000ull, 0x000000000000000Dull},
    {0x8000018000000000ull, 0x000000000000000Full},
    {0x0000000001000001ull, 0x0000000000000011ull}, /* 2^24 + 1: rounds in a float */
    {0xFFFFFFFF00000000ull, 0xFFFFFFFF00000000ull},
    {0x3141592653589793ull, 0x2718281828459045ull},
};

/* Single-precision bit patterns, all inside the signed 64-bit range. */
static const unsigned int float_inputs[] = {
    0x00000000u, /* 0 */
    0x80000000u, /* -0 */
    0x3F7FFFFFu, /* just below 1 */
    0x3FC00000u, /* 1.5 */
    0xBFC00000u, /* -1.5 */
    0x4B000001u, /* 8388609 */
    0x5EFFFFFFu, /* just below 2^63 */
    0xDF000000u, /* -2^63 */
    0x4F800000u, /* 2^32 */
    0xC2F6E979u, /* -123.456 */
    0x00000001u, /* smallest subnormal */
};

#define ARITHMETIC_PAIR_COUNT (sizeof(arithmetic_pairs) / sizeof(arithmetic_pairs[0]))
#define FLOAT_INPUT_COUNT (sizeof(float_inputs) / sizeof(float_inputs[0]))

#endif /* ARITHMETIC_CASES_H */
