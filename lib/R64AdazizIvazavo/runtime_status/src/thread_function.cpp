#include "recomp/thread_function.hpp"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace recomp {

namespace {
// Installed before any guest thread starts and read by every guest thread as it begins.
std::atomic<recomp_func_t* (*)(int32_t)> lookup{nullptr};
std::atomic<void (*)(uint8_t*, recomp_context*)> setup{nullptr};
} // namespace

void set_thread_function_hooks(const ThreadFunctionHooks& hooks) {
    lookup.store(hooks.get_function);
    setup.store(hooks.thread_setup);
}

void initialize_context(recomp_context& ctx) {
    std::memset(&ctx, 0, sizeof(ctx));
    ctx.mips3_float_mode = 0;
    ctx.f_odd = &ctx.f0.u32h;
}

void run_thread_function(uint8_t* rdram, uint64_t addr, uint64_t sp, uint64_t arg) {
    recomp_context ctx;
    initialize_context(ctx);
    ctx.r4 = arg;
    ctx.r29 = sp;

    if (auto* thread_setup = setup.load()) {
        thread_setup(rdram, &ctx);
    }
    auto* get_function = lookup.load();
    if (get_function == nullptr) {
        throw std::logic_error("No guest function lookup is installed");
    }
    recomp_func_t* function = get_function(static_cast<int32_t>(addr));
    if (function == nullptr) {
        char message[64];
        std::snprintf(message, sizeof(message), "No guest function at 0x%08X", static_cast<uint32_t>(addr));
        throw std::logic_error(message);
    }
    function(rdram, &ctx);
}

} // namespace recomp
