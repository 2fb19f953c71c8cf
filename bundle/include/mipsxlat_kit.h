/* What the offline recompiler's C text uses beyond the guest ABI header: the unsigned word load,
 * the trace hooks (empty unless a debugging build defines them first) and the trap for a call into
 * an overlay that is not loaded. Included by dwg_recomp.h, the head of every generated source. */
#ifndef MIPSXLAT_KIT_H
#define MIPSXLAT_KIT_H

#include "recomp.h"

#ifndef MEM_WU
#define MEM_WU(offset, reg) (*(uint32_t*)(rdram + GUEST_OFFSET((gpr)(reg) + (gpr)(int64_t)(offset))))
#endif

#ifndef TRACE_ENTRY
#define TRACE_ENTRY()
#endif
#ifndef TRACE_RETURN
#define TRACE_RETURN()
#endif

/* A call into an overlay whose section still stands at its link address jumps into code that is
 * not there. The caller has set ra to where the call returns; the runtime's break report names the
 * call site (ra - 8) and ends the game instead of running whatever lies at the target. */
#undef TrapDanglingJump
#define TrapDanglingJump(rdram, ctx) do_break((uint32_t)(ctx)->r31 - 8u)

#endif /* MIPSXLAT_KIT_H */
