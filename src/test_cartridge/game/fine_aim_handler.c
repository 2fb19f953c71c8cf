/* See fine_aim_handler.h. */
#include "fine_aim_handler.h"

#define CART_JOYPAD_RECORD 0x800F6DA0u

void cart_fine_aim(uint32_t object, uint32_t player, int32_t delta, int32_t heading, float timestep) {
    (void)object;
    const volatile uint32_t* pad = (const volatile uint32_t*)CART_JOYPAD_RECORD;
    uint8_t* record = (uint8_t*)(uintptr_t)player;
    const uint32_t held = pad[0];
    const int32_t stick_x = (int32_t)pad[3];
    const int32_t stick_y = (int32_t)pad[4];
    const float along = (held & 8u) ? -1.0f : ((held & 4u) ? 1.0f : 0.0f);
    const float across = (held & 2u) ? -1.0f : ((held & 1u) ? 1.0f : 0.0f);
    const float rate = (held & 0x10u) ? 0.5f : 0.25f;
    float* forward = (float*)(record + 0x04);
    float* lateral = (float*)(record + 0x10);
    *forward = *forward * 0.875f + along * timestep * rate + (float)stick_y / 128.0f;
    *lateral = *lateral * 0.875f + across * timestep * rate + (float)stick_x / 256.0f + (float)delta / 1024.0f;
    record[0x13E] = 0x41;
    record[0x576] = 0x42;
    record[CART_FINE_AIM_SEEN_STATE] = record[0x568];
    *(uint32_t*)(record + CART_FINE_AIM_SEEN_HELD) = held;
    *(int32_t*)(record + CART_FINE_AIM_SEEN_HEADING) = heading;
}
