#pragma once

// The ship-part scanner: guidance towards the twelve ship parts the player has not collected yet.
// Collectables report themselves while the game updates them; once a frame the scanner takes the
// nearest reachable part reported in that frame and pings (audio modes) or writes a guidance line
// with a direction arrow, its name and a distance class (visual modes); with no part in reach, the
// visual modes hint at what the next part needs. Game thread only.

#include "recomp.h"

#include <array>
#include <cstdint>

namespace dwg::modernization {

// One ship part: the game flag that marks it collected (32 + row), the characters that can reach it
// (bit c for character c), what unlocks it (kind 1: game flag 95, 2: flag 89, 3: flag 88; 0 and 4:
// nothing) and whether someone tells where it lies; then its labels.
struct ShipPartObjective {
    uint8_t flag;
    uint8_t character_mask;
    uint8_t kind;
    uint8_t talk;
    const char* name;
    const char* map;
    const char* need;
    const char* talk_label;
};

inline constexpr uint32_t ship_part_count = 12;
extern const std::array<ShipPartObjective, ship_part_count> ship_part_objectives;

// Where a part's collectable last reported itself.
struct TrackedShipPart {
    uint8_t level = 255; // 255: empty
    uint32_t object = 0;
    float x = 0, y = 0, z = 0;
    uint64_t frame = 0; // the scanner frame of the report
};

struct ShipPartScannerState {
    std::array<TrackedShipPart, ship_part_count> tracked{};
    uint8_t level = 255;
    uint64_t frame = 1;
    uint8_t audio_target = 255; // flag of the part last pinged
    int32_t audio_countdown = 0;
};

// The game thread's scanner (captured with the modernization sidecar).
ShipPartScannerState& ship_part_scanner_state();
// Every entry empty and the frame counter back at 1; the level and audio state stay.
void reset_ship_part_scanner_entries(ShipPartScannerState& state);

inline constexpr int32_t ship_part_ping_sound = 363;

} // namespace dwg::modernization

extern "C" {

// collectableControl: the collectable (t1, definition s4) reports its part's position.
void dwg_track_ship_part_collectable(uint8_t* rdram, recomp_context* ctx);
// func_80044938, once a frame: the sound to play (363) or 0.
int dwg_update_ship_part_scanner(uint8_t* rdram, recomp_context* ctx);

} // extern "C"
