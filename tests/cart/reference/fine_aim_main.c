/* The o32 reference program of the test game's fine-aim handler, from the very object linked into
 * the cartridge: for each row of fine_aim_handler.h the handler runs on the joypad record and the
 * velocity that the borrowed pass lends it, with the state byte 11, and the program reports the
 * velocity it leaves ("fine_aim.<row>.forward", ".lateral", as float bits) and what it saw. */
#include "fine_aim_handler.h"
#include "fixture.h"

static uint32_t pad[7];
static uint32_t player[0x600 / 4];

static uint32_t bits(float value) {
    union {
        float f;
        uint32_t u;
    } both;
    both.f = value;
    return both.u;
}

void fixture_main(void) {
    static const struct cart_fine_aim_row rows[CART_FINE_AIM_ROWS] = CART_FINE_AIM_TABLE;
    static const char* const labels[CART_FINE_AIM_ROWS][5] = {
        {"fine_aim.0.forward", "fine_aim.0.lateral", "fine_aim.0.seen_state", "fine_aim.0.seen_held",
         "fine_aim.0.seen_heading"},
        {"fine_aim.1.forward", "fine_aim.1.lateral", "fine_aim.1.seen_state", "fine_aim.1.seen_held",
         "fine_aim.1.seen_heading"},
    };
    uint8_t* record = (uint8_t*)player;
    for (int i = 0; i < CART_FINE_AIM_ROWS; ++i) {
        for (unsigned w = 0; w < sizeof player / sizeof player[0]; ++w) player[w] = 0;
        pad[0] = rows[i].lent_held;
        pad[1] = pad[2] = 0;
        pad[3] = pad[5] = (uint32_t)rows[i].look_x;
        pad[4] = pad[6] = (uint32_t)rows[i].look_y;
        record[0x568] = 11;
        *(float*)(record + 0x04) = rows[i].lent_forward;
        *(float*)(record + 0x10) = rows[i].lent_lateral;
        cart_fine_aim_pad = pad;
        cart_fine_aim(0, (uint32_t)(uintptr_t)player, rows[i].delta, rows[i].heading, rows[i].timestep);
        fixture_report(labels[i][0], bits(*(float*)(record + 0x04)));
        fixture_report(labels[i][1], bits(*(float*)(record + 0x10)));
        fixture_report(labels[i][2], record[CART_FINE_AIM_SEEN_STATE]);
        fixture_report(labels[i][3], *(uint32_t*)(record + CART_FINE_AIM_SEEN_HELD));
        fixture_report(labels[i][4], *(uint32_t*)(record + CART_FINE_AIM_SEEN_HEADING));
    }
}
