/* See action_travel.h. The composition routine is never inlined or cloned, so it is a routine of
 * its own whose entry the travel heading text is inserted at. */
#include "action_travel.h"

/* The sine of a 16-bit game angle (65536 a turn): folded into the first quarter turn, then a Taylor
 * polynomial, in single precision as the game computes. */
static float cart_sine(int32_t angle) {
    int32_t a = angle & 0xFFFF;
    float sign = 1.0f;
    if (a >= 0x8000) {
        a -= 0x8000;
        sign = -1.0f;
    }
    if (a > 0x4000) a = 0x8000 - a;
    const float x = (float)a * (1.5707963f / 16384.0f);
    const float x2 = x * x;
    return sign * x * (1.0f - x2 / 6.0f * (1.0f - x2 / 20.0f * (1.0f - x2 / 42.0f)));
}

__attribute__((noipa)) void cart_action_compose(int32_t sine_angle, uint32_t player, int32_t cosine_angle,
                                                float* out) {
    const float* record = (const float*)(uintptr_t)player;
    const float forward = record[1];
    const float lateral = record[4];
    const float s = cart_sine(sine_angle);
    const float c = cart_sine(cosine_angle + 0x4000);
    out[0] = forward * c - lateral * s;
    out[1] = forward * s + lateral * c;
}

void cart_action_move(uint32_t player, int32_t heading, float* out) {
    cart_action_compose(heading, player, heading, out);
}
