// The hook slots, running a slot, and the getters of a hooked function's results.
#include "recomp/mods/mod_hooks.hpp"

#include "recomp/base_exports.hpp"

#include "dazaredovir/error_handling.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace recomp::mods {

namespace {

struct HookTableEntry {
    std::vector<HookEntry> hooks;
    bool is_return = false;
};

// One entry per slot; written only while mods load, read while the game runs.
std::vector<HookTableEntry> hook_table;

// The contexts saved by this thread's running slots, innermost last, above an all-zero bottom that
// the getters read outside any slot. Its storage stays between calls, so only a deeper nesting
// than before allocates.
std::vector<recomp_context>& hook_contexts() {
    thread_local std::vector<recomp_context> contexts(1, recomp_context{});
    return contexts;
}

const recomp_context& innermost_hook_context() {
    return hook_contexts().back();
}

gpr sign_extend_32(gpr value) {
    return static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(value))));
}

} // namespace

void setup_hooks(size_t num_slots) {
    hook_table.resize(num_slots);
}

void set_hook_type(size_t slot, bool is_return) {
    hook_table[slot].is_return = is_return;
}

void register_hook(size_t slot, size_t mod_index, FunctionHandle callback) {
    hook_table[slot].hooks.push_back(HookEntry{mod_index, callback});
}

void finish_hook_setup(const ModContext& context) {
    for (HookTableEntry& slot : hook_table) {
        const bool descending = slot.is_return;
        std::sort(slot.hooks.begin(), slot.hooks.end(), [&](const HookEntry& a, const HookEntry& b) {
            size_t order_a = context.get_mod_order_index(a.mod_index);
            size_t order_b = context.get_mod_order_index(b.mod_index);
            return descending ? order_a > order_b : order_a < order_b;
        });
    }
}

void reset_hooks() {
    hook_table.clear();
}

void run_hook(uint8_t* rdram, recomp_context* ctx, uint64_t slot) {
    if (slot >= hook_table.size()) {
        std::printf("Hook slot %zu triggered, but only %zu hook slots have been registered!\n",
                    static_cast<size_t>(slot), hook_table.size());
        std::fflush(stdout); // the quick exit does not flush
        dazaredovir::error_handling::message_box("Encountered an error with loaded mods: hook slot out of bounds");
        dazaredovir::error_handling::quick_exit(__FILE__, __LINE__, "run_hook");
    }
    const std::vector<HookEntry>& hooks = hook_table[slot].hooks;
    if (hooks.empty()) {
        return; // no hook could read the saved context
    }
    std::vector<recomp_context>& contexts = hook_contexts();
    contexts.push_back(*ctx);
    for (const HookEntry& entry : hooks) {
        call_function_handle(entry.callback, rdram, ctx);
        // A hook may run hooked functions itself, which push onto (and may move) this stack.
        *ctx = contexts.back();
    }
    contexts.pop_back();
}

void register_hook_return_exports() {
    const std::pair<const char*, recomp_func_t*> getters[] = {
        {"recomphook_get_return_s32", recomphook_get_return_s32},
        {"recomphook_get_return_u32", recomphook_get_return_u32},
        {"recomphook_get_return_ptr", recomphook_get_return_ptr},
        {"recomphook_get_return_s16", recomphook_get_return_s16},
        {"recomphook_get_return_u16", recomphook_get_return_u16},
        {"recomphook_get_return_s8", recomphook_get_return_s8},
        {"recomphook_get_return_u8", recomphook_get_return_u8},
        {"recomphook_get_return_s64", recomphook_get_return_s64},
        {"recomphook_get_return_u64", recomphook_get_return_u64},
        {"recomphook_get_return_float", recomphook_get_return_float},
        {"recomphook_get_return_double", recomphook_get_return_double},
    };
    for (const auto& [name, function] : getters) {
        overlays::register_base_export(name, function);
    }
}

} // namespace recomp::mods

using recomp::mods::innermost_hook_context;
using recomp::mods::sign_extend_32;

extern "C" {

void recomphook_get_return_s32(uint8_t*, recomp_context* ctx) {
    ctx->r2 = sign_extend_32(innermost_hook_context().r2);
}

void recomphook_get_return_u32(uint8_t*, recomp_context* ctx) {
    ctx->r2 = sign_extend_32(innermost_hook_context().r2);
}

void recomphook_get_return_ptr(uint8_t*, recomp_context* ctx) {
    ctx->r2 = sign_extend_32(innermost_hook_context().r2);
}

void recomphook_get_return_s16(uint8_t*, recomp_context* ctx) {
    ctx->r2 = static_cast<gpr>(static_cast<int64_t>(static_cast<int16_t>(innermost_hook_context().r2)));
}

void recomphook_get_return_u16(uint8_t*, recomp_context* ctx) {
    ctx->r2 = static_cast<gpr>(static_cast<uint16_t>(innermost_hook_context().r2));
}

void recomphook_get_return_s8(uint8_t*, recomp_context* ctx) {
    ctx->r2 = static_cast<gpr>(static_cast<int64_t>(static_cast<int8_t>(innermost_hook_context().r2)));
}

void recomphook_get_return_u8(uint8_t*, recomp_context* ctx) {
    ctx->r2 = static_cast<gpr>(static_cast<uint8_t>(innermost_hook_context().r2));
}

void recomphook_get_return_s64(uint8_t*, recomp_context* ctx) {
    const recomp_context& saved = innermost_hook_context();
    ctx->r2 = sign_extend_32(saved.r2);
    ctx->r3 = sign_extend_32(saved.r3);
}

void recomphook_get_return_u64(uint8_t*, recomp_context* ctx) {
    const recomp_context& saved = innermost_hook_context();
    ctx->r2 = sign_extend_32(saved.r2);
    ctx->r3 = sign_extend_32(saved.r3);
}

void recomphook_get_return_float(uint8_t*, recomp_context* ctx) {
    ctx->f0.u32l = innermost_hook_context().f0.u32l;
}

void recomphook_get_return_double(uint8_t*, recomp_context* ctx) {
    const recomp_context& saved = innermost_hook_context();
    ctx->f0.u64 = saved.f0.u64;
    ctx->f1.u64 = saved.f1.u64;
}

} // extern "C"
