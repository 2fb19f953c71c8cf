#pragma once

// The column of counters at the bottom right of the HUD: the character's tokens and the level's
// missing and lost Tribals (option room_counters), and what the current area still holds — keys,
// ship parts and the robot companion's parts (option area_pickups). The Tribal and area scans are
// cached until their key changes or the HUD metadata is invalidated; what was collected since is
// filtered out on every call. Unreadable game data never fails: the readers answer without figures.
// Game thread only.

#include "dwg_hook_types.h"

#include <cstdint>

namespace dwg::hud {

struct RoomCounters {
    int32_t tokens = 0;
    int32_t tribals = 0;
    int32_t rescued = 0;
    int32_t missing = 0;
    int32_t lost = 0;
    bool tokens_valid = false;
    bool tribals_valid = false;

    friend bool operator==(const RoomCounters&, const RoomCounters&) = default;
};

struct AreaPickups {
    uint16_t parts = 0;       // bit n: ship part n (0..11)
    uint32_t keys = 0;        // bit n: key n
    uint8_t gizmet_parts = 0; // bit n: robot part n
    bool valid = false;

    friend bool operator==(const AreaPickups&, const AreaPickups&) = default;
};

// The tokens of the character record at `character` and the Tribals of the current level.
RoomCounters read_counters(const uint8_t* rdram, uint32_t character);
// What the current area still holds for the character record at `character`.
AreaPickups read_area_pickups(const uint8_t* rdram, uint32_t character);
// Entry `index` of the texture list of front-end item 46 (the Tribal icons), or 0 when the item is
// not loaded or its list cannot be read.
uint32_t read_tribal_icon(const uint8_t* rdram, int index);

// Forgets the area trace's previous key and count and reads DWG_HUD_ICON_TRACE again.
void reset_area_trace();

} // namespace dwg::hud

extern "C" {

// In the single-player HUD: the counter column, drawn row by row from the bottom up.
void dwg_draw_room_counters(uint8_t* rdram, recomp_context* ctx);
}
