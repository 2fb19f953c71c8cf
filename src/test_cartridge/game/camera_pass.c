/* The frame's camera pass and model matrix (camera_pass.h). The game's camera words lie at fixed
 * addresses between the hook zone's sections, where nothing of the test game is placed (the boot copy
 * leaves them all ones): the viewport index, the billboard lens, the float view of the projection
 * routine and the float projection. */
#include "camera_pass.h"

#define CART_VIEWPORT (*(volatile uint32_t*)0x800FA634u)
#define CART_BILLBOARD_LENS (*(volatile float*)0x800A3168u)
#define CART_VIEW ((volatile float*)0x800FAF78u)
#define CART_PROJECTION ((volatile float*)0x800FAA70u)

extern uint32_t display_list_arenas[2];
extern uint32_t display_list_arena_capacity;
extern uint32_t display_list_bank;

void cart_draw_part(uint32_t* command, uint32_t* matrix);
void cart_push_matrix(uint32_t** cursor, uint32_t* matrix, void* owner);
void* bloodSpurtAdd(void* slot);
extern uint8_t cart_blood_slots[2][0x54];

uint32_t cart_camera_command[2] __attribute__((aligned(8)));
uint32_t cart_camera_matrix[16] __attribute__((aligned(8)));
uint32_t cart_model_command[2] __attribute__((aligned(8)));
uint32_t cart_model_matrix[16] __attribute__((aligned(8)));
static uint32_t* model_cursor;

/* A translation by (1, 2, 3), seen through a projection that scales by 2. */
static const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
static const float projection[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};

void cart_build_camera_frame(uint32_t* list, uint32_t commands) {
    display_list_arenas[0] = (uint32_t)list;
    display_list_arenas[1] = (uint32_t)(list + 2 * commands);
    display_list_arena_capacity = commands;
    display_list_bank = 0;
    CART_VIEWPORT = 2;
    CART_BILLBOARD_LENS = 0.5f;
    for (uint32_t i = 0; i < 16; ++i) {
        CART_VIEW[i] = view[i];
        CART_PROJECTION[i] = projection[i];
    }
    cart_draw_part(cart_camera_command, cart_camera_matrix);
    /* A model drawn in the frame: its owner, blood effect slot 0, is born, and its matrix pushed. */
    bloodSpurtAdd(cart_blood_slots[0]);
    model_cursor = cart_model_command;
    cart_push_matrix(&model_cursor, cart_model_matrix, cart_blood_slots[0]);
}

void cart_camera_frame(uint32_t angle) {
    /* The camera moves with the shape: the view's x translation is the shape's step. */
    CART_VIEW[12] = (float)(int32_t)angle;
    cart_draw_part(cart_camera_command, cart_camera_matrix);
    model_cursor = cart_model_command;
    cart_push_matrix(&model_cursor, cart_model_matrix, cart_blood_slots[0]);
}
