/* The display list the game sends to draw its first picture, as a console game draws one: pipe
 * sync; a 16-bit colour image 320 pixels wide at the framebuffer; fill mode and a scissor over the
 * whole screen; a fill over the screen and a second fill colour over a panel; pipe sync; one-cycle
 * mode with dither and blender off, the combiner passing the primitive colour ((0 - 0) x 0 +
 * primitive for colour and alpha) and a rectangle in it; then a 16 x 16 RGBA 16-bit texture the
 * game holds in RDRAM, loaded into TMEM by a load block through the load tile and drawn through
 * tile 0 by a texture rectangle at one texel per pixel, in one-cycle mode with point filtering and
 * the combiner passing texel 0; full sync and the end of the list. The game writes it and the
 * renderer's tests walk it from this one place, and the reference picture is worked out from the
 * same constants, so all three see the same words. */
#ifndef CART_FIRST_PICTURE_LIST_H
#define CART_FIRST_PICTURE_LIST_H

#include <stdint.h>

/* 8-byte commands in the list (a graphics task's data_size counts these). */
#define CART_PICTURE_COMMANDS 28u
/* 32-bit words in the list, two per command. */
#define CART_PICTURE_WORDS (2u * CART_PICTURE_COMMANDS)
/* The leading commands that are RDP commands as they stand: all before the texture rectangle, which
 * the list carries in the microcode's form (the rectangle, then its s and t and its steps in two
 * records of their own), where a raw RDP list carries one 16-byte command. */
#define CART_PICTURE_RDP_COMMANDS 23u

#define CART_PICTURE_WIDTH 320u
#define CART_PICTURE_HEIGHT 240u

/* Rectangles and the scissor in 10.2 fixed point (quarter pixels). The scissor's lower-right edges
 * are exclusive; a fill-mode rectangle covers its lower-right pixel whole. */
#define CART_PICTURE_SCISSOR_ULX 0u
#define CART_PICTURE_SCISSOR_ULY 0u
#define CART_PICTURE_SCISSOR_LRX (CART_PICTURE_WIDTH * 4u)
#define CART_PICTURE_SCISSOR_LRY (CART_PICTURE_HEIGHT * 4u)

/* Fill colours are 5-5-5-1 pixels (red, green, blue, coverage). The fill word repeats one in both
 * halves: the console writes the 32-bit word as two 16-bit pixels, and the renderer clears with
 * the low half, so both halves must agree. */
#define CART_PICTURE_BACKGROUND 0x2221u /* red 4, green 8, blue 16, coverage 1 */
#define CART_PICTURE_BACKGROUND_ULX 0u
#define CART_PICTURE_BACKGROUND_ULY 0u
#define CART_PICTURE_BACKGROUND_LRX ((CART_PICTURE_WIDTH - 1u) * 4u)
#define CART_PICTURE_BACKGROUND_LRY ((CART_PICTURE_HEIGHT - 1u) * 4u)

/* The panel's lower-right corner is off the pixel grid: the fill still ends with the pixel it lies
 * in (columns 40 .. 200, rows 30 .. 150). */
#define CART_PICTURE_PANEL 0xFC01u /* red 31, green 16, blue 0, coverage 1 */
#define CART_PICTURE_PANEL_ULX (40u * 4u)
#define CART_PICTURE_PANEL_ULY (30u * 4u)
#define CART_PICTURE_PANEL_LRX (200u * 4u + 2u)
#define CART_PICTURE_PANEL_LRY (150u * 4u + 1u)

/* The one-cycle rectangle: whole pixels clear of the scissor's edges, its lower-right edges
 * exclusive (columns 100 .. 259, rows 80 .. 199). Its colour is RGBA, 8 bits each. */
#define CART_PICTURE_PRIMITIVE 0x4284FFFFu
#define CART_PICTURE_RECT_ULX (100u * 4u)
#define CART_PICTURE_RECT_ULY (80u * 4u)
#define CART_PICTURE_RECT_LRX (260u * 4u)
#define CART_PICTURE_RECT_LRY (200u * 4u)

/* Other-mode words: the high word's cycle type (bits 20-21) and dither selections (RGB dither bits
 * 6-7, alpha dither bits 4-5, 3 = off); a low word of 0 leaves the blender, depth and coverage
 * off. */
#define CART_PICTURE_CYCLE_FILL (3u << 20)
#define CART_PICTURE_CYCLE_ONE 0u
#define CART_PICTURE_DITHER_OFF ((3u << 6) | (3u << 4))

/* The texture's other-mode bits: texture conversion off (filtering only, bits 9-11) and point
 * filtering (bits 12-13 clear). */
#define CART_PICTURE_CONVERT_OFF (6u << 9)
#define CART_PICTURE_FILTER_POINT (0u << 12)

/* The combiner's inputs that read zero in each slot, the primitive colour's and texel 0's. */
#define CART_CC_ZERO_A 15u
#define CART_CC_ZERO_B 15u
#define CART_CC_ZERO_C 31u
#define CART_CC_PRIMITIVE_D 3u
#define CART_CC_TEXEL0_D 1u
#define CART_AC_ZERO 7u
#define CART_AC_PRIMITIVE_D 3u
#define CART_AC_TEXEL0_D 1u

/* The texture: 16 x 16 texels of 16 bits (5-5-5-1), row after row in RDRAM, loaded whole into TMEM
 * from its start. A TMEM line is 64 bits; a load block steps to the next line every dxt (1.11
 * fixed point: 2048 / the words a row holds, rounded up). */
#define CART_TEXTURE_SIDE 16u
#define CART_TEXTURE_TEXELS (CART_TEXTURE_SIDE * CART_TEXTURE_SIDE)
#define CART_TEXTURE_BYTES (2u * CART_TEXTURE_TEXELS)
#define CART_TEXTURE_FORMAT_RGBA 0u
#define CART_TEXTURE_SIZE_16 2u
#define CART_TEXTURE_LINE (CART_TEXTURE_SIDE * 2u / 8u)
#define CART_TEXTURE_DXT ((2048u + CART_TEXTURE_LINE - 1u) / CART_TEXTURE_LINE)
#define CART_TEXTURE_LOAD_TILE 7u
#define CART_TEXTURE_RENDER_TILE 0u

/* Texel (x, y): red by column, green by row, blue by both, so that every texel is its own, and the
 * coverage bit set. */
static inline uint16_t cart_picture_texel(uint32_t x, uint32_t y) {
    const uint32_t r = 2u * x + 1u, g = 31u - 2u * y, b = (3u * x + 5u * y) & 31u;
    return (uint16_t)(r << 11 | g << 6 | b << 1 | 1u);
}

/* The texture rectangle: whole pixels clear of the scissor's edges and of the panel and the other
 * rectangle, one texel per pixel, texel (0, 0) at its upper-left pixel; its lower-right edges
 * exclusive (columns 280 .. 295, rows 24 .. 39). */
#define CART_PICTURE_TEXTURE_X 280u
#define CART_PICTURE_TEXTURE_Y 24u
#define CART_PICTURE_TEXRECT_ULX (CART_PICTURE_TEXTURE_X * 4u)
#define CART_PICTURE_TEXRECT_ULY (CART_PICTURE_TEXTURE_Y * 4u)
#define CART_PICTURE_TEXRECT_LRX ((CART_PICTURE_TEXTURE_X + CART_TEXTURE_SIDE) * 4u)
#define CART_PICTURE_TEXRECT_LRY ((CART_PICTURE_TEXTURE_Y + CART_TEXTURE_SIDE) * 4u)
/* Its steps in s5.10 texels a pixel: 1.0. */
#define CART_PICTURE_TEXRECT_STEP 0x400u

/* One rectangle command: opcode, lower-right corner in the first word, upper-left in the second. */
static inline void cart_picture_rect(uint32_t* words, uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry) {
    words[0] = 0xF6000000u | lrx << 12 | lry;
    words[1] = ulx << 12 | uly;
}

/* A set-combine command passing input d alone, (0 - 0) x 0 + d, for both cycles: colour_d for
 * colour, alpha_d for alpha. */
static inline void cart_picture_combine(uint32_t* words, uint32_t colour_d, uint32_t alpha_d) {
    words[0] = 0xFC000000u | CART_CC_ZERO_A << 20 | CART_CC_ZERO_C << 15 | CART_AC_ZERO << 12 | CART_AC_ZERO << 9 |
               CART_CC_ZERO_A << 5 | CART_CC_ZERO_C;
    words[1] = CART_CC_ZERO_B << 28 | CART_CC_ZERO_B << 24 | CART_AC_ZERO << 21 | CART_AC_ZERO << 18 |
               colour_d << 15 | CART_AC_ZERO << 12 | alpha_d << 9 | colour_d << 6 | CART_AC_ZERO << 3 | alpha_d;
}

/* A set-tile command for the texture's format and size at TMEM's start, `line` 64-bit words a row (a
 * load tile's is 0: a load block steps rows by its dxt). */
static inline void cart_picture_tile(uint32_t* words, uint32_t tile, uint32_t line) {
    words[0] = 0xF5000000u | CART_TEXTURE_FORMAT_RGBA << 21 | CART_TEXTURE_SIZE_16 << 19 | line << 9;
    words[1] = tile << 24;
}

/* Words of a 16 x 16 texture (the format above, at physical address `texture`) drawn one texel a pixel
 * with its upper-left texel at pixel (x, y): 13 commands, 26 words. */
#define CART_TEXTURE_RECT_COMMANDS 13u
static inline void cart_picture_texture_rect(uint32_t* words, uint32_t texture, uint32_t x, uint32_t y) {
    /* The texture image (a load block reads it as one row), the load tile over TMEM's start. */
    words[0] = 0xFD000000u | CART_TEXTURE_FORMAT_RGBA << 21 | CART_TEXTURE_SIZE_16 << 19; words[1] = texture;
    cart_picture_tile(words + 2, CART_TEXTURE_LOAD_TILE, 0);
    words[4] = 0xE6000000u; words[5] = 0;                                    /* load sync */
    words[6] = 0xF3000000u;                                                  /* load block from s, t = 0 */
    words[7] = CART_TEXTURE_LOAD_TILE << 24 | (CART_TEXTURE_TEXELS - 1u) << 12 | CART_TEXTURE_DXT;
    words[8] = 0xE7000000u; words[9] = 0;                                    /* pipe sync */
    words[10] = 0xE8000000u; words[11] = 0;                                  /* tile sync */
    cart_picture_tile(words + 12, CART_TEXTURE_RENDER_TILE, CART_TEXTURE_LINE);
    words[14] = 0xF2000000u;                                                 /* its size, quarter texels */
    words[15] = CART_TEXTURE_RENDER_TILE << 24 | (CART_TEXTURE_SIDE - 1u) * 4u << 12 | (CART_TEXTURE_SIDE - 1u) * 4u;
    words[16] = 0xEF000000u | CART_PICTURE_CYCLE_ONE | CART_PICTURE_DITHER_OFF | CART_PICTURE_CONVERT_OFF |
                CART_PICTURE_FILTER_POINT;
    words[17] = 0;
    cart_picture_combine(words + 18, CART_CC_TEXEL0_D, CART_AC_TEXEL0_D);
    /* The texture rectangle as the microcode takes it: lower-right and tile, upper-left; then s and t
     * (s10.5) at the upper-left and the steps. */
    words[20] = 0xE4000000u | (x + CART_TEXTURE_SIDE) * 4u << 12 | (y + CART_TEXTURE_SIDE) * 4u;
    words[21] = CART_TEXTURE_RENDER_TILE << 24 | x * 4u << 12 | y * 4u;
    words[22] = 0xE1000000u; words[23] = 0;
    words[24] = 0xF1000000u; words[25] = CART_PICTURE_TEXRECT_STEP << 16 | CART_PICTURE_TEXRECT_STEP;
}

/* Writes the list's words, in order, to words[0 .. CART_PICTURE_WORDS); framebuffer is the colour
 * image's physical address, texture the texture's. */
static inline void cart_first_picture_list(uint32_t* words, uint32_t framebuffer, uint32_t texture) {
    words[0] = 0xE7000000u; words[1] = 0;                                    /* pipe sync */
    words[2] = 0xFF10013Fu; words[3] = framebuffer;                          /* RGBA 16-bit, 320 wide */
    words[4] = 0xEF000000u | CART_PICTURE_CYCLE_FILL; words[5] = 0;          /* fill mode */
    words[6] = 0xED000000u | CART_PICTURE_SCISSOR_ULX << 12 | CART_PICTURE_SCISSOR_ULY;
    words[7] = CART_PICTURE_SCISSOR_LRX << 12 | CART_PICTURE_SCISSOR_LRY;   /* scissor, no interlace */
    words[8] = 0xF7000000u; words[9] = CART_PICTURE_BACKGROUND << 16 | CART_PICTURE_BACKGROUND;
    cart_picture_rect(words + 10, CART_PICTURE_BACKGROUND_ULX, CART_PICTURE_BACKGROUND_ULY,
                      CART_PICTURE_BACKGROUND_LRX, CART_PICTURE_BACKGROUND_LRY);
    words[12] = 0xF7000000u; words[13] = CART_PICTURE_PANEL << 16 | CART_PICTURE_PANEL;
    cart_picture_rect(words + 14, CART_PICTURE_PANEL_ULX, CART_PICTURE_PANEL_ULY, CART_PICTURE_PANEL_LRX,
                      CART_PICTURE_PANEL_LRY);
    words[16] = 0xE7000000u; words[17] = 0;                                  /* pipe sync */
    words[18] = 0xEF000000u | CART_PICTURE_CYCLE_ONE | CART_PICTURE_DITHER_OFF; words[19] = 0;
    cart_picture_combine(words + 20, CART_CC_PRIMITIVE_D, CART_AC_PRIMITIVE_D);
    words[22] = 0xFA000000u; words[23] = CART_PICTURE_PRIMITIVE;            /* primitive colour */
    cart_picture_rect(words + 24, CART_PICTURE_RECT_ULX, CART_PICTURE_RECT_ULY, CART_PICTURE_RECT_LRX,
                      CART_PICTURE_RECT_LRY);
    cart_picture_texture_rect(words + 26, texture, CART_PICTURE_TEXTURE_X, CART_PICTURE_TEXTURE_Y);
    words[52] = 0xE9000000u; words[53] = 0;                                  /* full sync */
    words[54] = 0xDF000000u; words[55] = 0;                                  /* end of list */
}

#endif
