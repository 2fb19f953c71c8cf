/* The test game's camera pass over the display-list banks of the hook zone: the list of a frame lies
 * in bank 0's arena, the bank being built, one camera pass files its sample there and one model
 * matrix its owner's generation. */
#ifndef CART_CAMERA_PASS_H
#define CART_CAMERA_PASS_H

#include <stdint.h>

/* The camera's matrix load written by the pass, and the fixed-point matrix it loads. */
extern uint32_t cart_camera_command[2];
extern uint32_t cart_camera_matrix[16];
/* The model's matrix load written by the matrix routine, and its matrix; the owner is blood effect
 * slot 0, born just before. */
extern uint32_t cart_model_command[2];
extern uint32_t cart_model_matrix[16];

/* Describes bank 0's arena as the `commands` commands at `list` and bank 0 as the one being built,
 * sets the camera routine's float matrices, viewport and lens, runs the producer site, and pushes
 * the model's matrix. */
void cart_build_camera_frame(uint32_t* list, uint32_t commands);

/* The camera pass of a frame of the game's loop, once the frame routine has made the frame's arena
 * bank 0's: the view moved to the shape's step `angle`, the producer site run, the model's matrix
 * pushed again for the same owner. */
void cart_camera_frame(uint32_t angle);

#endif
