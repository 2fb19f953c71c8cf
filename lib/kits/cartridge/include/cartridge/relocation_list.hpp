#pragma once

// The relocation list stored after a relocatable overlay in the cartridge, for the game's own
// loader. Big-endian words: the magic "DRL1", the entry count, then one word per entry,
// (type << 24) | the relocated word's offset from the overlay's start. Types are the MIPS ELF
// numbers 2 (word), 4 (jump), 5 (high half) and 6 (low half); every high half is followed at once
// by the low half it pairs with. Only references to the overlay's own addresses are listed: those
// are the words that change when the overlay moves.

#include "mipself/elf_file.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace cartridge {

inline constexpr uint32_t kRelocationListMagic = 0x44524C31; // "DRL1"
inline constexpr uint32_t kRelocationListHeader = 8;

struct ListedRelocation {
    uint32_t type = 0;
    uint32_t offset = 0;

    bool operator==(const ListedRelocation&) const = default;
};

// The list of the named overlay section of a program linked with --emit-relocs. Throws
// CartridgeError when the section is missing, has no relocations kept, has an entry of another
// type, a high half without its low half, an offset beyond 24 bits, or when any other section of
// the program refers to the overlay's addresses (those words would not be fixed by the loader).
std::vector<ListedRelocation> overlay_relocations(const mipself::ElfFile& program, std::string_view section);

std::vector<uint8_t> encode_relocation_list(std::span<const ListedRelocation> relocations);
// Throws CartridgeError for a wrong magic or a count that does not fit the bytes.
std::vector<ListedRelocation> decode_relocation_list(std::span<const uint8_t> bytes);

} // namespace cartridge
