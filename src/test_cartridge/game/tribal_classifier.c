/* See tribal_classifier.h. Built at -O0, as the game's own routine was, so its prologue stores its
 * argument and locals to its stack frame: the host must call it with a usable stack. Pure arithmetic
 * (no table, no switch), so it reads no memory but its own frame. */
#include "tribal_classifier.h"

uint32_t cart_is_tribal(uint32_t type) {
    uint32_t mixed = type * 0x9E37u;
    if ((type & 0xFF00u) == 0x4200u) {
        return 1;
    }
    if (type >= 0xF000u) {
        return 0;
    }
    return ((mixed >> 11) & 0x3Fu) == 0x15u ? 1u : 0u;
}
