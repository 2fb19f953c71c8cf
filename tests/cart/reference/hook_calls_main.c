/* The o32 reference program of the hook zone's call-helper routine, from the very object linked
 * into the cartridge: its result for each row of the argument table under qemu-mips; then the
 * weapon routines', the mission routine's, the culling and tracer routines' and the level-change
 * routines' results without their texts. */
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
    /* x = 1.0 and -7.5 at depth 2 under an apex at 10, tested or not. */
    fixture_report("cull.1", cart_cull_vertex(0x41200000u, 0x3F800000u, 1, 0x40000000u));
    fixture_report("cull.1.untested", cart_cull_vertex(0x41200000u, 0x3F800000u, 0, 0x40000000u));
    fixture_report("cull.-7.5", cart_cull_vertex(0x41200000u, 0xC0F00000u, 1, 0x40000000u));
    {
        static uint32_t list[4] __attribute__((aligned(8)));
        static uint32_t vertices[12] __attribute__((aligned(8)));
        static uint32_t block[8] __attribute__((aligned(8)));
        uint32_t list_cursor = (uint32_t)(uintptr_t)list;
        uint32_t vertex_cursor = (uint32_t)(uintptr_t)vertices;
        fixture_report("tracer.v0", cart_draw_tracer(&list_cursor, &vertex_cursor, 0, block));
        fixture_report("tracer.w0", list[0]);
        fixture_report("tracer.w1_offset", list[1] - (uint32_t)(uintptr_t)vertices);
        fixture_report("tracer.advance", list_cursor - (uint32_t)(uintptr_t)list);
        fixture_report("tracer.vertex", vertices[0]);
    }
    fixture_report("level.40", (uint32_t)cart_change_level(40, 1, 4, 16));
    fixture_report("level.12", (uint32_t)cart_change_level(12, 2, 3, 5));
    fixture_report("level.load", cart_complete_level_load());
    fixture_report("autosave.before", cart_autosaved_slot);
    fixture_report("autosave.v0", cart_autosave_slot(1));
    fixture_report("autosave.slot", cart_autosaved_slot);
}
