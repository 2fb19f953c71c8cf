/* What the game draws every frame over the backdrop of its first picture: a sprite the controller
 * moves (a 16 x 16 textured rectangle with a texture of its own), a shape that turns one step a frame
 * (four shaded triangles through the microcode's matrix, vertex and triangle commands, in
 * perspective) and a counter of A presses as blocks. The game builds its lists from these constants
 * and the renderer's tests work out their expectations from the same ones. */
#ifndef CART_FRAME_LIST_H
#define CART_FRAME_LIST_H

#include "first_picture_list.h"

#include <stdint.h>

/* The sprite: where it starts, how far a frame's input moves it and where it is held. */
#define CART_SPRITE_SIDE 16u
#define CART_SPRITE_START_X 16u
#define CART_SPRITE_START_Y 160u
#define CART_SPRITE_STEP 2u
#define CART_SPRITE_MAX_X (CART_PICTURE_WIDTH - CART_SPRITE_SIDE)
#define CART_SPRITE_MAX_Y (CART_PICTURE_HEIGHT - CART_SPRITE_SIDE)
/* A stick past this (of the console's -80 .. 80) moves the sprite as the D-pad does. */
#define CART_STICK_THRESHOLD 24

/* The controller's button bits the game reads. */
#define CART_BUTTON_A 0x8000u
#define CART_BUTTON_UP 0x0800u
#define CART_BUTTON_DOWN 0x0400u
#define CART_BUTTON_LEFT 0x0200u
#define CART_BUTTON_RIGHT 0x0100u
#define CART_BUTTON_C_UP 0x0008u
#define CART_BUTTON_C_DOWN 0x0004u
#define CART_BUTTON_C_LEFT 0x0002u
#define CART_BUTTON_C_RIGHT 0x0001u
/* What moves the sprite each way besides the stick: the D-pad and the C buttons (the keyboard's
 * arrows by default). */
#define CART_MOVE_UP (CART_BUTTON_UP | CART_BUTTON_C_UP)
#define CART_MOVE_DOWN (CART_BUTTON_DOWN | CART_BUTTON_C_DOWN)
#define CART_MOVE_LEFT (CART_BUTTON_LEFT | CART_BUTTON_C_LEFT)
#define CART_MOVE_RIGHT (CART_BUTTON_RIGHT | CART_BUTTON_C_RIGHT)

/* Sprite texel (x, y): a border of one colour around texels that are each their own, coverage set. */
static inline uint16_t cart_sprite_texel(uint32_t x, uint32_t y) {
    if (x == 0 || y == 0 || x == CART_SPRITE_SIDE - 1 || y == CART_SPRITE_SIDE - 1) {
        return (uint16_t)(31u << 11 | 16u << 6 | 4u << 1 | 1u);
    }
    return (uint16_t)((2u * x) << 11 | (2u * y) << 6 | 20u << 1 | 1u);
}

/* The shape: a diamond of four triangles around its centre, radius CART_SHAPE_RADIUS in model units,
 * each triangle one colour (RGBA, 8 bits each; every channel 0 or 255 so that the 16-bit colour image
 * holds it exactly). It turns about the view axis by one of CART_SHAPE_STEPS steps a frame. */
#define CART_SHAPE_STEPS 64u
#define CART_SHAPE_RADIUS 20
#define CART_SHAPE_TRIANGLES 4u
#define CART_SHAPE_VERTICES (3u * CART_SHAPE_TRIANGLES)
static inline uint32_t cart_shape_colour(uint32_t triangle) {
    static const uint32_t colours[CART_SHAPE_TRIANGLES] = {0xFFFFFFFFu, 0x00FFFFFFu, 0xFF00FFFFu, 0xFFFF00FFu};
    return colours[triangle];
}
/* Triangle k: the centre, corner k and corner k + 1, corners a quarter turn apart from (R, 0). */
static inline void cart_shape_vertex(uint32_t index, int16_t* x, int16_t* y) {
    static const int16_t corners[5][2] = {{CART_SHAPE_RADIUS, 0}, {0, CART_SHAPE_RADIUS}, {-CART_SHAPE_RADIUS, 0},
                                          {0, -CART_SHAPE_RADIUS}, {CART_SHAPE_RADIUS, 0}};
    const uint32_t triangle = index / 3u, corner = index % 3u;
    *x = corner == 0 ? 0 : corners[triangle + corner - 1u][0];
    *y = corner == 0 ? 0 : corners[triangle + corner - 1u][1];
}

/* Sine of step a (s15.16), a quarter wave of 16 steps. */
static inline int32_t cart_shape_sin(uint32_t a) {
    static const int32_t quarter[17] = {0,     6424,  12785, 19024, 25080, 30893, 36410, 41576, 46341,
                                        50660, 54491, 57798, 60547, 62714, 64277, 65220, 65536};
    a &= CART_SHAPE_STEPS - 1u;
    if (a <= 16u) return quarter[a];
    if (a <= 32u) return quarter[32u - a];
    if (a <= 48u) return -quarter[a - 32u];
    return -quarter[64u - a];
}
static inline int32_t cart_shape_cos(uint32_t a) { return cart_shape_sin(a + 16u); }

/* Where the shape stands in view space (whole units) and the perspective it is seen in: a 60-degree
 * vertical field of view at the screen's 4:3, near 10 and far 1000, its entries in s15.16 as the
 * console's matrices hold them (row vectors: a point is multiplied from the left). */
#define CART_SHAPE_X 77
#define CART_SHAPE_Y 67
#define CART_SHAPE_Z (-200)
#define CART_PROJECTION_X 85134        /* cot(30 deg) / (4 / 3) */
#define CART_PROJECTION_Y 113512       /* cot(30 deg) */
#define CART_PROJECTION_ZZ (-66860)    /* (near + far) / (near - far) */
#define CART_PROJECTION_WZ (-1323960)  /* 2 near far / (near - far) */

/* The s15.16 entries of the frame's matrices: the projection, and the model-view that turns the
 * shape by step a and moves it into place. */
static inline void cart_projection_entries(int32_t m[4][4]) {
    for (uint32_t i = 0; i < 16; ++i) m[i / 4][i % 4] = 0;
    m[0][0] = CART_PROJECTION_X;
    m[1][1] = CART_PROJECTION_Y;
    m[2][2] = CART_PROJECTION_ZZ;
    m[2][3] = -65536;
    m[3][2] = CART_PROJECTION_WZ;
}
static inline void cart_modelview_entries(uint32_t a, int32_t m[4][4]) {
    const int32_t c = cart_shape_cos(a), s = cart_shape_sin(a);
    for (uint32_t i = 0; i < 16; ++i) m[i / 4][i % 4] = 0;
    m[0][0] = c;
    m[0][1] = s;
    m[1][0] = -s;
    m[1][1] = c;
    m[2][2] = 65536;
    m[3][0] = CART_SHAPE_X * 65536;
    m[3][1] = CART_SHAPE_Y * 65536;
    m[3][2] = CART_SHAPE_Z * 65536;
    m[3][3] = 65536;
}

/* The shape's modelview is drawn in a matrix group of its own, so that a renderer that shows frames
 * between two of the game's can tell the shape of one frame from the same shape of the next: the
 * group is opened and popped in a scope of the renderer's extended commands (the hook command, the
 * microcode's no-op with its signature, opens and closes the scope; inside it, commands whose opcode
 * byte is the prefix are extended). The group pushes, splits the matrices into their parts and
 * takes every part's default blending. */
#define CART_EXTENDED_PREFIX 0x64u
#define CART_HOOK_COMMAND 0xE0525464u
#define CART_HOOK_SCOPE_OPEN (5u << 28 | CART_EXTENDED_PREFIX)
#define CART_HOOK_SCOPE_CLOSE (6u << 28)
#define CART_EXTENDED_MATRIX_GROUP 12u
#define CART_EXTENDED_POP_MATRIX_GROUP 13u
#define CART_SHAPE_GROUP_ID 0x00005EA7u
#define CART_SHAPE_GROUP_SETTINGS 0x02031555u

/* The viewport over the whole screen, in quarter pixels: scale and translation (x, y, z, pad). */
static inline int16_t cart_viewport_word(uint32_t i) {
    static const int16_t words[8] = {(int16_t)(CART_PICTURE_WIDTH * 2u), (int16_t)(CART_PICTURE_HEIGHT * 2u), 0x1FF, 0,
                                     (int16_t)(CART_PICTURE_WIDTH * 2u), (int16_t)(CART_PICTURE_HEIGHT * 2u), 0x1FF, 0};
    return words[i];
}

/* The counter: one block per A press (up to CART_COUNTER_LIMIT, then it starts again), left to right
 * from (CART_COUNTER_X, CART_COUNTER_Y), each CART_COUNTER_SIDE pixels wide and high and
 * CART_COUNTER_PITCH apart, filled with CART_COUNTER_COLOUR (5-5-5-1). */
#define CART_COUNTER_X 200u
#define CART_COUNTER_Y 216u
#define CART_COUNTER_SIDE 6u
#define CART_COUNTER_PITCH 8u
#define CART_COUNTER_LIMIT 8u
#define CART_COUNTER_COLOUR 0xFFFFu

/* 8-byte commands a frame's list holds at most. */
#define CART_FRAME_COMMANDS 96u
/* The frame's arena: the frame hook's pacing block (4 commands) at its start, then the list. */
#define CART_FRAME_PACING_COMMANDS 4u
#define CART_FRAME_ARENA_COMMANDS (CART_FRAME_COMMANDS + CART_FRAME_PACING_COMMANDS)
/* VI ticks per presented frame: the game draws a frame every VI. */
#define CART_FRAME_CADENCE 1u

/* The small effect the CPU draws over the frames that follow a press of A, CART_EFFECT_FRAMES of
 * them counting the press's own, through the effect routines: a blended rain row of
 * CART_EFFECT_LENGTH pixels from (CART_EFFECT_X, CART_EFFECT_Y) and one additive glow two rows below
 * its first pixel. */
#define CART_EFFECT_FRAMES 4u
#define CART_EFFECT_X 296u
#define CART_EFFECT_Y 4u
#define CART_EFFECT_LENGTH 16u
#define CART_EFFECT_SHIFT 0x13u
#define CART_EFFECT_COLOUR 0x07C3u
#define CART_EFFECT_GLOW_Y (CART_EFFECT_Y + 2u)

#endif
