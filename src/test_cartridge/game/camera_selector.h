/* The test game's camera selector, which the host's camera ownership query runs. It reads an
 * object record (0x5C4 bytes) and hands the camera to one owner; each owner's routine is an
 * ownership decision, the place a query exit of the recompiler configuration sits, and records the
 * new owner before it answers:
 *   record word 0 == 0                     early return 9 (no camera object: no decision)
 *   record word 1 bit 0 set                cart_camera_keep_cutscene, 0
 *   record word 0x170 (+0x5C0) non-zero    cart_camera_keep_level, 0 (a static level camera)
 *   record word 0 >= 3                     cart_camera_take_attached, 1
 *   otherwise                              early return 5 (no decision) */
#ifndef CART_CAMERA_SELECTOR_H
#define CART_CAMERA_SELECTOR_H

#include <stdint.h>

#define CART_CAMERA_RECORD_BYTES 0x5C4u
#define CART_CAMERA_LEVEL_WORD 0x170u

/* The rows the selector is asked about: record words 0, 1 and 0x170. */
#define CART_CAMERA_ROWS 7
#define CART_CAMERA_TABLE                                                                              \
    {                                                                                                  \
        {0, 0, 0}, {3, 0, 0}, {7, 1, 0}, {4, 2, 1}, {1, 0, 0}, {2, 1, 1}, {9, 0x10, 0},                  \
    }

/* The last owner the selector handed the camera to (an object address) and how many hand-overs. */
extern uint32_t cart_camera_owner;
extern uint32_t cart_camera_handovers;

uint32_t cart_camera_select(uint32_t player, uint32_t object);
uint32_t cart_camera_keep_cutscene(uint32_t object);
uint32_t cart_camera_keep_level(uint32_t object);
uint32_t cart_camera_take_attached(uint32_t object);

#endif
