#pragma once

// Writing at a display-list cursor, the guest address of the next free command of a list the game
// is building. The one rule every writer follows: the block goes in whole or not at all, and the
// cursor advances by its size only when it went in. A cursor takes an n-byte block when it is a
// usable guest address (bits 30..31 binary 10, KSEG0 or KSEG1) whose RDRAM offset leaves n bytes
// below 8 MiB, and, when it lies in one of the game's two display-list arenas, the block also ends
// inside that arena: a block must not run over what follows the arena. Arena words that do not
// describe a sound arena leave the 8 MiB bound alone.

#include <array>
#include <cstdint>
#include <span>

#include "enhancements/display_list_commands.hpp"
#include "guest_memory/guest_memory.hpp"

namespace dwg::enhancements {

// The guest words that hold cursors and describe the arenas.
inline constexpr uint32_t display_list_cursor_word = 0x800FF398u; // the game's global list cursor
inline constexpr uint32_t arena_cursor_word = 0x800FB408u;        // the frame arena's cursor
inline constexpr uint32_t arena_bases_word = 0x800FB400u;         // + 4 × bank: the bank's arena
inline constexpr uint32_t arena_bank_word = 0x800FD7C0u;          // the bank being built, 0 or 1
inline constexpr uint32_t arena_capacity_word = 0x800FD7DCu;      // 8-byte commands per arena
// The fewest and the most commands an arena may hold: outside them the game's words are not trusted.
inline constexpr uint32_t min_arena_capacity = 4u;
inline constexpr uint32_t max_arena_capacity = 0x100000u;
inline constexpr uint32_t guest_memory_size = guest::rdram_size;

// Bits 30..31 binary 10 and `bytes` bytes from the address's RDRAM offset fit below 8 MiB.
bool usable_address(uint32_t address, uint32_t bytes);

// Whether a block of `bytes` may be written at `cursor` (the rule above). False without rdram.
bool block_fits(const uint8_t* rdram, uint32_t cursor, uint32_t bytes);

// Reads the cursor from the guest word at cursor_pointer (which must be usable for the word), writes
// the block there and stores the advanced cursor. False, with nothing written, when it does not fit.
bool write_block_at(uint8_t* rdram, uint32_t cursor_pointer, std::span<const NativeGfxCommand> block);

// The same for a cursor that a guest register holds; the register keeps the advanced cursor as the
// game holds 32-bit values, sign-extended.
bool write_block_in_register(uint8_t* rdram, uint64_t& cursor_register, std::span<const NativeGfxCommand> block);

// Writes five commands at the cursor held in the guest word at cursor_pointer and advances it by
// 40 bytes, or writes nothing; the caller compares the cursor before and after.
void append_gfx_commands(uint8_t* rdram, uint32_t cursor_pointer, const std::array<NativeGfxCommand, 5>& commands);

} // namespace dwg::enhancements
