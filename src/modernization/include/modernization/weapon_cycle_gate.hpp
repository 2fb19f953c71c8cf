#pragma once

// The weapon-cycle gate: whether the player may change weapon now. The game asks it before cycling
// weapons, the weapon shortcuts before recalling one. Game thread only; reads guest memory.

#include <cstdint>

namespace dwg::modernization {

// Non-zero blocks weapon cycling.
inline constexpr uint32_t weapon_cycle_block_word = 0x801045B8u;

} // namespace dwg::modernization

extern "C" {

// controlSelectNextWeapon and controlSelectPreviousWeapon: 1 when the player may cycle weapons,
// 0 in a cinematic or scripted state. A player that is not a 4-aligned KSEG0 or KSEG1 record in
// guest memory ends the program with "DWG weapon-cycle input: invalid player owner 0x%08X".
uint32_t dwg_allow_player_weapon_cycle(uint8_t* rdram, uint32_t player);

} // extern "C"
