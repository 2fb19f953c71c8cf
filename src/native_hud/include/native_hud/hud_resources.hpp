#pragma once

// What the native HUD derives from the game's object lists and borrows from its front-end items:
// forgetting the derived values whenever the game rebuilds what they came from, freeing the
// borrowed items when the game cleans up its HUD, and keeping the textures of loaded front-end
// models while the game suspends model textures for the pause screen.

#include "dwg_hook_types.h"

#include <array>
#include <cstdint>

namespace dwg::hud {

// The two caches the room counters fill from the game's object lists; empty until filled again.
// The area's collectibles before the collected ones are filtered out, under the key they were read
// with; `complete` false when the scan met a fault (empty masks).
struct AreaMetadata {
    bool valid = false;
    const uint8_t* rdram = nullptr;
    std::array<uint32_t, 2> lists{};
    std::array<uint32_t, 2> lengths{};
    uint16_t level = 0;
    uint16_t parts = 0;
    uint32_t keys = 0;
    uint8_t gizmet_parts = 0;
    bool complete = false;
};
// The Tribal indices living in the level (bit i: index i), under the key they were read with;
// `complete` false when the object scan met a fault.
struct TribalMetadata {
    bool valid = false;
    const uint8_t* rdram = nullptr;
    uint32_t level_record = 0;
    uint32_t object_list = 0;
    uint32_t object_count = 0;
    uint16_t mask = 0;
    bool complete = false;
};
AreaMetadata& area_metadata();
TribalMetadata& tribal_metadata();

// The front-end items the HUD borrows, in the order they are freed: the weapon icons, the ship-part
// models, the key models and the counter and robot-part models.
inline constexpr std::array<uint32_t, 30> borrowed_items = {10,  11,  12,  13,  14,  15,  16,  17,  18,  19,
                                                            20,  21,  22,  23,  24,  25,  111, 112, 113, 114,
                                                            115, 116, 117, 118, 119, 120, 121, 122, 145, 160};

// Forgets the boss target, both caches and the counter rows' measurements. Never fails.
void invalidate_metadata();

} // namespace dwg::hud

extern "C" {

// At the entry of the game's object-list and font set-up routines: invalidate_metadata.
void dwg_invalidate_hud_metadata();

// At the entry of the game's HUD clean-up: invalidates the metadata and frees every borrowed item
// that is loaded through the game's freeFrontEndItem.
void dwg_free_counter_icons(uint8_t* rdram, recomp_context* ctx);

// In the game's model texture suspension, with a0 = 0 and the model considered in s2: sets a0 to 1
// when s2 is the model of a loaded front-end item. std::runtime_error "Invalid frontend model
// ownership during texture suspension" or "Invalid frontend resource table during texture
// suspension" on unreadable game data.
void dwg_preserve_frontend_model_textures(uint8_t* rdram, recomp_context* ctx);
}
