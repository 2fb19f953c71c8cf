/* The 64-bit shift routines gcc calls under o32 when optimising for size. Fixtures link no libgcc
 * (Debian's is built position-independent), so they come from here. */
#include <stdint.h>

#if defined(__mips) && _MIPS_SIM == _ABIO32

typedef union {
    uint64_t all;
    struct {
        uint32_t high, low; /* big-endian */
    } s;
} Wide;

int64_t __ashldi3(int64_t value, int32_t shift) {
    Wide in = {.all = (uint64_t)value}, out;
    if (shift == 0) {
        return value;
    }
    if (shift >= 32) {
        out.s.low = 0;
        out.s.high = in.s.low << (shift - 32);
    } else {
        out.s.low = in.s.low << shift;
        out.s.high = (in.s.high << shift) | (in.s.low >> (32 - shift));
    }
    return (int64_t)out.all;
}

int64_t __lshrdi3(int64_t value, int32_t shift) {
    Wide in = {.all = (uint64_t)value}, out;
    if (shift == 0) {
        return value;
    }
    if (shift >= 32) {
        out.s.high = 0;
        out.s.low = in.s.high >> (shift - 32);
    } else {
        out.s.high = in.s.high >> shift;
        out.s.low = (in.s.low >> shift) | (in.s.high << (32 - shift));
    }
    return (int64_t)out.all;
}

int64_t __ashrdi3(int64_t value, int32_t shift) {
    Wide in = {.all = (uint64_t)value}, out;
    if (shift == 0) {
        return value;
    }
    if (shift >= 32) {
        out.s.high = (uint32_t)((int32_t)in.s.high >> 31);
        out.s.low = (uint32_t)((int32_t)in.s.high >> (shift - 32));
    } else {
        out.s.high = (uint32_t)((int32_t)in.s.high >> shift);
        out.s.low = (in.s.low >> shift) | (in.s.high << (32 - shift));
    }
    return (int64_t)out.all;
}

#endif
