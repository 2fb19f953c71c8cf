#pragma once

// The walks behind the public walkers, without the supported-ROM check: the number-sheet walk runs
// the bank walk on a ROM it has already checked, and the fuzz entry walks mutated images.

#include <span>

#include "texture_packs/rom_tiles.hpp"

namespace dwg::textures::rom_walks {

void bank_tiles(std::span<const uint8_t> rom, const BankTileVisitor& visitor);
void number_tiles(std::span<const uint8_t> rom, const NumberTileVisitor& visitor);
void font_tiles(std::span<const uint8_t> rom, const FontTileVisitor& visitor);

} // namespace dwg::textures::rom_walks
