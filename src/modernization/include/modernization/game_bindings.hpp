#pragma once

// The bindings between the game's live game records and the save slots: which working copy of the
// metadata a record plays with. A record gets a binding when it becomes a new game, is loaded, is
// the destination of a copy, is saved without one, or is first met by active_binding; the binding
// follows the record's slot byte. Every function here expects metadata_mutex held by the caller.

#include <array>
#include <cstdint>

#include "modernization/slot_metadata.hpp"

namespace dwg::modernization {

// A game record: the game's own record of one game in progress. Its byte at +3, read as a signed
// byte, is its save slot when 0..5 and means no slot otherwise.
inline constexpr uint32_t game_record_size = 0x538;
inline constexpr uint32_t game_record_slot_byte = 3;

// The slot byte of a record the caller has checked readable: 0..5, or -1 for every other value.
int32_t game_record_slot(const uint8_t* rdram, uint32_t record);

// The binding whose owner is `owner` (non-zero), or null.
GameBinding* binding_of(uint32_t owner);

// Binds `owner` to `slot` (-1 for none) and loads that slot's committed metadata (the empty metadata
// for -1) into the binding; a binding the record already had loses its working copy. Takes the
// record's own binding, else a free one, else evicts the first binding tied to a slot whose record
// is neither the current game nor the pending save. Throws std::runtime_error "QoL save bindings
// exhausted by live unsaved owners", with nothing changed, when none qualifies. Reads the current
// game pointer from guest memory.
GameBinding& bind_game(const uint8_t* rdram, uint32_t owner, int32_t slot);

// The binding of the current game record, created or reloaded when the record's slot byte no longer
// matches it (except while that record is being saved); null when the current game pointer is
// unusable. A caller that changes the metadata of a binding with a slot writes the change into the
// slot as well and persists.
GameBinding* active_binding(const uint8_t* rdram);

// What the weapon shortcut HUD shows for one character: four entries (0 empty, else weapon + 1) and
// the quick-throw weapon.
struct WeaponShortcuts {
    std::array<uint8_t, shortcuts_per_character> entries{};
    uint8_t quick_throwable = default_quick_throwable;

    friend bool operator==(const WeaponShortcuts&, const WeaponShortcuts&) = default;
};

// The active binding's shortcuts of character 0..2; for any other character, or with no active
// binding, four empty entries and the default quick throwable. Takes metadata_mutex itself.
WeaponShortcuts weapon_shortcuts(const uint8_t* rdram, unsigned character);

} // namespace dwg::modernization
