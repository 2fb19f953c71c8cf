/* The test game's HUD frame: a graphics task of its own, sent once after the first picture, whose list
 * the game's health routine draws into through the hook zone's display-list cursor, as the game's
 * instrument drawing does. The routine (cart_draw_health) takes the player object in a0 and the
 * reserve containers in a2; the test configuration inserts the modern health hook at its entry,
 * which draws the native display and returns when it answers non-zero. Otherwise the routine draws
 * the game's own health bar. The native HUD reaches the game's font and texture routines by their
 * game names; the stand-ins here draw each printed character as one fill rectangle. The list is for
 * the HUD microcode, a build of the game's own F3D-style family (its no-op opcode 0x00 carries the
 * renderer's hook commands, 0xB8 ends a list). */
#ifndef CART_HUD_FRAME_H
#define CART_HUD_FRAME_H

#include "console.h"

#include <stdint.h>

/* The player's health and reserve containers in the frame: one full box of four, 35 % of the next. */
#define CART_HUD_HEALTH 600
#define CART_HUD_CONTAINERS 1u
/* The native display is used only while this byte is 1. */
#define CART_HUD_HEALTH_GATE 0x800A4FD0u
/* 8-byte commands the HUD list holds at most. */
#define CART_HUD_COMMANDS 256u

/* The game's own health bar: one fill rectangle of this 5-5-5-1 colour from (8, 8), health / 32
 * pixels wide and 4 high. */
#define CART_HUD_OWN_BAR 0xF801u

/* The player object as the health routine reads it: the stats pointer at +0x4C; health is the s16 at
 * stats + 6. */
struct cart_hud_stats {
    uint16_t unused_0[3];
    int16_t health;
};
struct cart_hud_player {
    uint32_t unused_0[19];
    struct cart_hud_stats* stats;
};

/* The health routine, with the hook text at its entry. */
void cart_draw_health(struct cart_hud_player* player, uint32_t unused, uint32_t containers);

/* Builds the HUD frame's list at the hook zone's cursor (kept as it was afterwards), sends its task
 * and waits on `done` for the task's two events (the first picture's queue). */
void cart_draw_hud_frame(OSMesgQueue* done);

/* The game's font and texture routines the native HUD calls, with the game's names and arguments.
 * The font state is the test game's own. */
void fontUseFont(uint32_t font);
void fontBackground(uint32_t enabled);
void fontColour(uint32_t r, uint32_t g, uint32_t b, uint32_t a);
/* Each character but a space as a 3 x 5 fill rectangle in the font colour, 4 pixels apart, written
 * at *cursor (advanced); the fifth argument (flags) is not read. */
void fontPrintXY(uint32_t** cursor, int32_t x, int32_t y, const char* text);
int32_t fontStringWidth(const char* text, uint32_t font, uint32_t scale, uint32_t unused);
/* Resets the texture state at the hook zone's cursor: a pipe sync and one-cycle mode. */
void texDPInit(void);
/* Names `texture` as the texture image at *cursor (advanced). */
void texDPTextureX(uint32_t** cursor, uint32_t texture, uint32_t format);
/* The test game has no front-end objects: draws nothing. */
void frontDrawObj(void);

#endif
