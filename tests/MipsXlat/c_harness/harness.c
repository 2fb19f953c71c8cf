/* Runs a translated fixture program: loads its image into guest memory, calls its start-up
 * function and prints what it reported, in the format of the fixture's qemu build. The generated
 * program.h names the image base, the start-up function, the result table and the function table. */
#include "recomp.h"
#include "program.h"

#include <fenv.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define RDRAM_SIZE 0x800000u

static uint8_t* rdram;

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

void recomp_check_fr_failed(recomp_context* ctx, int reg) {
    (void)ctx;
    fprintf(stderr, "odd float register %d used with the FR bit clear\n", reg);
    exit(3);
}

_Noreturn void switch_error(const char* func, uint32_t vram, uint32_t jtbl) {
    fprintf(stderr, "switch out of range in %s at 0x%08X (table 0x%08X)\n", func, vram, jtbl);
    exit(3);
}

_Noreturn void do_break(uint32_t vram) {
    fprintf(stderr, "break at 0x%08X\n", vram);
    exit(3);
}

void pause_self(uint8_t* memory) {
    (void)memory;
    fprintf(stderr, "pause_self\n");
    exit(3);
}

/* The two low bits of the float control register select the rounding mode. */
uint32_t get_cop1_cs(void) {
    switch (fegetround()) {
    case FE_TOWARDZERO: return 1;
    case FE_UPWARD: return 2;
    case FE_DOWNWARD: return 3;
    default: return 0;
    }
}

void set_cop1_cs(uint32_t value) {
    static const int modes[] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
    fesetround(modes[value & 3u]);
}

/* Conversions under the current rounding mode, with the x86-64 answer for NaN and values out of
 * range (0x8000000000000000, so 0 for the 32-bit forms), as the host gives them. */
static int fits_i64(double value) { return value >= -9223372036854775808.0 && value < 9223372036854775808.0; }
int64_t do_cvt_l_d(double value) { return fits_i64(value) ? llrint(value) : INT64_MIN; }
int64_t do_cvt_l_s(float value) { return do_cvt_l_d((double)value); }
int32_t do_cvt_w_d(double value) { return (int32_t)(uint32_t)(uint64_t)do_cvt_l_d(value); }
int32_t do_cvt_w_s(float value) { return do_cvt_w_d((double)value); }

static uint8_t guest_byte(uint32_t address) { return rdram[((address & 0x1FFFFFFFu) ^ 3u)]; }

static uint32_t guest_word(uint32_t address) { return *(uint32_t*)(rdram + (address & 0x1FFFFFFFu)); }

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s image\n", argv[0]);
        return 2;
    }
    rdram = calloc(RDRAM_SIZE, 1);
    FILE* image = fopen(argv[1], "rb");
    if (rdram == NULL || image == NULL) {
        perror("image");
        return 2;
    }
    /* The image holds big-endian bytes; guest memory holds host-order words. */
    uint32_t address = PROGRAM_IMAGE_BASE;
    uint8_t word[4];
    while (fread(word, 1, 4, image) == 4) {
        *(uint32_t*)(rdram + (address & 0x1FFFFFFFu)) =
            ((uint32_t)word[0] << 24) | ((uint32_t)word[1] << 16) | ((uint32_t)word[2] << 8) | word[3];
        address += 4;
    }
    fclose(image);

    recomp_context ctx;
    memset(&ctx, 0, sizeof ctx);
    ctx.mips3_float_mode = PROGRAM_FR_MODE;
    ctx.status_reg = PROGRAM_FR_MODE ? RECOMP_STATUS_FR : 0;
    ctx.f_odd = PROGRAM_FR_MODE ? &ctx.f1.u32l : &ctx.f0.u32h;
    ctx.r29 = (gpr)(int64_t)(int32_t)0x803FFFF0;
    PROGRAM_ENTRY(rdram, &ctx);

    const uint32_t count = guest_word(PROGRAM_RESULT_COUNT);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t label = guest_word(PROGRAM_RESULTS + 8 * i);
        const uint32_t value = guest_word(PROGRAM_RESULTS + 8 * i + 4);
        for (uint32_t c = label; guest_byte(c) != 0; ++c) {
            putchar(guest_byte(c));
        }
        printf("=%08X\n", value);
    }
    free(rdram);
    return 0;
}
