/* See hud_frame.h. */
#include "hud_frame.h"

/* The hook zone's display-list cursor (hook_zone.S). */
extern uint32_t* display_list_cursor;
extern char cart_hud_ucode_text[], cart_hud_ucode_text_end[], cart_hud_ucode_data[], cart_hud_ucode_data_end[];

/* The test game's font state. */
static uint32_t font_number;
static uint32_t font_background;
static uint16_t font_colour = 0xFFFFu;

static uint32_t* put(uint32_t* at, uint32_t w0, uint32_t w1) {
    at[0] = w0;
    at[1] = w1;
    return at + 2;
}

/* A whole-pixel coordinate as a 10.2 field. */
static uint32_t quarter(int32_t pixels) { return ((uint32_t)pixels * 4u) & 0xFFFu; }

/* A fill rectangle of `colour` in fill mode over (x0, y0)..(x1, y1), whole pixels. */
static uint32_t* fill(uint32_t* at, uint16_t colour, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    at = put(at, 0xE7000000u, 0);                      /* pipe sync */
    at = put(at, 0xEF300000u, 0);                      /* fill mode */
    at = put(at, 0xF7000000u, (uint32_t)colour << 16 | colour);
    return put(at, 0xF6000000u | quarter(x1) << 12 | quarter(y1), quarter(x0) << 12 | quarter(y0));
}

void fontUseFont(uint32_t font) { font_number = font; }

void fontBackground(uint32_t enabled) { font_background = enabled; }

void fontColour(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    font_colour = (uint16_t)((r & 0xF8u) << 8 | (g & 0xF8u) << 3 | (b & 0xF8u) >> 2 | (a != 0));
}

void fontPrintXY(uint32_t** cursor, int32_t x, int32_t y, const char* text) {
    uint32_t* at = *cursor;
    for (int32_t i = 0; text[i] != 0; ++i) {
        if (text[i] == ' ') continue;
        at = fill(at, font_colour, x + 4 * i, y, x + 4 * i + 2, y + 4);
    }
    *cursor = at;
}

int32_t fontStringWidth(const char* text, uint32_t font, uint32_t scale, uint32_t unused) {
    (void)font;
    (void)scale;
    (void)unused;
    int32_t width = 0;
    while (text[width] != 0) ++width;
    return 4 * width;
}

void texDPInit(void) {
    display_list_cursor = put(put(display_list_cursor, 0xE7000000u, 0), 0xEF000000u | (3u << 6) | (3u << 4), 0);
}

void texDPTextureX(uint32_t** cursor, uint32_t texture, uint32_t format) {
    (void)format;
    *cursor = put(*cursor, 0xFD100000u, texture & 0x1FFFFFFFu); /* RGBA 16-bit, one texel a row */
}

void frontDrawObj(void) {}

/* Kept out of line and unchanged by the optimiser: the hook text sits at its entry. */
__attribute__((noipa)) void cart_draw_health(struct cart_hud_player* player, uint32_t unused, uint32_t containers) {
    (void)unused;
    (void)containers;
    const int32_t health = player->stats->health;
    const int32_t width = health > 0 ? health / 32 : 0;
    display_list_cursor = fill(display_list_cursor, CART_HUD_OWN_BAR, 8, 8, 8 + width, 11);
}

static struct cart_hud_stats hud_stats;
static struct cart_hud_player hud_player;
static uint32_t hud_list[2u * CART_HUD_COMMANDS] __attribute__((aligned(8)));
static uint16_t hud_framebuffer[320 * 240] __attribute__((aligned(64)));
/* The scheduler record of the frame's task, as the game's scheduler keeps one: the flags (0x23: needs
 * the RSP and the RDP, last task of its frame) and the frame's colour image before the task. */
static struct {
    uint32_t next;
    uint32_t state;
    uint32_t flags;
    uint16_t* framebuffer;
    OSTask task;
} hud_record __attribute__((aligned(8)));

void cart_draw_hud_frame(OSMesgQueue* done) {
    *(volatile uint8_t*)CART_HUD_HEALTH_GATE = 1;
    hud_stats.health = CART_HUD_HEALTH;
    hud_player.stats = &hud_stats;
    const uint32_t framebuffer = (uint32_t)hud_framebuffer & 0x1FFFFFFFu;

    uint32_t* const kept = display_list_cursor;
    uint32_t* at = put(hud_list, 0xE7000000u, 0);           /* pipe sync */
    at = put(at, 0xFF10013Fu, framebuffer);                 /* RGBA 16-bit, 320 wide */
    at = put(at, 0xED000000u, quarter(320) << 12 | quarter(240)); /* scissor over the screen */
    display_list_cursor = at;
    cart_draw_health(&hud_player, 0, CART_HUD_CONTAINERS);
    at = put(display_list_cursor, 0xE9000000u, 0);          /* full sync */
    at = put(at, 0xB8000000u, 0);                           /* end of list */
    display_list_cursor = kept;
    const uint32_t commands = (uint32_t)(at - hud_list) / 2u;
    osWritebackDCache(hud_list, (int32_t)(commands * 8u));

    hud_record.flags = 0x23;
    hud_record.framebuffer = hud_framebuffer;
    OSTask* const task = &hud_record.task;
    task->type = M_GFXTASK;
    task->ucode = (uint64_t*)cart_hud_ucode_text;
    task->ucode_size = (uint32_t)(cart_hud_ucode_text_end - cart_hud_ucode_text);
    task->ucode_data = (uint64_t*)cart_hud_ucode_data;
    task->ucode_data_size = (uint32_t)(cart_hud_ucode_data_end - cart_hud_ucode_data);
    task->data_ptr = (uint64_t*)hud_list;
    task->data_size = commands;
    osSpTaskLoad(task);
    osSpTaskStartGo(task);
    osRecvMesg(done, 0, OS_MESG_BLOCK);
    osRecvMesg(done, 0, OS_MESG_BLOCK);
}
