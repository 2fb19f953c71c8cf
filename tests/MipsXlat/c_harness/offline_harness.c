/* Runs the module sources the offline recompiler wrote for a fixture program: loads the program's
 * image into guest memory, sets every code section's address from the generated section table (as
 * the runtime does), starts at recomp_entrypoint and, when the program parks itself at the end,
 * prints what it reported in the format of the fixture's qemu build, then the number of calls that
 * reached the host entry standing for osYieldThread.
 *   offline_harness <image> <image base> <result table> <result count>   (addresses in hex) */
#include "mipsxlat_kit.h"
#include "recomp_sections.h"
#include "funcs.h"

#include <fenv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define RDRAM_SIZE 0x800000u

extern SectionTableEntry dwg_section_table[];
extern const size_t dwg_section_table_count;
extern const size_t dwg_total_section_count;

int32_t* section_addresses;

static uint8_t* memory;
static uint32_t result_table;
static uint32_t result_count;
static unsigned host_calls;

/* The host's version of the fixture's osYieldThread: the same arithmetic, counted. */
void osYieldThread_recomp(uint8_t* rdram, recomp_context* ctx) {
    (void)rdram;
    ++host_calls;
    ctx->r2 = (gpr)(int64_t)(int32_t)((uint32_t)ctx->r4 * 3u + 1u);
}

recomp_func_t* get_function_with_caller(int32_t vram, const char* caller) {
    for (size_t s = 0; s < dwg_section_table_count; ++s) {
        const SectionTableEntry* section = &dwg_section_table[s];
        for (size_t f = 0; f < section->num_funcs; ++f) {
            if ((uint32_t)section_addresses[section->index] + section->funcs[f].offset == (uint32_t)vram) {
                return section->funcs[f].func;
            }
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

void switch_error(const char* func, uint32_t vram, uint32_t jtbl) {
    fprintf(stderr, "switch out of range in %s at 0x%08X (table 0x%08X)\n", func, vram, jtbl);
    exit(3);
}

void do_break(uint32_t vram) {
    fprintf(stderr, "break at 0x%08X\n", vram);
    exit(3);
}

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

static uint8_t guest_byte(uint32_t address) { return memory[((address & 0x1FFFFFFFu) ^ 3u)]; }

static uint32_t guest_word(uint32_t address) { return *(uint32_t*)(memory + (address & 0x1FFFFFFFu)); }

/* The entry code parks in a loop once the program is done: report and end there. */
void pause_self(uint8_t* rdram) {
    (void)rdram;
    const uint32_t count = guest_word(result_count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t label = guest_word(result_table + 8 * i);
        const uint32_t value = guest_word(result_table + 8 * i + 4);
        for (uint32_t c = label; guest_byte(c) != 0; ++c) {
            putchar(guest_byte(c));
        }
        printf("=%08X\n", value);
    }
    printf("host_calls=%u\n", host_calls);
    exit(0);
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: %s image base results count\n", argv[0]);
        return 2;
    }
    const uint32_t base = (uint32_t)strtoul(argv[2], NULL, 16);
    result_table = (uint32_t)strtoul(argv[3], NULL, 16);
    result_count = (uint32_t)strtoul(argv[4], NULL, 16);
    memory = calloc(RDRAM_SIZE, 1);
    section_addresses = calloc(dwg_total_section_count, sizeof(int32_t));
    FILE* image = fopen(argv[1], "rb");
    if (memory == NULL || section_addresses == NULL || image == NULL) {
        perror("image");
        return 2;
    }
    for (size_t s = 0; s < dwg_section_table_count; ++s) {
        section_addresses[dwg_section_table[s].index] = (int32_t)dwg_section_table[s].ram_addr;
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

    recomp_context ctx;
    memset(&ctx, 0, sizeof ctx);
    ctx.f_odd = &ctx.f0.u32h;
    recomp_entrypoint(memory, &ctx);
    fprintf(stderr, "the program returned instead of parking\n");
    return 4;
}
