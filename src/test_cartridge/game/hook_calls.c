/* See hook_calls.h. Every argument changes the result in its own way, and the float part stays well
 * inside the range a conversion to an integer keeps. No constant is read from memory: the native
 * test calls the routine on scratch guest memory that holds none of the game's data. */
#include "hook_calls.h"

int32_t cart_mix_arguments(int32_t a, float b, int32_t c, float d, int32_t e, float f, int32_t g, float h) {
    const float blend = b * d - f * h + b;
    const int32_t whole = (int32_t)blend;
    const uint32_t ints = (uint32_t)a * 7u + ((uint32_t)c ^ 0x5A5A5A5Au) - (uint32_t)e * 13u + ((uint32_t)g << 3);
    return (int32_t)(ints + (uint32_t)whole);
}
