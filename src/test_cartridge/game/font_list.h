/* The test game's font display lists: a font definition record as the game keeps one (the cell
 * width at byte 0, the cell height at byte 1, the tile display list's address in the word at +12)
 * and the routine that builds the font's tile list. fontCreateDisplayList (font_zone.S) calls the
 * builder below and then holds the definition in a2, where the test configuration's font-tile hook
 * reads it before the routine returns. The list loads the cell through the load tile (7) and draws
 * it through two render tiles whose masks wrap the cell, ends with 0xDF, and carries one more
 * set-tile command after its end that nothing walks. */
#ifndef CART_FONT_LIST_H
#define CART_FONT_LIST_H

#include <stdint.h>

struct cart_font_definition {
    uint8_t cell_width;
    uint8_t cell_height;
    uint8_t first_character;
    uint8_t characters;
    uint32_t glyphs;
    uint32_t texture;
    uint32_t list; /* +12 */
};

#define CART_FONT_COMMANDS 10u
#define CART_FONT_WORDS (2u * CART_FONT_COMMANDS)

extern struct cart_font_definition cart_font_definition;
extern uint32_t cart_font_list[CART_FONT_WORDS];

/* Writes the font's tile list into cart_font_list and stores its address in the definition. */
void cart_font_build_list(struct cart_font_definition* font);
/* The game's routine: builds the list, then returns through the font-tile hook. */
void fontCreateDisplayList(struct cart_font_definition* font);

#endif
