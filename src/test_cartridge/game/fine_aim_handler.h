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

/* The joypad record the handler reads; null (as the game starts) for the game's own at 0x800F6DA0.
 * The reference program points it at a record of its own. */
extern volatile uint32_t* cart_fine_aim_pad;

void cart_fine_aim(uint32_t object, uint32_t player, int32_t delta, int32_t heading, float timestep);

/* The frames the check runs. Inputs: the left stick as read, the right stick as sampled, Jump held
 * (with A), the velocity before the dispatch and the dispatch's arguments. Then what the borrowed
 * pass lends the handler by the control rules: the held word (movement, or C-Up for an action edge,
 * and R), the look as stick values, and the velocity (an action edge turns the walk along the stick
 * into forward travel). */
struct cart_fine_aim_row {
    int32_t stick_x, stick_y;
    float right_x, right_y;
    uint32_t jump;
    float forward, lateral;
    float timestep;
    int32_t delta, heading;
    uint32_t lent_held;
    int32_t look_x, look_y;
    float lent_forward, lent_lateral;
};

#define CART_FINE_AIM_ROWS 2
#define CART_FINE_AIM_TABLE                                                                            \
    {                                                                                                  \
        /* walking forward while looking right and down: no edge */                                    \
        {0, 60, 0.5f, -0.25f, 0, -3.0f, 1.5f, 2.0f, 0x140, -2, 0x18, 50, -43, -3.0f, 1.5f},            \
        /* Jump while walking backwards: the walk becomes forward travel along the stick */            \
        {0, -60, 0.0f, 0.0f, 1, -2.0f, 1.0f, 0.5f, -0x40, 0x1234, 0x18, 0, 0, 2.0f, 0.0f},              \
    }

#endif
