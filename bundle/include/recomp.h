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

/* ---- Helpers of translated C code ------------------------------------------------------------
 * What the C text of the recompiler uses besides the register record and memory access above:
 * conversions, unaligned and 64-bit operations, relocation and lookup helpers, and the runtime
 * functions it calls. Definitions that another header of a build already supplies are kept. */

#include <math.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef RECOMP_FUNC
#if defined(__clang__)
#define RECOMP_FUNC extern inline __attribute__((weak, noinline))
#elif defined(__GNUC__)
#define RECOMP_FUNC __attribute__((noipa))
#else
#define RECOMP_FUNC
#endif
#endif

#define S32(val) ((int32_t)(val))
#define U32(val) ((uint32_t)(val))
#define S64(val) ((int64_t)(val))
#define U64(val) ((uint64_t)(val))
#define SIGNED(val) ((int64_t)(val))

#define MEM_WU(offset, reg) \
    (*(uint32_t*)(rdram + GUEST_OFFSET((gpr)(reg) + (gpr)(int64_t)(offset))))

#define MUL_S(a, b) ((a) * (b))
#define MUL_D(a, b) ((a) * (b))
#define DIV_S(a, b) ((a) / (b))
#define DIV_D(a, b) ((a) / (b))

/* Float to integer under the current rounding mode; values outside the 64-bit range and NaN give
 * what the x86-64 conversion gives (0x8000000000000000, so 0 for 32-bit results). */
static inline int64_t recomp_float_to_s64(double value, int truncate) {
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) {
        return INT64_MIN;
    }
    return truncate ? (int64_t)value : (int64_t)llrint(value);
}

#ifndef CVT_W_S
#define CVT_W_S(x) ((int32_t)(uint32_t)(uint64_t)recomp_float_to_s64((double)(x), 0))
#define CVT_W_D(x) ((int32_t)(uint32_t)(uint64_t)recomp_float_to_s64((x), 0))
#define CVT_L_S(x) recomp_float_to_s64((double)(x), 0)
#define CVT_L_D(x) recomp_float_to_s64((x), 0)
#endif
#define CVT_S_W(x) ((float)(int32_t)(x))
#define CVT_D_W(x) ((double)(int32_t)(x))
#define CVT_D_S(x) ((double)(x))
#define CVT_S_D(x) ((float)(x))
#define CVT_D_L(x) ((double)(int64_t)(x))
#define CVT_S_L(x) ((float)(int64_t)(x))
#define TRUNC_W_S(x) ((int32_t)(uint32_t)(uint64_t)recomp_float_to_s64((double)(x), 1))
#define TRUNC_W_D(x) ((int32_t)(uint32_t)(uint64_t)recomp_float_to_s64((x), 1))
#define TRUNC_L_S(x) recomp_float_to_s64((double)(x), 1)
#define TRUNC_L_D(x) recomp_float_to_s64((x), 1)

/* An odd register names the upper half of a double only while the FR bit is set. */
void recomp_check_fr_failed(recomp_context* ctx, int reg);
#define CHECK_FR(ctx, idx)                                          \
    do {                                                            \
        if (((idx) & 1) != 0 && (ctx)->mips3_float_mode == 0) {     \
            recomp_check_fr_failed((ctx), (idx));                   \
        }                                                           \
    } while (0)
/* NaN inputs are legal guest values; the check is for debugging builds that define it. */
#ifndef NAN_CHECK
#define NAN_CHECK(val) ((void)0)
#endif

#ifndef TRACE_ENTRY
#define TRACE_ENTRY()
#endif
#ifndef TRACE_RETURN
#define TRACE_RETURN()
#endif

/* The unaligned loads merge the loaded bytes into the register's current value. */
static inline gpr do_lwl(uint8_t* rdram, gpr initial, gpr base, gpr offset) {
    uint32_t address = (uint32_t)(base + offset);
    uint32_t shift = (address & 3u) * 8u;
    uint32_t word = (uint32_t)MEM_W(0, address & ~3u);
    uint32_t mask = 0xFFFFFFFFu << shift;
    return (gpr)(int32_t)(((uint32_t)initial & ~mask) | (word << shift));
}

static inline gpr do_lwr(uint8_t* rdram, gpr initial, gpr base, gpr offset) {
    uint32_t address = (uint32_t)(base + offset);
    uint32_t shift = (3u - (address & 3u)) * 8u;
    uint32_t word = (uint32_t)MEM_W(0, address & ~3u);
    uint32_t mask = 0xFFFFFFFFu >> shift;
    return (gpr)(int32_t)(((uint32_t)initial & ~mask) | (word >> shift));
}

static inline void do_swl(uint8_t* rdram, gpr offset, gpr base, gpr value) {
    uint32_t address = (uint32_t)(base + offset);
    uint32_t shift = (address & 3u) * 8u;
    uint32_t mask = 0xFFFFFFFFu >> shift;
    uint32_t word = (uint32_t)MEM_W(0, address & ~3u);
    MEM_W(0, address & ~3u) = (int32_t)((word & ~mask) | ((uint32_t)value >> shift));
}

static inline void do_swr(uint8_t* rdram, gpr offset, gpr base, gpr value) {
    uint32_t address = (uint32_t)(base + offset);
    uint32_t shift = (3u - (address & 3u)) * 8u;
    uint32_t mask = 0xFFFFFFFFu << shift;
    uint32_t word = (uint32_t)MEM_W(0, address & ~3u);
    MEM_W(0, address & ~3u) = (int32_t)((word & ~mask) | ((uint32_t)value << shift));
}

static inline gpr do_ldl(uint8_t* rdram, gpr initial, gpr base, gpr offset) {
    uint32_t address = (uint32_t)(base + offset);
    uint32_t shift = (address & 7u) * 8u;
    uint64_t dword = LD(0, address & ~7u);
    uint64_t mask = ~(uint64_t)0 << shift;
    return (initial & ~mask) | (dword << shift);
}

static inline gpr do_ldr(uint8_t* rdram, gpr initial, gpr base, gpr offset) {
    uint32_t address = (uint32_t)(base + offset);
    uint32_t shift = (7u - (address & 7u)) * 8u;
    uint64_t dword = LD(0, address & ~7u);
    uint64_t mask = ~(uint64_t)0 >> shift;
    return (initial & ~mask) | (dword >> shift);
}

static inline void do_sdl(uint8_t* rdram, gpr offset, gpr base, gpr value) {
    uint32_t address = (uint32_t)(base + offset);
    uint32_t shift = (address & 7u) * 8u;
    uint64_t mask = ~(uint64_t)0 >> shift;
    uint64_t dword = LD(0, address & ~7u);
    SD((dword & ~mask) | (value >> shift), 0, address & ~7u);
}

static inline void do_sdr(uint8_t* rdram, gpr offset, gpr base, gpr value) {
    uint32_t address = (uint32_t)(base + offset);
    uint32_t shift = (7u - (address & 7u)) * 8u;
    uint64_t mask = ~(uint64_t)0 << shift;
    uint64_t dword = LD(0, address & ~7u);
    SD((dword & ~mask) | (value << shift), 0, address & ~7u);
}

static inline void DMULT(int64_t a, int64_t b, uint64_t* lo, uint64_t* hi) {
    __int128 product = (__int128)a * (__int128)b;
    *lo = (uint64_t)product;
    *hi = (uint64_t)((unsigned __int128)product >> 64);
}

static inline void DMULTU(uint64_t a, uint64_t b, uint64_t* lo, uint64_t* hi) {
    unsigned __int128 product = (unsigned __int128)a * (unsigned __int128)b;
    *lo = (uint64_t)product;
    *hi = (uint64_t)(product >> 64);
}

/* Divisions never trap. A zero divisor leaves the dividend in hi and -1 (non-negative dividend) or
 * 1 (negative) in lo, all ones for the unsigned forms; the one overflowing signed division gives
 * the dividend and remainder 0. 32-bit results are sign-extended. */
static inline void DIV32(int32_t a, int32_t b, uint64_t* lo, uint64_t* hi) {
    if (b == 0) {
        *lo = (uint64_t)(a >= 0 ? -1 : 1);
        *hi = (uint64_t)(int64_t)a;
        return;
    }
    *lo = (uint64_t)(int64_t)(int32_t)((int64_t)a / b);
    *hi = (uint64_t)(int64_t)(int32_t)((int64_t)a % b);
}

static inline void DIVU32(uint32_t a, uint32_t b, uint64_t* lo, uint64_t* hi) {
    if (b == 0) {
        *lo = ~(uint64_t)0;
        *hi = (uint64_t)(int64_t)(int32_t)a;
        return;
    }
    *lo = (uint64_t)(int64_t)(int32_t)(a / b);
    *hi = (uint64_t)(int64_t)(int32_t)(a % b);
}

static inline void DDIV(int64_t a, int64_t b, uint64_t* lo, uint64_t* hi) {
    if (b == 0) {
        *lo = (uint64_t)(a >= 0 ? -1 : 1);
        *hi = (uint64_t)a;
        return;
    }
    if (a == INT64_MIN && b == -1) {
        *lo = (uint64_t)a;
        *hi = 0;
        return;
    }
    *lo = (uint64_t)(a / b);
    *hi = (uint64_t)(a % b);
}

static inline void DDIVU(uint64_t a, uint64_t b, uint64_t* lo, uint64_t* hi) {
    if (b == 0) {
        *lo = ~(uint64_t)0;
        *hi = a;
        return;
    }
    *lo = a / b;
    *hi = a % b;
}

/* Relocated halves of an address: the high half rounds up when the low half is negative. */
#define HI16(x) (((uint32_t)(x) >> 16) + (((uint32_t)(x) >> 15) & 1u))
#define LO16(x) ((uint32_t)(x) & 0xFFFFu)
extern int32_t* section_addresses;
#define RELOC_HI16(section_index, offset) HI16((uint32_t)section_addresses[section_index] + (uint32_t)(offset))
#define RELOC_LO16(section_index, offset) LO16((uint32_t)section_addresses[section_index] + (uint32_t)(offset))

recomp_func_t* get_function_with_caller(int32_t vram, const char* caller);
#define LOOKUP_FUNC(addr) get_function_with_caller((int32_t)(addr), __func__)

void recomp_syscall_handler(uint8_t* rdram, recomp_context* ctx, uint32_t vram);
void TrapDanglingJump(uint8_t* rdram, recomp_context* ctx);
void recomp_trigger_event(uint8_t* rdram, recomp_context* ctx, uint32_t event_index);

/* The host's C++ headers declare these with their no-return attributes. */
#ifndef __cplusplus
void cop0_status_write(recomp_context* ctx, gpr value);
gpr cop0_status_read(recomp_context* ctx);
/* No _Noreturn here: the module's import trampolines for these return to their caller's frame. */
void switch_error(const char* func, uint32_t vram, uint32_t jtbl);
void do_break(uint32_t vram);
void pause_self(uint8_t* rdram);
#endif

#ifdef __cplusplus
}
#endif

/* ---- End of the helpers of translated C code ---- */

#endif /* RECOMP_H */
