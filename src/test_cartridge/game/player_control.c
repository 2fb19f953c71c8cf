/* See player_control.h. */
#include "player_control.h"

#include "frame_list.h"

uint8_t cart_player[CART_PLAYER_RECORD_BYTES] __attribute__((aligned(8)));
uint32_t cart_player_object[CART_PLAYER_RECORD_BYTES / 4u] __attribute__((aligned(8)));
uint32_t cart_player_frames;
uint32_t cart_native_state_zero;

/* The joypad read (modern_input_zone.S) and its record: held, pressed, released, stick x and y. */
uint32_t cart_read_joypad(uint32_t controller, uint32_t buttons, int32_t x, int32_t y);
extern uint32_t joypad[7];

static const OSContPad* frame_pad;

#define CART_PLAYER_FORWARD(player) ((volatile float*)((player) + 0x04u))
#define CART_PLAYER_LATERAL(player) ((volatile float*)((player) + 0x10u))

void cart_player_start(void) {
    cart_player_object[0] = CART_PLAYER_OBJECT_KIND;
    cart_player_object[0x68u / 4u] = (uint32_t)cart_player;
}

/* The player's own read, between the control's opening and the dispatch; each frame's velocity
 * starts from rest. */
void cart_player_read(uint32_t player) {
    *CART_PLAYER_FORWARD(player) = 0.0f;
    *CART_PLAYER_LATERAL(player) = 0.0f;
    cart_read_joypad(*(const uint8_t*)player, frame_pad->button, frame_pad->stick_x, frame_pad->stick_y);
}

/* The game's own state-zero update: the record's held directions (stick, D-pad or C buttons) as
 * velocity. */
void cart_state_zero(uint32_t object, uint32_t player) {
    (void)object;
    const volatile uint32_t* const record = joypad;
    const uint32_t held = record[0];
    const int32_t x = (int32_t)record[3], y = (int32_t)record[4];
    float lateral = 0.0f, forward = 0.0f;
    if ((held & CART_MOVE_RIGHT) != 0 || x >= CART_STICK_THRESHOLD) lateral = CART_PLAYER_SPEED;
    else if ((held & CART_MOVE_LEFT) != 0 || x <= -CART_STICK_THRESHOLD) lateral = -CART_PLAYER_SPEED;
    if ((held & CART_MOVE_UP) != 0 || y >= CART_STICK_THRESHOLD) forward = -CART_PLAYER_SPEED;
    else if ((held & CART_MOVE_DOWN) != 0 || y <= -CART_STICK_THRESHOLD) forward = CART_PLAYER_SPEED;
    *CART_PLAYER_LATERAL(player) = lateral;
    *CART_PLAYER_FORWARD(player) = forward;
    ++cart_native_state_zero;
}

static int32_t step_of(float velocity) {
    if (velocity >= CART_PLAYER_SPEED / 8.0f) return 1;
    if (velocity <= -CART_PLAYER_SPEED / 8.0f) return -1;
    return 0;
}

void cart_player_control(const OSContPad* pad, int32_t* dx, int32_t* dy) {
    frame_pad = pad;
    cart_control_player((uint32_t)cart_player, (uint32_t)cart_player_object);
    ++cart_player_frames;
    *dx = step_of(*CART_PLAYER_LATERAL((uint32_t)cart_player));
    /* Forward is negative and up the screen, where rows count down. */
    *dy = step_of(*CART_PLAYER_FORWARD((uint32_t)cart_player));
}
