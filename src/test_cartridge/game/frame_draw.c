/* The game's frame (frame_draw.h): input (the player's control moves the sprite), then
 * the list: the backdrop of the first picture, the counter's blocks in fill mode, the shape through
 * the microcode's viewport, matrix, vertex and triangle commands, and the sprite last, over
 * everything. */
#include "frame_draw.h"

#include "frame_list.h"

uint32_t cart_sprite_x = CART_SPRITE_START_X;
uint32_t cart_sprite_y = CART_SPRITE_START_Y;
uint32_t cart_shape_angle;
uint32_t cart_press_count;

static uint16_t held_buttons;

/* A console matrix: the s15.16 entries' whole parts, then their fractions. */
struct cart_matrix {
    int16_t whole[4][4];
    uint16_t fraction[4][4];
};
/* A console vertex: position, flag, texture coordinates and colour. */
struct cart_vertex {
    int16_t x, y, z;
    uint16_t flag;
    int16_t s, t;
    uint8_t r, g, b, a;
};

static struct cart_matrix projection __attribute__((aligned(8)));
static struct cart_matrix modelview __attribute__((aligned(8)));
static struct cart_vertex shape_vertices[CART_SHAPE_VERTICES] __attribute__((aligned(8)));
static int16_t viewport[8] __attribute__((aligned(8)));
static uint16_t sprite_texture[CART_TEXTURE_TEXELS] __attribute__((aligned(8)));

void cart_frame_input_start(uint16_t buttons) { held_buttons = buttons; }

static uint32_t moved(uint32_t at, int32_t toward, uint32_t limit) {
    if (toward < 0) return at >= CART_SPRITE_STEP ? at - CART_SPRITE_STEP : 0;
    if (toward > 0) return at + CART_SPRITE_STEP <= limit ? at + CART_SPRITE_STEP : limit;
    return at;
}

uint32_t cart_frame_input(const OSContPad* pad, int32_t dx, int32_t dy) {
    const uint16_t buttons = pad->button;
    cart_sprite_x = moved(cart_sprite_x, dx, CART_SPRITE_MAX_X);
    cart_sprite_y = moved(cart_sprite_y, dy, CART_SPRITE_MAX_Y);
    cart_shape_angle = (cart_shape_angle + 1u) & (CART_SHAPE_STEPS - 1u);
    const uint32_t pressed = (buttons & CART_BUTTON_A) != 0 && (held_buttons & CART_BUTTON_A) == 0;
    held_buttons = buttons;
    cart_press_count += pressed;
    return pressed;
}

static void set_matrix(struct cart_matrix* matrix, int32_t entries[4][4]) {
    for (uint32_t i = 0; i < 4; ++i) {
        for (uint32_t j = 0; j < 4; ++j) {
            matrix->whole[i][j] = (int16_t)(entries[i][j] >> 16);
            matrix->fraction[i][j] = (uint16_t)entries[i][j];
        }
    }
}

/* What the frame's list reads besides the modelview: written once, the first time. */
static void prepare_constants(void) {
    static uint32_t prepared;
    if (prepared) return;
    prepared = 1;
    int32_t entries[4][4];
    cart_projection_entries(entries);
    set_matrix(&projection, entries);
    for (uint32_t i = 0; i < CART_SHAPE_VERTICES; ++i) {
        struct cart_vertex* v = &shape_vertices[i];
        cart_shape_vertex(i, &v->x, &v->y);
        v->z = 0;
        v->flag = 0;
        v->s = 0;
        v->t = 0;
        const uint32_t colour = cart_shape_colour(i / 3u);
        v->r = (uint8_t)(colour >> 24);
        v->g = (uint8_t)(colour >> 16);
        v->b = (uint8_t)(colour >> 8);
        v->a = (uint8_t)colour;
    }
    for (uint32_t i = 0; i < 8; ++i) viewport[i] = cart_viewport_word(i);
    for (uint32_t y = 0; y < CART_SPRITE_SIDE; ++y) {
        for (uint32_t x = 0; x < CART_SPRITE_SIDE; ++x) sprite_texture[y * CART_SPRITE_SIDE + x] = cart_sprite_texel(x, y);
    }
    osWritebackDCache(&projection, sizeof projection);
    osWritebackDCache(shape_vertices, sizeof shape_vertices);
    osWritebackDCache(viewport, sizeof viewport);
    osWritebackDCache(sprite_texture, sizeof sprite_texture);
}

static uint32_t physical(const void* address) { return (uint32_t)address & 0x1FFFFFFFu; }

static uint32_t* put(uint32_t* at, uint32_t w0, uint32_t w1) {
    at[0] = w0;
    at[1] = w1;
    return at + 2;
}

uint32_t cart_frame_list(uint32_t* list, uint32_t framebuffer, uint32_t backdrop_texture) {
    prepare_constants();
    int32_t entries[4][4];
    cart_modelview_entries(cart_shape_angle, entries);
    set_matrix(&modelview, entries);
    osWritebackDCache(&modelview, sizeof modelview);

    /* The backdrop: the first picture, its full sync and end written over by what follows. */
    cart_first_picture_list(list, framebuffer, backdrop_texture);
    uint32_t* at = list + CART_PICTURE_WORDS - 4u;

    /* The counter's blocks, in fill mode (a fill covers its lower-right pixel). */
    at = put(at, 0xE7000000u, 0);
    at = put(at, 0xEF000000u | CART_PICTURE_CYCLE_FILL, 0);
    at = put(at, 0xF7000000u, CART_COUNTER_COLOUR << 16 | CART_COUNTER_COLOUR);
    const uint32_t blocks = cart_press_count % (CART_COUNTER_LIMIT + 1u);
    for (uint32_t i = 0; i < blocks; ++i) {
        const uint32_t x = CART_COUNTER_X + i * CART_COUNTER_PITCH;
        cart_picture_rect(at, x * 4u, CART_COUNTER_Y * 4u, (x + CART_COUNTER_SIDE - 1u) * 4u,
                          (CART_COUNTER_Y + CART_COUNTER_SIDE - 1u) * 4u);
        at += 2;
    }

    /* The shape: one cycle passing the shade, no texture, no depth, no culling; the viewport, the
     * projection and, in the shape's matrix group, the turned modelview loaded; its vertices; two
     * commands of two triangles. */
    at = put(at, 0xE7000000u, 0);
    at = put(at, 0xEF000000u | CART_PICTURE_CYCLE_ONE | CART_PICTURE_DITHER_OFF, 0);
    cart_picture_combine(at, 4u, 4u);
    at += 2;
    at = put(at, 0xD9000000u, 0x00200004u);                   /* geometry: shade, smooth */
    at = put(at, 0xD7000000u, 0);                             /* texture off */
    at = put(at, 0xDC080008u, physical(viewport));            /* viewport */
    at = put(at, 0xDA380007u, physical(&projection));         /* load projection */
    at = put(at, CART_HOOK_COMMAND, CART_HOOK_SCOPE_OPEN);   /* the shape's matrix group */
    at = put(at, CART_EXTENDED_PREFIX << 24 | CART_EXTENDED_MATRIX_GROUP, CART_SHAPE_GROUP_ID);
    at = put(at, CART_SHAPE_GROUP_SETTINGS, 0);
    at = put(at, 0xDA380003u, physical(&modelview));          /* load modelview */
    at = put(at, 0x01000000u | CART_SHAPE_VERTICES << 12 | CART_SHAPE_VERTICES * 2u, physical(shape_vertices));
    for (uint32_t k = 0; k < CART_SHAPE_TRIANGLES; k += 2) {
        const uint32_t a = 3u * k, b = 3u * (k + 1u);
        at = put(at, 0x06000000u | (2u * a) << 16 | (2u * (a + 1u)) << 8 | 2u * (a + 2u),
                 (2u * b) << 16 | (2u * (b + 1u)) << 8 | 2u * (b + 2u));
    }
    at = put(at, CART_EXTENDED_PREFIX << 24 | CART_EXTENDED_POP_MATRIX_GROUP, 1);
    at = put(at, CART_HOOK_COMMAND, CART_HOOK_SCOPE_CLOSE);

    /* The sprite, last. */
    at = put(at, 0xE7000000u, 0);
    cart_picture_texture_rect(at, physical(sprite_texture), cart_sprite_x, cart_sprite_y);
    at += 2u * CART_TEXTURE_RECT_COMMANDS;

    at = put(at, 0xE9000000u, 0);                             /* full sync */
    at = put(at, 0xDF000000u, 0);                             /* end of list */
    const uint32_t commands = (uint32_t)(at - list) / 2u;
    osWritebackDCache(list, (int32_t)(commands * 8u));
    return commands;
}
