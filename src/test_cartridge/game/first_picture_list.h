/* The display list the game sends to draw its first picture, as a console game draws one: pipe
 * sync; a 16-bit colour image 320 pixels wide at the framebuffer; fill mode and a scissor over the
 * whole screen; a fill over the screen and a second fill colour over a panel; pipe sync; one-cycle
 * mode with dither and blender off, the combiner passing the primitive colour ((0 - 0) x 0 +
 * primitive for colour and alpha) and a rectangle in it; full sync and the end of the list. The
 * game writes it and the renderer's tests walk it from this one place, and the reference picture
 * is worked out from the same constants, so all three see the same words. */
#ifndef CART_FIRST_PICTURE_LIST_H
#define CART_FIRST_PICTURE_LIST_H

#include <stdint.h>

/* 8-byte commands in the list (a graphics task's data_size counts these). */
#define CART_PICTURE_COMMANDS 15u
/* 32-bit words in the list, two per command. */
#define CART_PICTURE_WORDS (2u * CART_PICTURE_COMMANDS)
/* The leading commands that are RDP commands (all but the end of the list). */
#define CART_PICTURE_RDP_COMMANDS 14u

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

/* The combiner's inputs that read zero in each slot and the primitive colour's. */
#define CART_CC_ZERO_A 15u
#define CART_CC_ZERO_B 15u
#define CART_CC_ZERO_C 31u
#define CART_CC_PRIMITIVE_D 3u
#define CART_AC_ZERO 7u
#define CART_AC_PRIMITIVE_D 3u

/* One rectangle command: opcode, lower-right corner in the first word, upper-left in the second. */
static inline void cart_picture_rect(uint32_t* words, uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry) {
    words[0] = 0xF6000000u | lrx << 12 | lry;
    words[1] = ulx << 12 | uly;
}

/* Writes the list's words, in order, to words[0 .. CART_PICTURE_WORDS); framebuffer is the colour
 * image's physical address. */
static inline void cart_first_picture_list(uint32_t* words, uint32_t framebuffer) {
    /* Set combine: (a - b) x c + d for both cycles, colour then alpha. */
    const uint32_t combine_high = CART_CC_ZERO_A << 20 | CART_CC_ZERO_C << 15 | CART_AC_ZERO << 12 |
                                  CART_AC_ZERO << 9 | CART_CC_ZERO_A << 5 | CART_CC_ZERO_C;
    const uint32_t combine_low = CART_CC_ZERO_B << 28 | CART_CC_ZERO_B << 24 | CART_AC_ZERO << 21 |
                                 CART_AC_ZERO << 18 | CART_CC_PRIMITIVE_D << 15 | CART_AC_ZERO << 12 |
                                 CART_AC_PRIMITIVE_D << 9 | CART_CC_PRIMITIVE_D << 6 | CART_AC_ZERO << 3 |
                                 CART_AC_PRIMITIVE_D;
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
    words[20] = 0xFC000000u | combine_high; words[21] = combine_low;
    words[22] = 0xFA000000u; words[23] = CART_PICTURE_PRIMITIVE;            /* primitive colour */
    cart_picture_rect(words + 24, CART_PICTURE_RECT_ULX, CART_PICTURE_RECT_ULY, CART_PICTURE_RECT_LRX,
                      CART_PICTURE_RECT_LRY);
    words[26] = 0xE9000000u; words[27] = 0;                                  /* full sync */
    words[28] = 0xDF000000u; words[29] = 0;                                  /* end of list */
}

#endif
