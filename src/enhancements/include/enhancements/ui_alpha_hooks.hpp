#pragma once

// UI alpha scopes around the game's interface draws: an entering block before the draw and a leaving
// one at the routine's common exit, so that the renderer reconstructs coverage alpha only for
// textures drawn as interface. A cursor or scope the hooks cannot use throws std::runtime_error and
// writes nothing; nothing in the game catches it.

#include <cstdint>

extern "C" {

// Writes the 24-byte UI alpha scope block (enter 1, leave 0) at the game's display-list cursor.
// Throws "Invalid native UI display-list cursor address" without guest memory and "Invalid native
// UI display-list cursor or scope" for another enter value or a cursor that is not 8-aligned or
// cannot take the block.
void dwg_ui_alpha_scope(uint8_t* rdram, uint32_t enter);

// The same at the cursor held in the guest word at cursor_pointer; a pointer that is not a 4-aligned
// usable guest address below 8 MiB throws "Invalid native UI display-list cursor address".
void dwg_ui_alpha_scope_at(uint8_t* rdram, uint32_t cursor_pointer, uint32_t enter);
}
