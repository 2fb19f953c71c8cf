/* Framebuffer pixels written the way the game's code writes them: 16-bit RGBA 5-5-5-1 pixels of a
 * 3-pixel-wide image with halfword stores and 32-bit RGBA 8-8-8-8 pixels with word stores, then
 * every word of the image reported as the processor reads it back. */
#include "fixture.h"

#define PIXELS16 6 /* 3 x 2: 12 bytes, rows ending inside a word */
#define PIXELS32 4

static uint32_t image16[3];
static uint32_t image32[PIXELS32];

void fixture_main(void) {
    volatile uint16_t* p16 = (volatile uint16_t*)image16;
    for (uint32_t i = 0; i < PIXELS16; i++) {
        uint32_t r = (i * 5 + 3) & 31, g = (31 - i * 3) & 31, b = (i * 7 + 1) & 31, a = i & 1;
        p16[i] = (uint16_t)((r << 11) | (g << 6) | (b << 1) | a);
    }
    volatile uint32_t* p32 = (volatile uint32_t*)image32;
    for (uint32_t i = 0; i < PIXELS32; i++) {
        p32[i] = ((i * 0x40 + 0x11) << 24) | ((0xF0 - i * 0x30) << 16) | ((i * 0x25 + 7) << 8) | (0xFF - i);
    }
    for (uint32_t i = 0; i < 3; i++) {
        fixture_report("w16", ((volatile uint32_t*)image16)[i]);
    }
    for (uint32_t i = 0; i < PIXELS32; i++) {
        fixture_report("w32", p32[i]);
    }
}
