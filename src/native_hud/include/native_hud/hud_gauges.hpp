#pragma once

// Three native HUD elements of the single-player HUD: the panel of the boss part the first player
// aims at, the counter of the first player's quick throwable and the health display that replaces
// the game's own with four reserve boxes and the current container's fill in percent. Each runs on
// the game's guest thread inside the instrument drawing and writes through `NativeHudDraw`.

#include "dwg_hook_types.h"
#include "modernization/boss_target.hpp"

#include <cstdint>

namespace dwg::hud {

// Guest words the elements read.
namespace gauge_words {
inline constexpr uint32_t health_gate = 0x800A4FD0u; // u8: the native display only while 1
} // namespace gauge_words

// The boss panel for `target` (label not null): label, status, bar and percentage.
void draw_boss_panel(uint8_t* rdram, const recomp_context* ctx, const modernization::boss::BossTarget& target);

// The health of the player object `object` with `containers` reserve containers; all zero and not
// valid when the object, its stats or the container count cannot be used.
struct HealthReading {
    int32_t current = 0;
    int32_t capacity = 0;
    int32_t segments = 0;
    int32_t full = 0;
    int32_t remainder = 0;
    int32_t unit = 0;
    bool valid = false;

    friend bool operator==(const HealthReading&, const HealthReading&) = default;
};
HealthReading read_health(const uint8_t* rdram, uint32_t object, int32_t containers);

// The percentage the health display prints for a reading: the current container's fill, 0..100.
int32_t health_percentage(const HealthReading& reading);

} // namespace dwg::hud

extern "C" {

// At the end of the single-player HUD: the boss panel for the player record in s1, when a target
// is current.
void dwg_draw_boss_health(uint8_t* rdram, recomp_context* ctx);
// In the single-player HUD: the first player's quick throwable and its ammunition, when owned.
void dwg_draw_grenade_counter(uint8_t* rdram, recomp_context* ctx);
// At the start of the game's health drawing (player object a0, containers a2): 1 when the native
// display was drawn and the game's own is skipped, 0 to let the game draw.
int dwg_draw_modern_health(uint8_t* rdram, recomp_context* ctx);
}
