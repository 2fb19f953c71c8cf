#pragma once

#include "mipself/elf_file.hpp"

#include <cstdint>
#include <span>
#include <vector>

// Kit-build side of the image recipe: from a linked MIPS program (with its relocations kept by
// --emit-relocs) and the cartridge that carries its code, the recipe that rebuilds the program's
// ELF file byte for byte. Every loaded section with a ROM offset becomes a copy; every relocation
// of types 2, 4, 5 and 6 inside them that the ROM's bytes do not already satisfy (such as those of
// an overlay stored unrelocated) becomes a relocation record with its full target address.
namespace dwg::local_aot {

// `cartridge` in any of the three byte orders. Throws std::runtime_error (mipself::ElfError,
// cartridge::CartridgeError or a recipe builder message) when no exact recipe can be made.
std::vector<std::uint8_t> recipe_from_program(const mipself::ElfFile& program, std::span<const std::uint8_t> cartridge);

} // namespace dwg::local_aot
