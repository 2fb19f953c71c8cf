/* The o32 reference program of the cartridge's mod runs: the game's result table and runlink module
 * from the very objects in the cartridge, with the mods' own objects wired in as the mod system
 * wires them: the replaced functions call the replacements, the hooked function runs between its
 * entry and return hooks (the return hook reads the value the function returned), the event reaches
 * the mod that listens to it, and the ROM patch's weight sits in the module's data. The game's own
 * compute_add_edges, compute_sub_edges and compute_multiply_low are renamed cart_game_* in this
 * program's copy of compute.o; overlay_weights and overlay_counter are made visible in its copy of
 * overlay.o. Each line is "<label>=<hex>": the module's calls in the order the game makes them, the
 * result table, then the mods' counters. */
#include "cart_patch.h"
#include "compute.h"
#include "fixture.h"

#include <stdint.h>

uint32_t cart_game_sub_edges(uint32_t a, uint32_t b);

/* The mods' functions (cart_mod.c, cart_friend.c, cart_offline.c). */
uint32_t cart_mod_add(uint32_t a, uint32_t b);
void cart_mod_on_sub(void);
void cart_mod_after_sub(void);
void cart_friend_on_sub_seen(uint32_t calls);
uint32_t cart_offline_mul(uint32_t a, uint32_t b);
extern volatile uint32_t cart_mod_watch[2];
extern volatile uint32_t cart_friend_watch;

uint32_t overlay_entry(uint32_t argument);
uint32_t overlay_resume(uint32_t argument);
extern uint32_t overlay_weights[4];
extern uint32_t overlay_counter;

uint32_t compute_add_edges(uint32_t a, uint32_t b) { return cart_mod_add(a, b); }
uint32_t compute_multiply_low(uint32_t a, uint32_t b) { return cart_offline_mul(a, b); }

static uint32_t hooked_return;

unsigned int recomphook_get_return_u32(void) { return hooked_return; }

void cart_sub_seen(uint32_t calls) { cart_friend_on_sub_seen(calls); }

uint32_t compute_sub_edges(uint32_t a, uint32_t b) {
    cart_mod_on_sub();
    hooked_return = cart_game_sub_edges(a, b);
    cart_mod_after_sub();
    return hooked_return;
}

void fixture_main(void) {
    overlay_weights[1] = CART_PATCH_WEIGHT;
    const uint32_t loaded_counter = overlay_counter;
    /* The game's calls: entry, resume callback, entry again after a suspend and resume (the data
     * kept), the free (which calls the resume callback with 0), then a fresh load from the ROM. */
    fixture_report("overlay_entry.5", overlay_entry(5));
    fixture_report("overlay_resume.7", overlay_resume(7));
    fixture_report("overlay_entry.6", overlay_entry(6));
    overlay_resume(0);
    overlay_counter = loaded_counter;
    fixture_report("overlay_entry.8", overlay_entry(8));

    compute_run_table();

    fixture_report("watch.calls", cart_mod_watch[0]);
    fixture_report("watch.folded", cart_mod_watch[1]);
    fixture_report("friend.watch", cart_friend_watch);
}
