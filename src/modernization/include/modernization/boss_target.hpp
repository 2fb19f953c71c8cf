#pragma once

// What the player reads of a boss fight: the boss part under the first player's aim (for the HUD's
// boss panel) and the vulnerable weak-point groups of a boss, which the enhancements mark in the
// scene by four corner brackets written into the game's display list (boss_weak_point_hooks.hpp).
// The aim observation is process-wide and guarded by its own mutex; everything else is computed
// afresh at each call.

#include <cstdint>
#include <string_view>

#include "modernization/boss_changes.hpp"
#include "recomp.h"

namespace dwg::modernization::boss {

// The answer for one boss part; label null for no target.
struct BossTarget {
    const char* label = nullptr;
    int32_t remaining = 0;
    int32_t full = 0;
    bool vulnerable = false;
    bool destroyed = false;
    // Labels compare as text.
    bool operator==(const BossTarget& other) const {
        const bool same_label = label == other.label ||
                                (label != nullptr && other.label != nullptr && std::string_view(label) == other.label);
        return same_label && remaining == other.remaining && full == other.full && vulnerable == other.vulnerable &&
               destroyed == other.destroyed;
    }
};

// An axis-aligned world-space box around one weak-point group; `part` is the guest address of the
// first part entry merged into it.
struct WeakPointBox {
    float min[3] = {0, 0, 0};
    float max[3] = {0, 0, 0};
    uint32_t part = 0;
};

inline constexpr uint32_t max_weak_points = 11;

struct WeakPoints {
    WeakPointBox boxes[max_weak_points];
    uint32_t count = 0;
};

// The game's words the target and weak-point code reads.
namespace target_words {
inline constexpr uint32_t frame_counter = 0x800FE9F8u;
inline constexpr uint32_t list_cursor = 0x800F2CC8u;
inline constexpr uint32_t projection_bank = 0x800A316Cu; // byte
inline constexpr uint32_t projections = 0x800FAB38u;     // 16 × 64 bytes
inline constexpr uint32_t camera_matrix = 0x800FAF78u;   // row-major floats, rows 16 bytes apart
inline constexpr uint32_t command_buffer = 0x800FD7C0u;  // 0 or 1
inline constexpr uint32_t buffer_length = 0x800FD7DCu;   // in 8-byte commands
inline constexpr uint32_t buffer_starts = 0x800FB400u;   // + 4 × buffer
} // namespace target_words

// The size of the weak-point block for n boxes: 104 + 320 n bytes of data, 176 + 136 n of commands.
constexpr uint32_t weak_point_block_bytes(uint32_t boxes) { return 456u * boxes + 280u; }

void set_target_hud(bool on);
void set_weak_point_effect(bool on);
bool target_hud();
bool weak_point_effect();

// Forgets the aim observation.
void invalidate_target();

// The boss part the player (data record `player`) aims at in this frame; empty when nothing current
// is observed.
BossTarget current_target(const uint8_t* rdram, uint32_t player);

// One part's figures (part entry `part`, number `index` of the hit record `hit`) and, in `slot`, the
// weak-point group it belongs to.
BossTarget part_target(const uint8_t* rdram, Kind kind, uint32_t object, uint32_t hit, uint32_t part, uint32_t index,
                       uint32_t& slot, const Budgets& budgets);

// The boxes of the vulnerable weak-point groups of `object`; throws std::runtime_error "Invalid boss
// weak-point bounds" for a part position or radius it cannot use.
WeakPoints weak_points(const uint8_t* rdram, uint32_t object);

} // namespace dwg::modernization::boss

extern "C" {

// At the start of an aim check: a first-player aim check forgets the observation.
void dwg_begin_boss_target(uint8_t* rdram, uint32_t object);

// When the aim check lands (r2 > 0, player record r17, hit result at sp + 0x60): records a boss
// target.
void dwg_observe_boss_target(uint8_t* rdram, recomp_context* ctx);

} // extern "C"
