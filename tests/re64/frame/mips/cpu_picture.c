/* A 320 x 2 picture of 16-bit RGBA 5-5-5-1 pixels drawn the way the game's CPU draws into a
 * framebuffer, with halfword stores; then every word of it and every pixel as the processor reads
 * them back. */
#include "fixture.h"

#define WIDTH 320
#define HEIGHT 2

static uint32_t picture[WIDTH * HEIGHT / 2];

void fixture_main(void) {
    volatile uint16_t* pixels = (volatile uint16_t*)picture;
    for (uint32_t i = 0; i < WIDTH * HEIGHT; i++) {
        uint32_t r = (i * 3 + 1) & 31, g = (i >> 2) & 31, b = (31 - i) & 31, a = (i >> 4) & 1;
        pixels[i] = (uint16_t)((r << 11) | (g << 6) | (b << 1) | a);
    }
    for (uint32_t i = 0; i < WIDTH * HEIGHT / 2; i++) {
        fixture_report("word", ((volatile uint32_t*)picture)[i]);
    }
    for (uint32_t i = 0; i < WIDTH * HEIGHT; i++) {
        fixture_report("half", pixels[i]);
    }
}
