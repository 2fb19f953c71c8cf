#pragma once

// The weapon shortcuts at the top right of the HUD: the first player's four shortcut slots of the
// current character, around a D-pad cross when the button prompts show controller bindings, or as
// four numbered boxes for keyboard controls. Each slot shows its weapon's icon when the character
// owns the weapon, else a dash. The game's weapon-selection overlay frees the weapon icons it does
// not keep, so it is told which ones the HUD still shows. Game thread only.

#include "dwg_hook_types.h"

#include <cstdint>

namespace dwg::hud {

// Where the HUD learns which prompts are shown: 1 for controller bindings, anything else keyboard.
// The program points it at the shell's prompt device; until then the keyboard is assumed.
using PromptDeviceSource = int (*)();
void set_prompt_device_source(PromptDeviceSource source);
int prompt_device();

} // namespace dwg::hud

extern "C" {

// In the weapon-selection overlay: the weapons (bit w for weapon w) whose icons must stay loaded —
// the current character's quick throwable and, with the shortcut HUD on, its shortcut weapons, all
// limited to the weapons it owns. 0 without a current character or a usable game record.
uint16_t dwg_hud_weapon_mask(uint8_t* rdram);

// In the single-player HUD: loads the shown weapon icons that are not loaded yet, then draws the
// four slots. Nothing with the option off, or for any player but the first.
void dwg_draw_weapon_shortcuts(uint8_t* rdram, recomp_context* ctx);
}
