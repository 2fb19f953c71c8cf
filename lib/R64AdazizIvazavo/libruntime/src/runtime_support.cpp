#include "recomp/runtime_support.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

static_assert(sizeof(recomp_context) == 544, "the game module relies on this record size");
static_assert(offsetof(recomp_context, status_reg) == 536, "the game module relies on this field position");

namespace {

constexpr uint32_t rdram_size = 0x800000;

[[noreturn]] void exit_after_line() {
    std::fflush(stdout);
    std::exit(EXIT_FAILURE);
}

void point_odd_float_registers(recomp_context* ctx, bool fr_set) {
    ctx->mips3_float_mode = fr_set ? 1 : 0;
    ctx->f_odd = fr_set ? &ctx->f1.u32l : &ctx->f0.u32h;
}

} // namespace

extern "C" void cop0_status_write(recomp_context* ctx, gpr value) {
    uint32_t new_status = static_cast<uint32_t>(value);
    uint32_t changed = new_status ^ ctx->status_reg;

    if (changed & RECOMP_STATUS_FR) {
        point_odd_float_registers(ctx, (new_status & RECOMP_STATUS_FR) != 0);
        changed &= ~RECOMP_STATUS_FR;
    }
    if (changed != 0) {
        std::printf("Unhandled status register bits changed: 0x%08X\n", changed);
        exit_after_line();
    }
    ctx->status_reg = new_status;
}

extern "C" gpr cop0_status_read(recomp_context* ctx) {
    return static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(ctx->status_reg)));
}

extern "C" void switch_error(const char* func, uint32_t vram, uint32_t jtbl) {
    std::printf("Switch-case out of bounds in %s at 0x%08X for jump table at 0x%08X\n", func, vram, jtbl);
    exit_after_line();
}

extern "C" void do_break(uint32_t vram) {
    std::printf("Encountered break at original vram 0x%08X\n", vram);
    exit_after_line();
}

extern "C" void osGetMemSize_recomp(uint8_t*, recomp_context* ctx) {
    ctx->r2 = rdram_size;
}
