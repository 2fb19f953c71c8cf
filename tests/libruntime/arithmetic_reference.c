/* Runs the 64-bit operations that the host helpers replace through the console compiler's own code
 * (built by the MIPS cross compiler, run under user-mode emulation) and prints one line per case:
 *   udiv sdiv urem mul shl shr ull_to_d ull_to_f ll_to_f   for each operand pair, then
 *   f_to_ll                                                for each single-precision input.
 * A divide with a zero divisor or INT64_MIN / -1 is left out ("-"): its value is undefined in C. */
#include "arithmetic_cases.h"

typedef unsigned long long u64;
typedef long long s64;

static long sys_write(int fd, const void* buffer, unsigned long length) {
    register long v0 __asm__("$2") = 4004; /* write */
    register long a0 __asm__("$4") = fd;
    register long a1 __asm__("$5") = (long)buffer;
    register long a2 __asm__("$6") = (long)length;
    register long a3 __asm__("$7");
    __asm__ volatile("syscall"
                     : "+r"(v0), "=r"(a3)
                     : "r"(a0), "r"(a1), "r"(a2)
                     : "memory", "$1", "$3", "$8", "$9", "$10", "$11", "$12", "$13", "$14", "$15", "$24", "$25",
                       "hi", "lo");
    return v0;
}

static void sys_exit(int code) {
    register long v0 __asm__("$2") = 4001; /* exit */
    register long a0 __asm__("$4") = code;
    __asm__ volatile("syscall" : : "r"(v0), "r"(a0));
    for (;;) {
    }
}

static char line[512];
static unsigned long used;

static void put_char(char c) {
    line[used++] = c;
}

static void put_hex(u64 value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        put_char("0123456789ABCDEF"[(value >> (i * 4)) & 15]);
    }
    put_char(' ');
}

static void end_line(void) {
    line[used - 1] = '\n';
    sys_write(1, line, used);
    used = 0;
}

static u64 double_bits(double d) {
    union { double d; u64 u; } v;
    v.d = d;
    return v.u;
}

static unsigned int float_bits(float f) {
    union { float f; unsigned int u; } v;
    v.f = f;
    return v.u;
}

/* Keep the compiler from folding the operations at build time. */
static volatile u64 opaque_a, opaque_b;
static volatile unsigned int opaque_f;

void __start(void) {
    for (unsigned long i = 0; i < ARITHMETIC_PAIR_COUNT; ++i) {
        opaque_a = arithmetic_pairs[i][0];
        opaque_b = arithmetic_pairs[i][1];
        u64 a = opaque_a, b = opaque_b;
        if (b != 0) {
            put_hex(a / b, 16);
        } else {
            put_char('-'), put_char(' ');
        }
        if (b != 0 && !(a == 0x8000000000000000ull && b == ~0ull)) {
            put_hex((u64)((s64)a / (s64)b), 16);
        } else {
            put_char('-'), put_char(' ');
        }
        if (b != 0) {
            put_hex(a % b, 16);
        } else {
            put_char('-'), put_char(' ');
        }
        put_hex(a * b, 16);
        put_hex(a << (b & 63), 16);
        put_hex(a >> (b & 63), 16);
        put_hex(double_bits((double)a), 16);
        put_hex(float_bits((float)a), 8);
        put_hex(float_bits((float)(s64)a), 8);
        end_line();
    }
    for (unsigned long i = 0; i < FLOAT_INPUT_COUNT; ++i) {
        opaque_f = float_inputs[i];
        union { unsigned int u; float f; } v;
        v.u = opaque_f;
        put_hex((u64)(s64)v.f, 16);
        end_line();
    }
    sys_exit(0);
}
