/* A routine of the hook zone that the weapon hooks' call helper is tested on: eight arguments,
 * integers and floats in turn, so that a1..a3 carry floats as raw bits and the last four lie in the
 * caller's stack argument slots. The argument table is shared by the qemu reference program and the
 * native test, floats as their raw bits. */
#ifndef HOOK_CALLS_H
#define HOOK_CALLS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CART_MIX_ROWS 6

static const uint32_t cart_mix_table[CART_MIX_ROWS][8] = {
    {1, 0x3F800000u, 2, 0x40000000u, 3, 0x40400000u, 4, 0x40800000u},
    {0xFFFFFFFFu, 0xBFC00000u, 0x7FFFFFFFu, 0x3E800000u, 0x80000000u, 0x41200000u, 0xFFFFFF00u, 0xC0A00000u},
    {0, 0, 0, 0x80000000u, 0, 0, 0, 0},
    {0x12345678u, 0x42F60000u, 0x9ABCDEF0u, 0xC2480000u, 0x0F0F0F0Fu, 0x3DCCCCCDu, 0xF0F0F0F0u, 0x447A0000u},
    {0xFFFFFFF6u, 0x461C4000u, 100, 0xC61C4000u, 0xFFFFFF9Cu, 0x3F000000u, 7, 0xBF000000u},
    {0x7FFFFFFFu, 0x3F7FFFFFu, 0x80000001u, 0x3F800001u, 0xFFFFFFFEu, 0x40490FDBu, 0x55555555u, 0xC02DF854u},
};

/* Host tests reach the routines through their forwarders under the same names instead. */
#ifndef __cplusplus
int32_t cart_mix_arguments(int32_t a, float b, int32_t c, float d, int32_t e, float f, int32_t g, float h);
/* The weapon routines of weapon_zone.S. */
uint32_t cart_shotgun_fire(uint32_t weapon);
uint32_t cart_shocker_capacity(uint32_t native, uint32_t weapon);
/* The robot mission routine of mission_zone.S. */
int32_t cart_robot_allowance(int32_t limit);
/* The culling and tracer routines of presentation_zone.S. */
uint32_t cart_cull_vertex(uint32_t apex, uint32_t x, uint32_t flag, uint32_t z);
uint32_t cart_draw_tracer(uint32_t* list, uint32_t* vertices, uint32_t unused, uint32_t* block);
/* The level change, completed load and save routines of sequence_zone.S. */
int32_t cart_change_level(int32_t level, int32_t character, int32_t region, int32_t mode);
uint32_t cart_complete_level_load(void);
uint32_t cart_autosave_slot(uint32_t slot);
extern uint32_t cart_autosaved_slot;
#endif

#ifdef __cplusplus
}
#endif

#endif
