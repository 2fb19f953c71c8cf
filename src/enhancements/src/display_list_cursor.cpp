#include "enhancements/display_list_cursor.hpp"

#include "guest_memory/guest_memory.hpp"

namespace dwg::enhancements {

namespace {

using guest::offset_of;
using guest::read_u32;
using guest::write_u32;

struct Arena {
    uint32_t first = 0; // RDRAM offsets
    uint32_t end = 0;
};

// The arena of `bank` when the game's words describe a sound one: a known bank index, a capacity
// the frame hook accepts, and an 8-aligned usable base whose whole arena lies in guest memory.
bool arena_of_bank(const uint8_t* rdram, uint32_t bank, Arena& arena) {
    const uint32_t current = read_u32(rdram, arena_bank_word);
    const uint32_t capacity = read_u32(rdram, arena_capacity_word);
    if (current > 1 || capacity < min_arena_capacity || capacity > max_arena_capacity) {
        return false;
    }
    const uint32_t base = read_u32(rdram, arena_bases_word + 4 * bank);
    if (base % 8 != 0 || !usable_address(base, 8 * capacity)) {
        return false;
    }
    arena = {offset_of(base), offset_of(base) + 8 * capacity};
    return true;
}

void write_block(uint8_t* rdram, uint32_t cursor, std::span<const NativeGfxCommand> block) {
    uint32_t address = cursor;
    for (const NativeGfxCommand& command : block) {
        write_u32(rdram, address, command.w0);
        write_u32(rdram, address + 4, command.w1);
        address += 8;
    }
}

uint32_t block_bytes(std::span<const NativeGfxCommand> block) {
    return static_cast<uint32_t>(block.size() * sizeof(uint32_t) * 2);
}

} // namespace

bool usable_address(uint32_t address, uint32_t bytes) {
    return guest::valid(address, bytes);
}

bool block_fits(const uint8_t* rdram, uint32_t cursor, uint32_t bytes) {
    if (rdram == nullptr || !usable_address(cursor, bytes)) {
        return false;
    }
    // Bank 0 first, as the render metadata finds an address's bank.
    const uint32_t at = offset_of(cursor);
    Arena arenas[2];
    bool sound[2];
    for (uint32_t bank = 0; bank < 2; ++bank) {
        sound[bank] = arena_of_bank(rdram, bank, arenas[bank]);
        if (sound[bank] && at >= arenas[bank].first && at < arenas[bank].end) {
            return bytes <= arenas[bank].end - at;
        }
    }
    // A cursor at an arena's end is a full arena's next slot, unless the other arena starts there.
    for (uint32_t bank = 0; bank < 2; ++bank) {
        if (sound[bank] && at == arenas[bank].end) {
            return bytes == 0;
        }
    }
    return true;
}

bool write_block_at(uint8_t* rdram, uint32_t cursor_pointer, std::span<const NativeGfxCommand> block) {
    if (rdram == nullptr || !usable_address(cursor_pointer, 4)) {
        return false;
    }
    const uint32_t cursor = read_u32(rdram, cursor_pointer);
    const uint32_t bytes = block_bytes(block);
    if (!block_fits(rdram, cursor, bytes)) {
        return false;
    }
    write_block(rdram, cursor, block);
    write_u32(rdram, cursor_pointer, cursor + bytes);
    return true;
}

bool write_block_in_register(uint8_t* rdram, uint64_t& cursor_register, std::span<const NativeGfxCommand> block) {
    const auto cursor = static_cast<uint32_t>(cursor_register);
    const uint32_t bytes = block_bytes(block);
    if (!block_fits(rdram, cursor, bytes)) {
        return false;
    }
    write_block(rdram, cursor, block);
    cursor_register = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(cursor + bytes)));
    return true;
}

void append_gfx_commands(uint8_t* rdram, uint32_t cursor_pointer, const std::array<NativeGfxCommand, 5>& commands) {
    write_block_at(rdram, cursor_pointer, commands);
}

} // namespace dwg::enhancements
