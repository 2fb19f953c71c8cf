/* Runtime functions that recompiled game code and mod code call directly, in place of emulating
 * the coprocessor-0 status register, out-of-range jump-table indices and the break instruction. */
#ifndef RECOMP_RUNTIME_SUPPORT_H
#define RECOMP_RUNTIME_SUPPORT_H

#include "recomp.h"

#ifdef __cplusplus
#define RECOMP_NORETURN [[noreturn]]
extern "C" {
#else
#define RECOMP_NORETURN _Noreturn
#endif

/* Only the FR bit may change; any other changed bit ends the process with status 1. */
void cop0_status_write(recomp_context* ctx, gpr value);
gpr cop0_status_read(recomp_context* ctx);
RECOMP_NORETURN void switch_error(const char* func, uint32_t vram, uint32_t jtbl);
RECOMP_NORETURN void do_break(uint32_t vram);
void osGetMemSize_recomp(uint8_t* rdram, recomp_context* ctx);

#ifdef __cplusplus
}
#endif

#endif /* RECOMP_RUNTIME_SUPPORT_H */
