/* A mod that uses another: on each of cart_mod's events it adds what cart_mod_twice gives for the
 * event's value to its own fixed counter. */
#include <stdint.h>

uint32_t cart_mod_twice(uint32_t value); /* from cart_mod */

__attribute__((section(".friend_watch"))) volatile uint32_t cart_friend_watch;

void cart_friend_on_sub_seen(uint32_t calls) {
    cart_friend_watch += cart_mod_twice(calls);
}
