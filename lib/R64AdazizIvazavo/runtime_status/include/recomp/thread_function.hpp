#pragma once

#include <cstdint>

#include "recomp.h"

namespace recomp {

// What a guest thread needs from the loaded game to run its entry function. The start sequence
// installs these once the game's module and entry are known.
struct ThreadFunctionHooks {
    // The host function of a guest function address.
    recomp_func_t* (*get_function)(int32_t vram);
    // The current game's per-thread register set-up; may be null.
    void (*thread_setup)(uint8_t* rdram, recomp_context* ctx);
};

void set_thread_function_hooks(const ThreadFunctionHooks& hooks);

// Zeroes a register record and leaves it in the start mode: FR clear, odd single-precision
// registers mapped onto the upper halves of the even registers.
void initialize_context(recomp_context& ctx);

// Runs a guest thread's entry function with a fresh register record: r4 = arg, r29 = sp.
// Returns when the guest function returns. Throws std::logic_error when no function lookup is
// installed or the address has no function.
void run_thread_function(uint8_t* rdram, uint64_t addr, uint64_t sp, uint64_t arg);

} // namespace recomp
