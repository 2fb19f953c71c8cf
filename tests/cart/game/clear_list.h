/* The display list the game sends to clear its framebuffer: pipe sync, a 16-bit colour image 320
 * pixels wide at the framebuffer, the fill colour, one fill rectangle over 320 x 240, full sync and
 * the end of the list. The game writes it and the renderer's tests walk it from this one place, so
 * both see the same words. */
#ifndef CART_CLEAR_LIST_H
#define CART_CLEAR_LIST_H

#include <stdint.h>

/* 32-bit words in the list, two per command. */
#define CART_CLEAR_LIST_WORDS 12u
/* The leading commands that are RDP commands (all but the end of the list). */
#define CART_CLEAR_LIST_RDP_COMMANDS 5u

/* Writes the list's words, in order, to words[0 .. CART_CLEAR_LIST_WORDS); framebuffer is the
 * colour image's physical address. */
static inline void cart_clear_list(uint32_t* words, uint32_t framebuffer) {
    words[0] = 0xE7000000u; words[1] = 0;
    words[2] = 0xFF10013Fu; words[3] = framebuffer;
    words[4] = 0xF7000000u; words[5] = 0x07C107C1u;
    words[6] = 0xF64FC3BCu; words[7] = 0;
    words[8] = 0xE9000000u; words[9] = 0;
    words[10] = 0xDF000000u; words[11] = 0;
}

#endif
