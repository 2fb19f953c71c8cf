/* The host library of the offline-compiled cartridge mod: its one function, compiled as the offline
 * recompiler would, and the tables and variables the loader fills. */
#include <stdint.h>

/* The leading general registers of the guest context; the rest is not touched here. The loader's
 * names below would clash with the runtime header's declarations, so it is not included. */
typedef uint64_t gpr;
typedef struct recomp_context {
    gpr r[32];
} recomp_context;
typedef void recomp_func_t(uint8_t* rdram, recomp_context* ctx);

uint32_t recomp_api_version = 1;

recomp_func_t* imported_funcs[1];
recomp_func_t* reference_symbol_funcs[1];
uint32_t base_event_index;
void (*recomp_trigger_event)(uint8_t* rdram, recomp_context* ctx, uint32_t event_index);
recomp_func_t* (*get_function)(int32_t vram);
void (*cop0_status_write)(recomp_context* ctx, gpr value);
gpr (*cop0_status_read)(recomp_context* ctx);
void (*switch_error)(const char* func, uint32_t vram, uint32_t jtbl);
void (*do_break)(uint32_t vram);
int32_t* reference_section_addresses;
int32_t section_addresses[1];

void cart_offline_mul(uint8_t* rdram, recomp_context* ctx) {
    (void)rdram;
    const uint32_t product = (uint32_t)ctx->r[4] * (uint32_t)ctx->r[5] + 2;
    ctx->r[2] = (gpr)(int64_t)(int32_t)product;
}
