#pragma once

// The glue between the game's RSP calls and the console OS layer: the SP task entry points of the
// game module, and the native microcode runner that the SP task thread uses for non-graphics tasks.

#include <cstdint>

#include "dazaredovir/rsp.hpp"
#include "recomp.h"

enum class RspExitReason : int32_t {
    Invalid = 0,
    Broke = 1, // the normal end
    ImemOverrun = 2,
    UnhandledJumpTarget = 3,
    Unsupported = 4,
    SwapOverlay = 5,
    UnhandledResumeTarget = 6,
};

// A native microcode: guest memory base and the guest address of the task's microcode text.
using RspUcodeFunc = RspExitReason(uint8_t* rdram, uint32_t ucode_addr);

// Process-wide RSP state the native microcode reads. DMEM byte a lives at index a ^ 3.
extern "C" {
extern uint8_t dmem[0x1000];
extern uint16_t rspReciprocals[512];
extern uint16_t rspInverseSquareRoots[512];

void osSpTaskLoad_recomp(uint8_t* rdram, recomp_context* ctx);
void osSpTaskStartGo_recomp(uint8_t* rdram, recomp_context* ctx);
void osSpTaskYield_recomp(uint8_t* rdram, recomp_context* ctx);
void osSpTaskYielded_recomp(uint8_t* rdram, recomp_context* ctx);
void __osSpSetPc_recomp(uint8_t* rdram, recomp_context* ctx);
}

namespace recomp::rsp {

struct callbacks_t {
    // The native microcode for a task, or null when none matches.
    RspUcodeFunc* (*get_rsp_microcode)(const dazaredovir::OSTask* task);
};

inline constexpr uint32_t OS_TASK_YIELDED = 0x0001;
inline constexpr uint32_t OS_TASK_DP_WAIT = 0x0002;

void set_callbacks(const callbacks_t& callbacks);
// Fills the reciprocal and inverse-square-root tables; once, before the first task.
void constants_init();
// Runs a non-graphics task (a host copy of its record) to its normal end; false otherwise.
bool run_task(uint8_t* rdram, const dazaredovir::OSTask* task);

// Set by a debugger: the next task start dumps guest memory to "ramdump<data_ptr>.bin".
extern bool dump_frame;

} // namespace recomp::rsp
