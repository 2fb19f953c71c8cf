/* Runs a translated fixture program: loads its image into guest memory, calls its start-up
 * function and prints what it reported, in the format of the fixture's qemu build. The generated
 * program.h names the image base, the start-up function, the result table and the function table. */
#include "recomp.h"
#include "program.h"
#include "harness_common.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct FunctionEntry {
    uint32_t vram;
    recomp_func_t* func;
};
extern const struct FunctionEntry program_functions[];
extern const size_t program_function_count;

recomp_func_t* get_function_with_caller(int32_t vram, const char* caller) {
    for (size_t i = 0; i < program_function_count; ++i) {
        if (program_functions[i].vram == (uint32_t)vram) {
            return program_functions[i].func;
        }
    }
    fprintf(stderr, "no function at 0x%08X (called from %s)\n", (uint32_t)vram, caller);
    exit(3);
}

void pause_self(uint8_t* memory) {
    (void)memory;
    fprintf(stderr, "pause_self\n");
    exit(3);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s image\n", argv[0]);
        return 2;
    }
    uint8_t* rdram = harness_load_image(argv[1], PROGRAM_IMAGE_BASE);

    recomp_context ctx;
    memset(&ctx, 0, sizeof ctx);
    ctx.mips3_float_mode = PROGRAM_FR_MODE;
    ctx.status_reg = PROGRAM_FR_MODE ? RECOMP_STATUS_FR : 0;
    ctx.f_odd = PROGRAM_FR_MODE ? &ctx.f1.u32l : &ctx.f0.u32h;
    ctx.r29 = (gpr)(int64_t)(int32_t)0x803FFFF0;
    PROGRAM_ENTRY(rdram, &ctx);

    harness_print_results(rdram, PROGRAM_RESULTS, PROGRAM_RESULT_COUNT);
    free(rdram);
    return 0;
}
