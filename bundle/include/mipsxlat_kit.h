/* What the offline recompiler's C text uses beyond the guest ABI header, which already gives it
 * MEM_WU and the trace hooks (empty unless a debugging build defines them first): the trap for a
 * call into an overlay that is not loaded. Included by dwg_recomp.h, the head of every generated
 * source. */
#ifndef MIPSXLAT_KIT_H
#define MIPSXLAT_KIT_H

#include "recomp.h"

/* A call into an overlay whose section still stands at its link address jumps into code that is
 * not there. The caller has set ra to where the call returns; the runtime's break report names the
 * call site (ra - 8) and ends the game instead of running whatever lies at the target. */
#undef TrapDanglingJump
#define TrapDanglingJump(rdram, ctx) do_break((uint32_t)(ctx)->r31 - 8u)

#endif /* MIPSXLAT_KIT_H */
