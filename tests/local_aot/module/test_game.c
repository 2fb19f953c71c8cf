/* The test game module's own code: the guest functions of the test profile (in the form generated
 * guest code takes), the audio microcode entry and the per-build tables. Built with the system
 * clang into shared libraries together with the real module glue and import glue. */
#include "dwg_recomp.h"

SET_FENV_ACCESS()

/* Each of these marks which table position reached it. */
RECOMP_FUNC void AIJunctionControl(uint8_t* rdram, recomp_context* ctx) {
    (void)rdram;
    ctx->r2 = 0x100;
}

RECOMP_FUNC void AIJunctionInit(uint8_t* rdram, recomp_context* ctx) {
    (void)rdram;
    ctx->r2 = 0x101;
}

RECOMP_FUNC void _AutoInit00001(uint8_t* rdram, recomp_context* ctx) {
    (void)rdram;
    ctx->r2 = 0x102;
}

RECOMP_FUNC void func_80001000(uint8_t* rdram, recomp_context* ctx) {
    (void)rdram;
    ctx->r2 = 0x107;
}

RECOMP_FUNC void zombieFlobInit(uint8_t* rdram, recomp_context* ctx) {
    (void)rdram;
    ctx->r2 = 0x10A;
}

/* The game's entry: adds its two arguments and reads a guest word, like guest code does. */
RECOMP_FUNC void recomp_entrypoint(uint8_t* rdram, recomp_context* ctx) {
    ctx->r2 = ADD32(ctx->r4, ctx->r5);
    ctx->r3 = (gpr)(int64_t)MEM_W(0, ctx->r6);
}

/* Reports what it was called with and where it will return to. */
RECOMP_FUNC void observe_call(uint8_t* rdram, recomp_context* ctx) {
    ctx->r8 = (gpr)(uintptr_t)rdram;
    ctx->r9 = (gpr)(uintptr_t)ctx;
    ctx->r10 = (gpr)(uintptr_t)__builtin_return_address(0);
}

/* Hooks with a float and a record result, reached through the import glue. */
RECOMP_FUNC void camera_fov_probe(uint8_t* rdram, recomp_context* ctx) {
    (void)rdram;
    ctx->f0.fl = dwg_adjust_camera_fov(ctx->f12.fl);
}

RECOMP_FUNC void actor_profile_probe(uint8_t* rdram, recomp_context* ctx) {
    dwg_actor_profile profile = dwg_profile_actor_begin(rdram, (uint32_t)ctx->r4);
    ctx->r2 = profile.start_ns;
    ctx->r3 = profile.object;
    ctx->r4 = profile.type;
    ctx->r5 = profile.level;
}

/* A hook that reports a broken invariant by throwing: the exception passes through this frame. */
RECOMP_FUNC void configure_heap_probe(uint8_t* rdram, recomp_context* ctx) {
    dwg_configure_native_heap(rdram, ctx);
    ctx->r2 = 1;
}

/* The guest's round-to-integer instructions: inline in range, the host's helpers outside. */
RECOMP_FUNC void convert_probe(uint8_t* rdram, recomp_context* ctx) {
    (void)rdram;
    ctx->r2 = (gpr)(int64_t)CVT_W_D(ctx->f12.d);
    ctx->r3 = (gpr)CVT_L_D(ctx->f12.d);
    ctx->r4 = (gpr)(int64_t)CVT_W_S(ctx->f14.fl);
    ctx->r5 = (gpr)CVT_L_S(ctx->f14.fl);
    ctx->r6 = get_cop1_cs();
}

#ifndef DWG_TEST_GAME_RECOMPILED_AUDIO
/* The audio microcode: leaves a mark in the host's RSP data memory and ends with the exit reason
 * that the low byte of its microcode address names. The recompiled variant takes it from RspXlat. */
int smr_audio(uint8_t* rdram, uint32_t ucode_addr) {
    (void)rdram;
    dmem[8] = 0xAB;
    return (int)(ucode_addr & 0xFFu);
}
#endif

static FuncEntry main_functions[] = {
    {recomp_entrypoint, 0x0, 0x40},
    {func_80001000, 0xC00, 0x20},
};
static FuncEntry overlay_functions[] = {
    {zombieFlobInit, 0x0, 0x30},
};

SectionTableEntry dwg_section_table[] = {
    {0x2000, 0x80100000u, 0x100, overlay_functions, 1, NULL, 0, 2},
    {0x1000, 0x80000400u, 0x1000, main_functions, 2, NULL, 0, 0},
};
const size_t dwg_section_table_count = sizeof(dwg_section_table) / sizeof(dwg_section_table[0]);
const size_t dwg_total_section_count = 3;
int dwg_overlay_sections_by_index[] = {0, 1};
const size_t dwg_overlay_count = sizeof(dwg_overlay_sections_by_index) / sizeof(dwg_overlay_sections_by_index[0]);
