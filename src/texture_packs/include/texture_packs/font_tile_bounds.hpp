#pragma once

// The game hook that keeps its font tiles from wrapping. The game builds each font's display list
// with set-tile commands whose masks wrap the glyph cell; a drawn glyph's replacement hash would then
// cover TMEM bytes around the cell. Clamping the render tiles makes that hash the one the native font
// pack stores for the cell.

#include <cstdint>

extern "C" {

// Called by the game's font display-list builder with guest memory and the guest address of the
// font definition (cell width at byte 0, cell height at byte 1, the tile display list's address in
// the word at +12, 0 for none). Walks at most 16 commands of that list up to its end command and
// rewrites each set-tile word of a render tile (any tile but 7, the load tile) with both masks
// cleared and S and T clamped. Throws std::runtime_error "Invalid native font definition address"
// (null memory; not a KSEG0/KSEG1 word address whose record fits in 8 MiB) or "Invalid native font
// display list" (the same for the list and its 16 commands, or a cell side of 0). Never reads or
// writes guest memory outside the checked 8 MiB.
void dwg_bound_font_tiles(uint8_t* rdram, uint32_t definition);
}
