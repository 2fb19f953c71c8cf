/* The test game's player, controlled as the game controls its player (player_zone.S): each frame
 * opens the player's control, reads the joypad as the player's own read, dispatches state zero
 * (the state-zero handler sets the player's local velocity from the record: forward f32 at + 0x04,
 * negative forward, lateral f32 at + 0x10) and closes the control; the sprite follows the velocity.
 * The player record (0x5C4 bytes) is driven by controller 0 (byte 0) in state zero (byte + 0x568);
 * its object (0x5C4 bytes) is of a kind the camera selector gives the attached camera (word 0) and
 * points back at the player (+ 0x68). */
#ifndef CART_PLAYER_CONTROL_H
#define CART_PLAYER_CONTROL_H

#include "console.h"

#include <stdint.h>

#define CART_PLAYER_RECORD_BYTES 0x5C4u
#define CART_PLAYER_OBJECT_KIND 3u
/* The velocity the state-zero handler gives a held direction; a velocity of at least an eighth of
 * it either way moves the sprite a step. */
#define CART_PLAYER_SPEED 1.0f

extern uint8_t cart_player[CART_PLAYER_RECORD_BYTES];
extern uint32_t cart_player_object[CART_PLAYER_RECORD_BYTES / 4u];
/* Frames whose player control ran, and those whose state-zero update the game's own handler made. */
extern uint32_t cart_player_frames;
extern uint32_t cart_native_state_zero;

/* Lays out the player and its object; once, before the first frame. */
void cart_player_start(void);

/* One frame's control of the player from the controller's read `pad`; the sprite's step along
 * each axis (-1, 0 or 1, rows counting down) in dx and dy. */
void cart_player_control(const OSContPad* pad, int32_t* dx, int32_t* dy);

/* The zone's routines (player_zone.S) and what they call. */
void cart_control_player(uint32_t player, uint32_t object);
void cart_player_read(uint32_t player);
void cart_state_zero(uint32_t object, uint32_t player);

#endif
