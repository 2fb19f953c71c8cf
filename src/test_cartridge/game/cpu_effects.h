/* The test game's CPU framebuffer effects (cpu_effects.S) and the frame of effects that the qemu
 * reference program and the native test both draw with them: a 16-bit picture, rain lines (opaque
 * and blended, one running past the picture's end), one refraction copy and saturating additions,
 * in the order the game draws them. Pixel positions are indices into the picture; the picture lies
 * at the start of a buffer whose pixels past the picture are sampled as outside sources. */
#ifndef CPU_EFFECTS_H
#define CPU_EFFECTS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CART_FX_WIDTH 16
#define CART_FX_HEIGHT 12
#define CART_FX_PIXELS (CART_FX_WIDTH * CART_FX_HEIGHT)
#define CART_FX_BUFFER_PIXELS (CART_FX_PIXELS + 32)
#define CART_FX_SAMPLE_HALVES 16

/* The picture before the effects, pixel i of the buffer (RGBA 5551). */
static inline uint16_t cart_fx_picture(uint32_t i) {
    return (uint16_t)(i * 0x9E37u + 0x2A5Bu);
}

enum { CART_FX_LINE = 1, CART_FX_REFRACT = 2, CART_FX_PLOT_ADD = 3 };

/* line:     first pixel, pixel count, shift (0: opaque), colour, step in pixels
 * refract:  first destination pixel (even), halfword count (even), first row of cart_fx_sources
 * plot add: pixel, red, green and blue deltas as signed bytes */
typedef struct {
    uint32_t kind;
    uint32_t args[5];
} cart_fx_operation;

#define CART_FX_OPERATIONS 14

static const cart_fx_operation cart_fx_operations[CART_FX_OPERATIONS] = {
    {CART_FX_LINE, {3, 6, 0, 0xF800u, CART_FX_WIDTH + 1}},        /* opaque diagonal */
    {CART_FX_LINE, {16, 16, 0x13u, 0x07C3u, 1}},                  /* blended row */
    {CART_FX_LINE, {20, 9, 0x2Eu, 0x0123u, CART_FX_WIDTH}},       /* blended column over both */
    {CART_FX_LINE, {37, 3, 0, 0x003Eu, 1}},                       /* opaque over blended pixels */
    {CART_FX_LINE, {CART_FX_PIXELS - 3, 5, 0x05u, 0xFFFFu, 1}},   /* two pixels past the end */
    {CART_FX_LINE, {36, 2, 0x1Fu, 0x8421u, 1}},                   /* blended over opaque */
    {CART_FX_REFRACT, {64, CART_FX_SAMPLE_HALVES, 0, 0, 0}},
    {CART_FX_PLOT_ADD, {5, 4, 0xFDu, 30, 0}},
    {CART_FX_PLOT_ADD, {5, 0xF6u, 20, 0x81u, 0}},                 /* again: the additions compose */
    {CART_FX_PLOT_ADD, {66, 40, 0, 0, 0}},                        /* on a refracted pixel */
    {CART_FX_PLOT_ADD, {20, 0, 0x9Cu, 7, 0}},                     /* on a rain pixel */
    {CART_FX_PLOT_ADD, {100, 1, 1, 1, 0}},
    {CART_FX_PLOT_ADD, {CART_FX_PIXELS, 9, 9, 9, 0}},             /* one pixel past the end */
    {CART_FX_PLOT_ADD, {100, 0xE0u, 0x7Fu, 0x80u, 0}},
};

/* The refraction's samples: source pixel + 1 (0: the literal), literal << 16 | tint. */
static const uint32_t cart_fx_sources[CART_FX_SAMPLE_HALVES][2] = {
    {1 + 17, 0x00000000u},
    {1 + 20, 0x00000021u},                   /* a blended rain pixel, tinted */
    {0, 0x7C1F0000u},                        /* literals */
    {0, 0x03E10005u},
    {1 + CART_FX_PIXELS + 4, 0x00000000u},   /* outside the picture */
    {1 + CART_FX_PIXELS + 9, 0x0000FFFFu},   /* outside, the tint wraps */
    {1 + 64, 0x00000000u},                   /* the copy's own destination, as it was */
    {1 + 3, 0x00000800u},                    /* an opaque rain pixel */
    {1 + 190, 0x00000001u},
    {1 + 0, 0x00000000u},
    {0, 0xFFFF0001u},                        /* a literal whose tint wraps */
    {1 + 36, 0x00000000u},
    {1 + 37, 0x00000002u},
    {1 + 150, 0x00000000u},
    {1 + 5, 0x00000000u},
    {1 + 191, 0x00000400u},
};

/* Host tests reach the routines through their forwarders under the same names instead. */
#ifndef __cplusplus
void cart_fx_line(uint16_t* first, uint32_t count, uint32_t shift, uint32_t color, uint32_t step_bytes);
void cart_fx_plot_add(uint16_t* pixel, int32_t red, int32_t green, int32_t blue);
void cart_fx_refract(uint16_t* samples, uint16_t* destination, uint32_t bytes, const uint32_t* sources);
#endif

#ifdef __cplusplus
}
#endif

#endif
