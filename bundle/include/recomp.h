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

#ifdef __cplusplus
}
#endif

#endif /* RECOMP_H */
