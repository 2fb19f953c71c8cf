#pragma once

#include "recomp/config_path.hpp"
#include "recomp.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace recomp {

// The save medium of a game; which accesses each allows is answered by the *_allowed queries below.
enum class SaveType : uint32_t {
    None = 0,
    Eep4k = 1,
    Eep16k = 2,
    Sram = 3,
    Flashram = 4,
    AllowAll = 5,
};

// One supported game, registered once by the application before recomp::start.
struct GameEntry {
    // XXH3-64 (no seed) of the accepted image in big-endian order, zero-padded to a multiple of 4.
    uint64_t rom_digest = 0;
    // Header name at ROM offset 0x20, compared only when the digest differs; empty: not compared.
    std::string internal_name;
    std::string display_name;
    std::u8string game_id;
    // Game id that mods target; empty: mods are never loaded for this entry.
    std::string mod_game_id;
    SaveType save_type = SaveType::None;
    std::span<const std::byte> thumbnail;
    // Expected size of the ROM file as read; 0 accepts any size.
    uint64_t rom_size = 0;
    // Little-endian and byte-swapped images are converted when true, refused when false.
    bool accept_other_byte_orders = false;
    // Sign-extended from 32 bits.
    uint64_t entrypoint_address = 0;
    recomp_func_t* entrypoint = nullptr;
    void (*thread_setup_hook)(uint8_t* rdram, recomp_context* ctx) = nullptr;
    void (*on_init_hook)(uint8_t* rdram, recomp_context* ctx) = nullptr;
    // False abandons the game start.
    bool (*game_prepare_hook)() = nullptr;
    // The game's code lies compressed in the ROM: mods can hook its functions only through
    // `decompression_routine`, which returns the ROM with the code sections at their ROM addresses
    // decompressed (empty when it cannot).
    bool has_compressed_code = false;
    std::vector<uint8_t> (*decompression_routine)(std::span<const uint8_t> compressed_rom) = nullptr;

    std::u8string stored_filename() const;
};

// Keeps the first entry registered under a game id. An empty display name ends the process.
void register_game(const GameEntry& entry);
// The registered entry, or null. Entries are never removed, so the pointer stays valid.
const GameEntry* find_game_entry(const std::u8string& game_id);

// The game whose start was requested last; throws std::bad_optional_access before any request.
std::u8string current_game_id();
// The mod game id of that game's entry (empty when the id is not registered).
std::string current_mod_game_id();
// Written by the game start before the status changes, under the current-game lock.
void set_current_game(std::optional<std::u8string> game_id);

// Save type of the game being started; None until the first start.
SaveType get_save_type();
void set_save_type(SaveType type);
bool eeprom_allowed();
bool sram_allowed();
bool flashram_allowed();

} // namespace recomp
