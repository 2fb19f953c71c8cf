/* The o32 reference program of the test game's action routine, from the very object linked into
 * the cartridge: for each row of action_travel.h the routine composes the row's velocity with the
 * heading the travel hook hands it, and the program reports the world velocity
 * ("action.<row>.x", ".z", as float bits); then, for comparison, with the routine's own heading
 * (".native_x", ".native_z"). */
#include "action_travel.h"
#include "fixture.h"

static uint32_t player[0x600 / 4];
static float out[2];

static uint32_t bits(float value) {
    union {
        float f;
        uint32_t u;
    } both;
    both.f = value;
    return both.u;
}

void fixture_main(void) {
    static const struct cart_action_row rows[CART_ACTION_ROWS] = CART_ACTION_TABLE;
    static const char* const labels[CART_ACTION_ROWS][4] = {
        {"action.0.x", "action.0.z", "action.0.native_x", "action.0.native_z"},
        {"action.1.x", "action.1.z", "action.1.native_x", "action.1.native_z"},
        {"action.2.x", "action.2.z", "action.2.native_x", "action.2.native_z"},
        {"action.3.x", "action.3.z", "action.3.native_x", "action.3.native_z"},
    };
    uint8_t* record = (uint8_t*)player;
    for (int i = 0; i < CART_ACTION_ROWS; ++i) {
        *(float*)(record + 0x04) = rows[i].forward;
        *(float*)(record + 0x10) = rows[i].lateral;
        cart_action_move((uint32_t)(uintptr_t)player, rows[i].composition_heading, out);
        fixture_report(labels[i][0], bits(out[0]));
        fixture_report(labels[i][1], bits(out[1]));
        cart_action_move((uint32_t)(uintptr_t)player, rows[i].heading, out);
        fixture_report(labels[i][2], bits(out[0]));
        fixture_report(labels[i][3], bits(out[1]));
    }
}
