/* Runs the module sources the offline recompiler wrote for a fixture program: loads the program's
 * image into guest memory, sets every code section's address from the generated section table (as
 * the runtime does), starts at recomp_entrypoint and, when the program parks itself at the end,
 * prints what it reported in the format of the fixture's qemu build, then the number of calls that
 * reached the host entry standing for osYieldThread.
 *   offline_harness <image> <image base> <result table> <result count>   (addresses in hex) */
#include "mipsxlat_kit.h"
#include "recomp_sections.h"
#include "funcs.h"
#include "harness_common.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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

/* The entry code parks in a loop once the program is done: report and end there. */
void pause_self(uint8_t* rdram) {
    (void)rdram;
    harness_print_results(memory, result_table, result_count);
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
    section_addresses = calloc(dwg_total_section_count, sizeof(int32_t));
    if (section_addresses == NULL) {
        perror("section addresses");
        return 2;
    }
    for (size_t s = 0; s < dwg_section_table_count; ++s) {
        section_addresses[dwg_section_table[s].index] = (int32_t)dwg_section_table[s].ram_addr;
    }
    memory = harness_load_image(argv[1], base);

    recomp_context ctx;
    memset(&ctx, 0, sizeof ctx);
    ctx.f_odd = &ctx.f0.u32h;
    recomp_entrypoint(memory, &ctx);
    fprintf(stderr, "the program returned instead of parking\n");
    return 4;
}
