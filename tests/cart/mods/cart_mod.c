/* A mod for the test cartridge: it replaces compute_add_edges, and hooks compute_sub_edges, which no
 * mod replaces, at its entry (counting the calls) and at its return (folding the results it reads
 * back). Its counters lie at a fixed address, so the host finds them in guest memory. */
#include <stdint.h>

unsigned int recomphook_get_return_u32(void); /* base export */

__attribute__((section(".watch"))) volatile uint32_t cart_mod_watch[2]; /* calls, folded results */

uint32_t cart_mod_add(uint32_t a, uint32_t b) { return a + b + 1; }

void cart_mod_on_sub(void) { cart_mod_watch[0]++; }

void cart_mod_after_sub(void) {
    uint32_t result = recomphook_get_return_u32();
    cart_mod_watch[1] = (cart_mod_watch[1] << 1 | cart_mod_watch[1] >> 31) ^ result;
}
