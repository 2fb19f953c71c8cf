/* A mod for the test cartridge: it replaces compute_add_edges, and hooks compute_sub_edges, which no
 * mod replaces, at its entry (counting the calls) and at its return (folding the results it reads
 * back), telling other mods of each call through its event. Its counters lie at a fixed address, so the host finds them in guest memory. */
#include <stdint.h>

unsigned int recomphook_get_return_u32(void); /* base export */
void cart_sub_seen(uint32_t calls);            /* this mod's event */

__attribute__((section(".watch"))) volatile uint32_t cart_mod_watch[2]; /* calls, folded results */

uint32_t cart_mod_add(uint32_t a, uint32_t b) { return a + b + 1; }

/* The event goes first, so that the call is no tail call (which the live recompiler refuses). */
void cart_mod_on_sub(void) {
    cart_sub_seen(cart_mod_watch[0] + 1);
    cart_mod_watch[0]++;
}

/* For other mods. */
uint32_t cart_mod_twice(uint32_t value) { return value * 2; }

void cart_mod_after_sub(void) {
    uint32_t result = recomphook_get_return_u32();
    cart_mod_watch[1] = (cart_mod_watch[1] << 1 | cart_mod_watch[1] >> 31) ^ result;
}
