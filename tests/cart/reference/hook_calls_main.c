/* The o32 reference program of the hook zone's call-helper routine, from the very object linked
 * into the cartridge: its result for each row of the argument table under qemu-mips; then the
 * weapon routines' and the mission routine's results without their texts. */
#include "fixture.h"
#include "hook_calls.h"

static float as_float(uint32_t bits) {
    union {
        uint32_t bits;
        float value;
    } word = {bits};
    return word.value;
}

void fixture_main(void) {
    static const char* const labels[CART_MIX_ROWS] = {"mix.00", "mix.01", "mix.02", "mix.03", "mix.04", "mix.05"};
    for (int i = 0; i < CART_MIX_ROWS; ++i) {
        const uint32_t* row = cart_mix_table[i];
        fixture_report(labels[i], (uint32_t)cart_mix_arguments((int32_t)row[0], as_float(row[1]), (int32_t)row[2],
                                                               as_float(row[3]), (int32_t)row[4], as_float(row[5]),
                                                               (int32_t)row[6], as_float(row[7])));
    }
    fixture_report("shotgun.3", cart_shotgun_fire(3));
    fixture_report("shotgun.5", cart_shotgun_fire(5));
    fixture_report("capacity.25", cart_shocker_capacity(25, 4));
    fixture_report("allowance.16383", (uint32_t)cart_robot_allowance(16383));
}
