/* See font_list.h. */
#include "font_list.h"

/* An 8 x 16 font of 8-bit intensity cells. */
struct cart_font_definition cart_font_definition = {8, 16, 0x20, 96, 0, 0x00300000u, 0};
uint32_t cart_font_list[CART_FONT_WORDS] __attribute__((aligned(8)));

static uint32_t log2_of(uint32_t side) {
    uint32_t bits = 0;
    while ((1u << bits) < side) ++bits;
    return bits;
}

static uint32_t* put(uint32_t* at, uint32_t w0, uint32_t w1) {
    at[0] = w0;
    at[1] = w1;
    return at + 2;
}

void cart_font_build_list(struct cart_font_definition* font) {
    const uint32_t width = font->cell_width, height = font->cell_height;
    const uint32_t masks = log2_of(height) << 14 | log2_of(width) << 4; /* wrapping, as the game's */
    const uint32_t line = (width + 7) / 8;                               /* 64-bit words per row */
    uint32_t* at = cart_font_list;
    at = put(at, 0xFD880000u, font->texture & 0x1FFFFFFFu);                    /* I 8-bit texture image */
    at = put(at, 0xF5880000u, 0x07000000u | masks);                           /* the load tile */
    at = put(at, 0xE6000000u, 0);                                             /* load sync */
    at = put(at, 0xF3000000u, 0x07000000u | (width * height - 1) << 12 | 0x800u);
    at = put(at, 0xE7000000u, 0);                                             /* pipe sync */
    at = put(at, 0xF5880000u | line << 9, masks | 1u << 8);                   /* tile 0, S mirrored */
    at = put(at, 0xF2000000u, ((width - 1) * 4) << 12 | (height - 1) * 4);    /* tile 0's size */
    at = put(at, 0xF5880000u | line << 9, 0x01200000u | masks | 1u << 10 | 1u); /* tile 1, palette 2, shifts 1 */
    at = put(at, 0xDF000000u, 0);                                             /* end of the list */
    put(at, 0xF5880000u, masks);                                              /* after the end */
    font->list = (uint32_t)cart_font_list;
}
