/* The game's frame: what the controller does to the sprite, the shape and the counter, and the list
 * that draws them over the backdrop (frame_list.h). */
#ifndef CART_FRAME_DRAW_H
#define CART_FRAME_DRAW_H

#include "console.h"

#include <stdint.h>

/* Where the sprite is (its upper-left pixel), the shape's step and the A presses counted. */
extern uint32_t cart_sprite_x, cart_sprite_y, cart_shape_angle, cart_press_count;

/* The buttons held when the game starts its frames: a button held then is not a press. */
void cart_frame_input_start(uint16_t buttons);

/* One frame's input: moves the sprite by the player control's steps (dx, dy: -1, 0 or 1 an axis,
 * CART_SPRITE_STEP pixels each, held on the screen), turns the shape a step and counts a fresh A
 * press of `pad`; returns 1 for that press. */
uint32_t cart_frame_input(const OSContPad* pad, int32_t dx, int32_t dy);

/* Writes the frame's list for the colour image at physical address `framebuffer` into `list`
 * (CART_FRAME_COMMANDS at most), the backdrop's texture at physical address `backdrop_texture`, and
 * returns its commands; the list and what it reads are written back for the RSP. */
uint32_t cart_frame_list(uint32_t* list, uint32_t framebuffer, uint32_t backdrop_texture);

#endif
