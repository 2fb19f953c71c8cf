/* The guest calling convention: the register record, the one function shape of guest code and
 * the guest memory helpers. Compiled into every game module and used by the host as it stands. */
#ifndef RECOMP_H
#define RECOMP_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint64_t gpr;

typedef union {
    double d;
    struct {
        float fl; /* low word */
        float fh;
    };
    struct {
        uint32_t u32l; /* low word */
        uint32_t u32h;
    };
    uint64_t u64;
} fpr;

typedef struct {
    gpr r0, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, r12, r13, r14, r15,
        r16, r17, r18, r19, r20, r21, r22, r23, r24, r25, r26, r27, r28, r29, r30, r31;
    fpr f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15,
        f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31;
    uint64_t hi, lo;
    uint32_t* f_odd;         /* base from which odd single-precision registers are addressed */
    uint32_t status_reg;     /* the guest's coprocessor-0 status register */
    uint8_t mips3_float_mode; /* 1 while the status FR bit is set: 32 independent float registers */
} recomp_context;

typedef void(recomp_func_t)(uint8_t* rdram, recomp_context* ctx);
typedef void(recomp_func_ext_t)(uint8_t* rdram, recomp_context* ctx, uintptr_t caller);

/* The first guest address of the directly mapped window; guest memory holds 32-bit words in host
 * byte order, so narrower accesses flip the low address bits. */
#define RECOMP_RDRAM_BASE 0x80000000u
#define RECOMP_STATUS_FR 0x04000000u

#define ADD32(a, b) ((gpr)(int32_t)((a) + (b)))
#define SUB32(a, b) ((gpr)(int32_t)((a) - (b)))

#define GUEST_OFFSET(addr) ((uint32_t)(addr) & 0x1FFFFFFFu)

#define MEM_W(offset, reg) \
    (*(int32_t*)(rdram + GUEST_OFFSET((gpr)(reg) + (gpr)(int64_t)(offset))))
#define MEM_H(offset, reg) \
    (*(int16_t*)(rdram + (GUEST_OFFSET((gpr)(reg) + (gpr)(int64_t)(offset)) ^ 2u)))
#define MEM_B(offset, reg) \
    (*(int8_t*)(rdram + (GUEST_OFFSET((gpr)(reg) + (gpr)(int64_t)(offset)) ^ 3u)))
#define MEM_HU(offset, reg) \
    (*(uint16_t*)(rdram + (GUEST_OFFSET((gpr)(reg) + (gpr)(int64_t)(offset)) ^ 2u)))
#define MEM_BU(offset, reg) \
    (*(uint8_t*)(rdram + (GUEST_OFFSET((gpr)(reg) + (gpr)(int64_t)(offset)) ^ 3u)))

/* A doubleword is two words, the high word at the lower address. */
static inline uint64_t load_doubleword(const uint8_t* rdram, gpr offset, gpr reg) {
    uint32_t address = (uint32_t)(reg + offset);
    uint64_t hi = (uint32_t)(*(const int32_t*)(rdram + GUEST_OFFSET(address)));
    uint64_t lo = (uint32_t)(*(const int32_t*)(rdram + GUEST_OFFSET(address + 4)));
    return (hi << 32) | lo;
}

static inline void store_doubleword(uint8_t* rdram, gpr offset, gpr reg, uint64_t value) {
    uint32_t address = (uint32_t)(reg + offset);
    *(int32_t*)(rdram + GUEST_OFFSET(address)) = (int32_t)(value >> 32);
    *(int32_t*)(rdram + GUEST_OFFSET(address + 4)) = (int32_t)(uint32_t)value;
}

#define LD(offset, reg) load_doubleword(rdram, (gpr)(int64_t)(offset), (gpr)(reg))
#define SD(value, offset, reg) store_doubleword(rdram, (gpr)(int64_t)(offset), (gpr)(reg), (uint64_t)(value))

/* Unaligned word and doubleword accesses (LWL/LWR, SWL/SWR, LDL/LDR, SDL/SDR) on a big-endian
 * guest: each touches only the aligned unit that holds the address, shifting by the misalignment
 * times 8. Word results are sign-extended like every 32-bit result. */
static inline gpr do_lwl(const uint8_t* rdram, gpr initial_value, gpr offset, gpr reg) {
    uint32_t address = (uint32_t)(reg + offset);
    uint32_t loaded = (uint32_t)(*(const int32_t*)(rdram + GUEST_OFFSET(address & ~3u)));
    unsigned shift = (address & 3u) * 8u;
    uint32_t kept = (uint32_t)initial_value & (uint32_t)((1ull << shift) - 1u);
    return (gpr)(int32_t)((loaded << shift) | kept);
}

static inline gpr do_lwr(const uint8_t* rdram, gpr initial_value, gpr offset, gpr reg) {
    uint32_t address = (uint32_t)(reg + offset);
    uint32_t loaded = (uint32_t)(*(const int32_t*)(rdram + GUEST_OFFSET(address & ~3u)));
    unsigned shift = (3u - (address & 3u)) * 8u;
    uint32_t kept = (uint32_t)initial_value & ~(uint32_t)(0xFFFFFFFFull >> shift);
    return (gpr)(int32_t)((loaded >> shift) | kept);
}

static inline void do_swl(uint8_t* rdram, gpr offset, gpr reg, gpr value) {
    uint32_t address = (uint32_t)(reg + offset);
    int32_t* word = (int32_t*)(rdram + GUEST_OFFSET(address & ~3u));
    unsigned shift = (address & 3u) * 8u;
    uint32_t mask = (uint32_t)(0xFFFFFFFFull >> shift);
    *word = (int32_t)(((uint32_t)*word & ~mask) | ((uint32_t)value >> shift));
}

static inline void do_swr(uint8_t* rdram, gpr offset, gpr reg, gpr value) {
    uint32_t address = (uint32_t)(reg + offset);
    int32_t* word = (int32_t*)(rdram + GUEST_OFFSET(address & ~3u));
    unsigned shift = (3u - (address & 3u)) * 8u;
    uint32_t mask = (uint32_t)(0xFFFFFFFFull << shift);
    *word = (int32_t)(((uint32_t)*word & ~mask) | ((uint32_t)value << shift));
}

static inline gpr do_ldl(const uint8_t* rdram, gpr initial_value, gpr offset, gpr reg) {
    uint32_t address = (uint32_t)(reg + offset);
    uint64_t loaded = load_doubleword(rdram, 0, address & ~7u);
    unsigned shift = (address & 7u) * 8u;
    if (shift == 0) {
        return loaded;
    }
    return (loaded << shift) | (initial_value & ((1ull << shift) - 1u));
}

static inline gpr do_ldr(const uint8_t* rdram, gpr initial_value, gpr offset, gpr reg) {
    uint32_t address = (uint32_t)(reg + offset);
    uint64_t loaded = load_doubleword(rdram, 0, address & ~7u);
    unsigned shift = (7u - (address & 7u)) * 8u;
    if (shift == 0) {
        return loaded;
    }
    return (loaded >> shift) | (initial_value & ~(~0ull >> shift));
}

static inline void do_sdl(uint8_t* rdram, gpr offset, gpr reg, gpr value) {
    uint32_t address = (uint32_t)(reg + offset);
    uint32_t aligned = address & ~7u;
    unsigned shift = (address & 7u) * 8u;
    uint64_t mask = ~0ull >> shift;
    uint64_t old = load_doubleword(rdram, 0, aligned);
    store_doubleword(rdram, 0, aligned, (old & ~mask) | (value >> shift));
}

static inline void do_sdr(uint8_t* rdram, gpr offset, gpr reg, gpr value) {
    uint32_t address = (uint32_t)(reg + offset);
    uint32_t aligned = address & ~7u;
    unsigned shift = (7u - (address & 7u)) * 8u;
    uint64_t mask = ~0ull << shift;
    uint64_t old = load_doubleword(rdram, 0, aligned);
    store_doubleword(rdram, 0, aligned, (old & ~mask) | (value << shift));
}

/* 64-bit multiply and divide into the hi/lo pair. */
static inline void DMULT(int64_t a, int64_t b, int64_t* lo, int64_t* hi) {
    __int128 product = (__int128)a * (__int128)b;
    *lo = (int64_t)(uint64_t)(unsigned __int128)product;
    *hi = (int64_t)(uint64_t)((unsigned __int128)product >> 64);
}

static inline void DMULTU(uint64_t a, uint64_t b, uint64_t* lo, uint64_t* hi) {
    unsigned __int128 product = (unsigned __int128)a * (unsigned __int128)b;
    *lo = (uint64_t)product;
    *hi = (uint64_t)(product >> 64);
}

/* The one overflowing quotient wraps as the processor's does; a zero divisor leaves the values the
 * processor's divider gives rather than trapping the host. */
static inline void DDIV(int64_t a, int64_t b, int64_t* quot, int64_t* rem) {
    if (b == 0) {
        *quot = a >= 0 ? -1 : 1;
        *rem = a;
    } else if (a == INT64_MIN && b == -1) {
        *quot = a;
        *rem = 0;
    } else {
        *quot = a / b;
        *rem = a % b;
    }
}

static inline void DDIVU(uint64_t a, uint64_t b, uint64_t* quot, uint64_t* rem) {
    if (b == 0) {
        *quot = ~0ull;
        *rem = a;
    } else {
        *quot = a / b;
        *rem = a % b;
    }
}

/* Relocation halves of a 32-bit address: the high half rounds so that adding the sign-extended
 * low half gives the address back. */
#define HI16(x) ((uint32_t)(((uint32_t)(x) >> 16) + (((uint32_t)(x) >> 15) & 1u)))
#define LO16(x) ((uint32_t)(x) & 0xFFFFu)

/* Per section slot, the guest address the section lives at now; relocated code reads it at every
 * use. Owned by the runtime core. */
extern int32_t* section_addresses;
#define RELOC_HI16(section_index, offset) HI16(section_addresses[section_index] + (offset))
#define RELOC_LO16(section_index, offset) LO16(section_addresses[section_index] + (offset))

/* Indirect guest calls go through the runtime's function map; a miss ends the process. */
recomp_func_t* get_function_with_caller(int32_t vram, const char* caller);
#define LOOKUP_FUNC(val) get_function_with_caller((int32_t)(val), __func__)

/* The guest float control register: only the rounding mode (its two low bits) is kept. */
uint32_t get_cop1_cs(void);
void set_cop1_cs(uint32_t value);

/* Float-to-integer conversions under the current rounding mode. Out-of-range values and NaN give
 * what the x86-64 conversion gives: 0x8000000000000000 for 64-bit results, so 0 for 32-bit ones. */
int32_t do_cvt_w_s(float value);
int32_t do_cvt_w_d(double value);
int64_t do_cvt_l_s(float value);
int64_t do_cvt_l_d(double value);
#define CVT_W_S(val) do_cvt_w_s(val)
#define CVT_W_D(val) do_cvt_w_d(val)
#define CVT_L_S(val) do_cvt_l_s(val)
#define CVT_L_D(val) do_cvt_l_d(val)

/* Every generated function is an interposable definition that is never inlined and never
 * optimised across functions, and its float arithmetic follows the current rounding mode. */
#if defined(__clang__)
#define RECOMP_FUNC extern inline __attribute__((weak, noinline))
#define SET_FENV_ACCESS() _Pragma("STDC FENV_ACCESS ON")
#elif defined(__GNUC__)
#define RECOMP_FUNC __attribute__((noipa))
/* GCC has no FENV_ACCESS pragma; guest code is compiled with -frounding-math instead. */
#define SET_FENV_ACCESS()
#endif

#ifdef __cplusplus
}
#endif

#endif /* RECOMP_H */
