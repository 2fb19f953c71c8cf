/* The o32 reference program of the test game's font routine, from the very objects linked into the
 * cartridge: the font's tile list built under qemu-mips, then each of its words as the console
 * should see them once the render tiles clamp ("font=<value>", two a command): each set-tile command
 * before the list's end (0xDF or 0xB8) that names a render tile, any tile but the load tile 7, is
 * taken apart into its fields and put together again with both masks 0 and both clamp flags set; the
 * other commands, and everything from the end on, stay as built. */
#include "fixture.h"
#include "font_list.h"

/* The set-tile command's second word, field by field. */
static uint32_t clamped(uint32_t w1) {
    const uint32_t unused = w1 & 0xF8000000u;
    const uint32_t tile = (w1 >> 24) & 7u, palette = (w1 >> 20) & 15u;
    const uint32_t cm_t = ((w1 >> 18) & 3u) | 2u, shift_t = (w1 >> 10) & 15u; /* clamp is bit 1 of cm */
    const uint32_t cm_s = ((w1 >> 8) & 3u) | 2u, shift_s = w1 & 15u;
    const uint32_t mask_t = 0, mask_s = 0;
    return unused | tile << 24 | palette << 20 | cm_t << 18 | mask_t << 14 | shift_t << 10 | cm_s << 8 | mask_s << 4 |
           shift_s;
}

void fixture_main(void) {
    fontCreateDisplayList(&cart_font_definition);
    int ended = 0;
    for (uint32_t i = 0; i < CART_FONT_COMMANDS; ++i) {
        const uint32_t w0 = cart_font_list[2 * i];
        uint32_t w1 = cart_font_list[2 * i + 1];
        const uint32_t opcode = w0 >> 24;
        if (opcode == 0xDFu || opcode == 0xB8u) ended = 1;
        if (!ended && opcode == 0xF5u && ((w1 >> 24) & 7u) != 7u) w1 = clamped(w1);
        fixture_report("font", w0);
        fixture_report("font", w1);
    }
}
