#include "harness_common.h"

#include "recomp.h"

#include <fenv.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

void recomp_check_fr_failed(recomp_context* ctx, int reg) {
    (void)ctx;
    fprintf(stderr, "odd float register %d used with the FR bit clear\n", reg);
    exit(3);
}

void switch_error(const char* func, uint32_t vram, uint32_t jtbl) {
    fprintf(stderr, "switch out of range in %s at 0x%08X (table 0x%08X)\n", func, vram, jtbl);
    exit(3);
}

void do_break(uint32_t vram) {
    fprintf(stderr, "break at 0x%08X\n", vram);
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

uint8_t* harness_load_image(const char* path, uint32_t base) {
    uint8_t* memory = calloc(RDRAM_SIZE, 1);
    FILE* image = fopen(path, "rb");
    if (memory == NULL || image == NULL) {
        perror("image");
        exit(2);
    }
    /* The image holds big-endian bytes; guest memory holds host-order words. */
    uint32_t address = base;
    uint8_t word[4];
    while (fread(word, 1, 4, image) == 4) {
        *(uint32_t*)(memory + (address & 0x1FFFFFFFu)) =
            ((uint32_t)word[0] << 24) | ((uint32_t)word[1] << 16) | ((uint32_t)word[2] << 8) | word[3];
        address += 4;
    }
    fclose(image);
    return memory;
}

static uint8_t guest_byte(const uint8_t* memory, uint32_t address) {
    return memory[((address & 0x1FFFFFFFu) ^ 3u)];
}

static uint32_t guest_word(const uint8_t* memory, uint32_t address) {
    return *(const uint32_t*)(memory + (address & 0x1FFFFFFFu));
}

void harness_print_results(const uint8_t* memory, uint32_t results, uint32_t count_address) {
    const uint32_t count = guest_word(memory, count_address);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t label = guest_word(memory, results + 8 * i);
        const uint32_t value = guest_word(memory, results + 8 * i + 4);
        for (uint32_t c = label; guest_byte(memory, c) != 0; ++c) {
            putchar(guest_byte(memory, c));
        }
        printf("=%08X\n", value);
    }
}
