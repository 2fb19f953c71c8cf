/* An action routine of the test game: the movement of a jump, a roll or a crawl composes the
 * player's local velocity (forward f32 at + 0x04, lateral at + 0x10) into a world velocity with
 * the sine and cosine of a heading, as the game's action movement does:
 *   cart_action_move(player, heading, out)   out[0], out[1] = the world velocity (f32)
 * It passes the heading to its composition routine twice, in a0 (for the sine) and a2 (for the
 * cosine); the travel heading hook sits at that routine's entry (player in a1), so under the modern
 * scheme an action composes along its travel instead of the actor's facing. */
#ifndef CART_ACTION_TRAVEL_H
#define CART_ACTION_TRAVEL_H

#include <stdint.h>

void cart_action_move(uint32_t player, int32_t heading, float* out);
void cart_action_compose(int32_t sine_angle, uint32_t player, int32_t cosine_angle, float* out);

/* The frames the check runs: the player's state byte, the heading the routine is called with (the
 * actor's facing), the travel's movement heading, the local velocity, and the heading the travel
 * hook hands the composition by the travel rules: half a turn from the travel in a roll backwards
 * (state 1 or 2 with a positive forward velocity), the travel itself in the other actions, and the
 * routine's own heading outside an action (where the hook clears the travel instead). */
struct cart_action_row {
    uint32_t state;
    int32_t heading, movement_heading;
    float forward, lateral;
    int32_t composition_heading;
};

#define CART_ACTION_ROWS 4
#define CART_ACTION_TABLE                                                                              \
    {                                                                                                  \
        /* a roll backwards */                                                                         \
        {1, 0x1000, 0x2000, 2.0f, 0.5f, 0x2000 - 0x8000},                                              \
        /* a jump */                                                                                   \
        {3, 0x1000, -0x3000, -4.0f, 1.0f, -0x3000},                                                    \
        /* a crawl forwards */                                                                         \
        {2, 0x7000, 0x5555, -1.5f, -0.25f, 0x5555},                                                    \
        /* standing again: no action, the routine's heading */                                         \
        {0, 0x1000, 0x2000, -2.0f, 0.75f, 0x1000},                                                     \
    }

#endif
