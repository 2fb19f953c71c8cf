#pragma once

// Three input features of the first player: the quick character switch through the game's own
// restart and level-change routines, four weapon shortcuts per character (assigned and recalled,
// kept per save slot), and the quick throw, which selects the character's chosen throwable,
// throws it with the fire button pressed on the player's behalf and returns to the previous weapon.
// Game thread only; the action state is per thread. Slot metadata is changed under metadata_mutex,
// which is never held while the game's weapon selection runs.

#include "recomp.h"

#include <array>
#include <cstdint>
#include <optional>

namespace dwg::modernization {

// Weapon action bits of the action samples.
namespace weapon_action {
inline constexpr uint16_t recall_keys = 0x000F;  // WEAPON_SLOT_1..4
inline constexpr uint16_t assign_keys = 0x00F0;  // ASSIGN_WEAPON_SLOT_1..4
inline constexpr uint16_t quick_throw = 0x0100;  // QUICK_GRENADE
inline constexpr uint16_t assign_throwable = 0x0200;
inline constexpr uint16_t all = 0x03FF;
} // namespace weapon_action

struct QuickGrenade {
    enum State : uint8_t { idle = 0, requested = 1, thrown = 2, holding = 3 };
    uint32_t object = 0;
    uint32_t player = 0;
    uint32_t character_record = 0;
    uint8_t previous_weapon = 0;
    uint8_t state = idle;
    uint8_t throw_seen = 0;
    uint8_t quick_weapon = 8;

    friend bool operator==(const QuickGrenade&, const QuickGrenade&) = default;
};

struct QuickActionState {
    uint16_t previous_weapon_actions = weapon_action::all; // inputs held at start give no edge
    uint16_t pressed_weapon_actions = 0;                    // rising edges not consumed yet
    bool previous_quick_switch_action = false;
    bool previous_sprint_action = false;
    bool actions_initialized = false;
    QuickGrenade quick_grenade;
    // The pad words saved around one weapon update; set only between the two input hooks of one
    // update, so a save state never needs them.
    bool grenade_input_scoped = false;
    std::array<uint32_t, 3> grenade_saved_input{};

    friend bool operator==(const QuickActionState&, const QuickActionState&) = default;
};

// This thread's action state.
QuickActionState& quick_action_state();

// The game's controlSelectWeapon, handed over when the game module is registered.
void set_weapon_selector(recomp_func_t* routine);

// The character record of the first player's current character when `object` and `player` are that
// player's (all pointers 4-aligned and readable, the object's controller is the player, player index
// 0, its character 0..2 and the current one); empty otherwise.
std::optional<uint32_t> shortcut_owner(const uint8_t* rdram, uint32_t object, uint32_t player);

// Runs the game's weapon selection for `weapon` on a copy of `ctx` with a fresh 32-byte frame; when
// it accepts, the player's selected weapon becomes `weapon` and its pending weapon state is cleared.
// True when the game accepted.
bool select_weapon(uint8_t* rdram, const recomp_context& ctx, uint32_t object, uint32_t player, uint32_t weapon);

} // namespace dwg::modernization

extern "C" {

// The action step, once per game frame; non-zero asks the hook text to switch character (a0 level,
// a1 character, a2 region, t0 restart point).
int dwg_prepare_quick_character_switch(uint8_t* rdram, recomp_context* ctx);
// Stores the location mainValidateRestart corrected into the target character's record.
void dwg_commit_quick_character_switch(uint8_t* rdram, recomp_context* ctx);

void dwg_begin_weapon_shortcuts(uint8_t* rdram, recomp_context* ctx);
void dwg_end_weapon_shortcuts(uint8_t* rdram, recomp_context* ctx);
void dwg_begin_quick_grenade_input(uint8_t* rdram, recomp_context* ctx);
void dwg_end_quick_grenade_input(uint8_t* rdram, recomp_context* ctx);
int dwg_weapon_shortcut_busy(uint32_t player);

} // extern "C"
