/* A character's fine-aim handler of the test game: the routine the modern player control borrows at
 * the state-zero dispatch, called as
 *   cart_fine_aim(object, player, movement delta, heading)   timestep: a float in the fifth
 *                                                            argument slot (sp + 16)
 * Like the game's state-11 update it reads the joypad record (held buttons and stick words) and
 * moves the player's local velocity (forward f32 at + 0x04, lateral at + 0x10); it changes the two
 * player bytes at + 0x13E and + 0x576 and keeps what it saw in the player record: the state byte
 * (+ 0x568) at + 0x300, the held word at + 0x304 and the heading at + 0x308. */
#ifndef CART_FINE_AIM_HANDLER_H
#define CART_FINE_AIM_HANDLER_H

#include <stdint.h>

#define CART_FINE_AIM_SEEN_STATE 0x300u
#define CART_FINE_AIM_SEEN_HELD 0x304u
#define CART_FINE_AIM_SEEN_HEADING 0x308u

void cart_fine_aim(uint32_t object, uint32_t player, int32_t delta, int32_t heading, float timestep);

#endif
