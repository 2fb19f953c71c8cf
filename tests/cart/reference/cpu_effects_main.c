/* The o32 reference program of the test game's CPU framebuffer effects, from the very object linked
 * into the cartridge: the frame of cpu_effects.h drawn over its picture under qemu-mips, then every
 * pixel of the picture in order ("fx=<value>"). */
#include "cpu_effects.h"
#include "fixture.h"

static uint16_t buffer[CART_FX_BUFFER_PIXELS] __attribute__((aligned(8)));
static uint16_t samples[CART_FX_SAMPLE_HALVES] __attribute__((aligned(8)));
static uint32_t sources[CART_FX_SAMPLE_HALVES][2];

void fixture_main(void) {
    for (uint32_t i = 0; i < CART_FX_BUFFER_PIXELS; ++i) {
        buffer[i] = cart_fx_picture(i);
    }
    for (int i = 0; i < CART_FX_OPERATIONS; ++i) {
        const uint32_t* a = cart_fx_operations[i].args;
        switch (cart_fx_operations[i].kind) {
        case CART_FX_LINE:
            cart_fx_line(buffer + a[0], a[1], a[2], a[3], 2 * a[4]);
            break;
        case CART_FX_REFRACT:
            for (uint32_t k = 0; k < a[1]; ++k) {
                const uint32_t* row = cart_fx_sources[a[2] + k];
                sources[k][0] = row[0] == 0 ? 0 : (uint32_t)(uintptr_t)(buffer + row[0] - 1);
                sources[k][1] = row[1];
            }
            cart_fx_refract(samples, buffer + a[0], 2 * a[1], &sources[0][0]);
            break;
        case CART_FX_PLOT_ADD:
            cart_fx_plot_add(buffer + a[0], (int32_t)a[1], (int32_t)a[2], (int32_t)a[3]);
            break;
        }
    }
    for (uint32_t i = 0; i < CART_FX_PIXELS; ++i) {
        fixture_report("fx", buffer[i]);
    }
}
