#pragma once

// Hooks: mod functions run at the entry or the return of a game function. Every hooked place has a
// slot; the hooked function's code calls run_hook with it, which runs the slot's hooks in load
// order (entry) or reverse load order (return), each from the registers the function had at that
// point. A return hook reads the function's results with the recomphook_get_return_* exports.
// The slot table is filled while mods load and only read while the game runs; the saved contexts
// are per thread.

#include "recomp/mod_context.hpp"
#include "recomp/mods/function_handle.hpp"

#include <cstddef>
#include <cstdint>

namespace recomp::mods {

struct HookEntry {
    size_t mod_index; // opened-mod index: only its load-order position matters
    FunctionHandle callback;
};

// New slots are entry slots without hooks; slots beyond the count are dropped.
void setup_hooks(size_t num_slots);
// Slots must be below the count given to setup_hooks.
void set_hook_type(size_t slot, bool is_return);
void register_hook(size_t slot, size_t mod_index, FunctionHandle callback);
// Orders each slot by load-order position: ascending for entry slots, descending for return slots.
void finish_hook_setup(const ModContext& context);
void reset_hooks();

// Called by hooked functions' code. A slot out of range shows a message and ends the process.
void run_hook(uint8_t* rdram, recomp_context* ctx, uint64_t slot);

// Registers the eleven recomphook_get_return_* getters as base exports.
void register_hook_return_exports();

} // namespace recomp::mods

// The getters: each reads the innermost running slot's saved context of the calling thread (all
// zero outside any slot) and writes the caller's result registers.
extern "C" {
void recomphook_get_return_s32(uint8_t* rdram, recomp_context* ctx);
void recomphook_get_return_u32(uint8_t* rdram, recomp_context* ctx);
void recomphook_get_return_ptr(uint8_t* rdram, recomp_context* ctx);
void recomphook_get_return_s16(uint8_t* rdram, recomp_context* ctx);
void recomphook_get_return_u16(uint8_t* rdram, recomp_context* ctx);
void recomphook_get_return_s8(uint8_t* rdram, recomp_context* ctx);
void recomphook_get_return_u8(uint8_t* rdram, recomp_context* ctx);
void recomphook_get_return_s64(uint8_t* rdram, recomp_context* ctx);
void recomphook_get_return_u64(uint8_t* rdram, recomp_context* ctx);
void recomphook_get_return_float(uint8_t* rdram, recomp_context* ctx);
// f0 and f1 whole: a double result is the 64-bit f0 in either float mode.
void recomphook_get_return_double(uint8_t* rdram, recomp_context* ctx);
}
