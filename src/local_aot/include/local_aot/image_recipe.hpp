#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The game's ELF image is never shipped: the kit carries a recipe ("DWGELF1") holding the ELF with
// every ROM-derived byte cleared, the ROM ranges to copy back and the relocations that turn the
// ROM's unrelocated code into the linked image.
//
// Layout (all header and record fields are little-endian u32; patched image words are big-endian):
//   0  magic "DWGELF1\0"       8  image size (1..16 MiB)
//   12 copy count (0..512)     16 relocation count (0..65536)
//   20 skeleton image, then copy records {destination, source, length},
//   then relocation records {offset, type, value}, nothing after.
namespace dwg::local_aot {

inline constexpr char kRecipeMagic[8] = {'D', 'W', 'G', 'E', 'L', 'F', '1', '\0'};
inline constexpr std::uint32_t kRecipeHeaderSize = 20;
inline constexpr std::uint32_t kRecipeRecordSize = 12;
inline constexpr std::uint32_t kMaxImageSize = 0x1000000;
inline constexpr std::uint32_t kMaxCopies = 0x200;
inline constexpr std::uint32_t kMaxRelocations = 0x10000;

// MIPS ELF relocation numbers that a recipe may carry.
inline constexpr std::uint32_t kRelocWord32 = 2; // R_MIPS_32
inline constexpr std::uint32_t kRelocJump26 = 4; // R_MIPS_26
inline constexpr std::uint32_t kRelocHi16 = 5;   // R_MIPS_HI16
inline constexpr std::uint32_t kRelocLo16 = 6;   // R_MIPS_LO16

// Rebuilds the image from the recipe and the validated ROM. Pure: no files, no globals.
// Throws std::runtime_error "Invalid offline native-code image recipe" for any malformed recipe and
// "Offline kit unexpectedly contains loadable game payload" when a copy lands on non-zero skeleton
// bytes; nothing partial is returned.
std::vector<std::uint8_t> reconstruct_image(std::span<const std::uint8_t> recipe, std::span<const std::uint8_t> rom);

// The word a relocation of `type` makes of `word` for the full target `value`; false for a type
// that a recipe may not carry.
bool apply_relocation(std::uint32_t type, std::uint32_t value, std::uint32_t word, std::uint32_t& out);

} // namespace dwg::local_aot
