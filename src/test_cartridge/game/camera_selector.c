/* See camera_selector.h. The owner routines are never inlined or cloned and never reached by a
 * tail jump, so each is a routine of its own whose entry the query exits are inserted at. */
#include "camera_selector.h"

uint32_t cart_camera_owner;
uint32_t cart_camera_handovers;

static uint32_t hand_over(uint32_t object, uint32_t answer) {
    cart_camera_owner = object;
    cart_camera_handovers += 1;
    return answer;
}

__attribute__((noipa)) uint32_t cart_camera_keep_cutscene(uint32_t object) { return hand_over(object | 1u, 0); }

__attribute__((noipa)) uint32_t cart_camera_keep_level(uint32_t object) { return hand_over(object | 2u, 0); }

__attribute__((noipa)) uint32_t cart_camera_take_attached(uint32_t object) { return hand_over(object, 1); }

uint32_t cart_camera_select(uint32_t player, uint32_t object) {
    (void)player;
    const uint32_t* record = (const uint32_t*)(uintptr_t)object;
    const uint32_t kind = record[0];
    if (kind == 0) {
        return 9;
    }
    if ((record[1] & 1u) != 0) {
        return cart_camera_keep_cutscene(object);
    }
    if (record[CART_CAMERA_LEVEL_WORD] != 0) {
        return cart_camera_keep_level(object);
    }
    if (kind >= 3) {
        return cart_camera_take_attached(object);
    }
    return 5;
}
