#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace recomp {

// The outcome of recomp::select_rom; the launcher shows a text for each.
enum class RomCheck : int {
    accepted = 0,           // stored as "<game id>.z64" in the configuration folder
    unreadable = 1,         // missing, unreadable or empty
    not_a_rom = 2,          // too short, or no known byte-order mark
    wrong_size = 3,         // not the entry's size, or larger than a cartridge can address
    byte_order_refused = 4, // little-endian or byte-swapped, and the entry takes only big-endian
    other_game = 5,         // the header names another game
    unsupported_game = 6,   // recognised but not supported yet (never produced by the checks)
    other_revision = 7,     // the right game, but another revision or a modified image
    unknown_game = 8,       // the game id is not registered
    store_failed = 9,       // accepted, but the stored copy could not be written completely
};

// A ROM file larger than this cannot be addressed through the cartridge bus.
inline constexpr uint64_t max_rom_file_size = 0x10000000;

enum class RomByteOrder : int {
    big_endian = 0,    // 80 37 12 40
    little_endian = 1, // 40 12 37 80
    byte_swapped = 2,  // 37 80 40 12
    not_a_rom = 3,
};

RomByteOrder check_rom_start(std::span<const uint8_t> image);
// In-place permutation of every 4-byte group: byte i+k moves to i+(position XOR k). 3 turns a
// little-endian image big-endian, 1 a byte-swapped one. A trailing partial group is left alone.
void byteswap_data(std::span<uint8_t> bytes, int position);

// Validates a ROM file for a registered game and, when accepted, stores it atomically in big-endian
// order; a stored copy is replaced only by a complete new one.
RomCheck select_rom(const std::filesystem::path& rom_path, const std::u8string& game_id);
// Whether the id's stored ROM passed the check at program start.
bool is_rom_valid(const std::u8string& game_id);
// Re-checks the stored ROM of every registered game; a stored file whose digest is wrong is deleted.
void check_all_stored_roms();
// Checks the stored ROM's whole digest again and hands the checked file, mapped read-only, to the
// cartridge; a wrong file is deleted.
bool load_stored_rom(const std::u8string& game_id);

} // namespace recomp
