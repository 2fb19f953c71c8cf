// King Olbo's requirement clause: with a relaxed final gate, the 94-byte clause of his dialogue that
// names every Tribal is replaced, in the loaded dialogue block, by one that names the number the
// gate asks for. The whole block is checked before a byte of it changes.

#include "modernization/tribal_hooks.hpp"

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "guest_memory/guest_memory.hpp"
#include "modernization/options.hpp"
#include "modernization/tribal_records.hpp"
#include "native_hud/native_data.hpp"

namespace {

namespace mod = dwg::modernization;
namespace guest = dwg::guest;

constexpr uint32_t olbo_message = 57;
constexpr uint32_t olbo_asset = 10;
constexpr uint32_t smallest_block = 4;
constexpr uint32_t largest_block = 0x8000;
constexpr size_t max_text_owners = 64;
constexpr uint32_t clause_size = 94;
// The game's font codes, one byte per character code; a replacement character is 0x80 and its code.
constexpr uint32_t font_codes = 0x800A6EE4u;
constexpr uint8_t font_character = 0x80;

[[noreturn]] void fault(const char* message) { throw std::runtime_error(message); }

// The dialogue block in guest memory; offsets are checked by the caller.
struct Block {
    uint8_t* rdram;
    uint32_t address;
    uint32_t size;

    uint8_t at(uint32_t offset) const { return guest::read_u8(rdram, address + offset); }
    void set(uint32_t offset, uint8_t value) const { guest::write_u8(rdram, address + offset, value); }
};

// Walks the command list; returns the offset of its terminating zero and records the text offsets.
uint32_t read_commands(const Block& block, std::vector<uint32_t>& texts) {
    uint32_t offset = 0;
    while (offset < block.size) {
        const uint8_t command = block.at(offset);
        if (command == 0) return offset;
        if (command <= 5) {
            if (block.size - offset < 4) fault("Invalid King Olbo dialogue command");
            if (command >= 2) {
                const uint32_t text = guest::read_u32(block.rdram, block.address + offset) & 0xFFFFFFu;
                if (text >= block.size || texts.size() == max_text_owners) fault("Invalid King Olbo dialogue text offset");
                texts.push_back(text);
            }
            offset += 4;
        } else if (command <= 7) {
            if (block.size - offset <= 7) fault("Invalid King Olbo dialogue command");
            offset += 8;
        } else {
            fault("Invalid King Olbo dialogue command");
        }
    }
    fault("Unterminated King Olbo dialogue commands");
}

// The offset of the text's terminating zero; a byte with bit 7 set starts a two-byte character.
uint32_t text_end(const Block& block, uint32_t text, std::vector<uint32_t>& characters) {
    uint32_t offset = text;
    while (offset < block.size) {
        const uint8_t byte = block.at(offset);
        if (byte == 0) return offset;
        characters.push_back(offset);
        offset += (byte & 0x80) != 0 ? 2 : 1;
    }
    fault("Unterminated King Olbo dialogue text");
}

bool holds_clause(const Block& block, uint32_t position, const std::array<uint8_t, clause_size>& clause) {
    for (uint32_t i = 0; i < clause_size; ++i) {
        if (block.at(position + i) != clause[i]) return false;
    }
    return true;
}

// Replaces the clause at `position` (its text ends at `end`) by `replacement` in the game's font
// codes, moves the rest of the text down behind it and zeroes the bytes it left.
void rewrite_clause(const Block& block, uint32_t position, uint32_t end, std::string_view replacement) {
    const auto written = static_cast<uint32_t>(2 * replacement.size());
    uint32_t to = position;
    for (char c : replacement) {
        block.set(to++, font_character);
        block.set(to++, guest::read_u8(block.rdram, font_codes + static_cast<uint8_t>(c)));
    }
    for (uint32_t from = position + clause_size; from <= end; ++from) block.set(to++, block.at(from));
    for (uint32_t freed = end - (clause_size - 1) + written; freed <= end; ++freed) block.set(freed, 0);
}

} // namespace

extern "C" void dwg_adapt_tribal_dialogue(uint8_t* rdram, uint32_t address, uint32_t size, uint32_t message,
                                          uint32_t asset) {
    if (message != olbo_message || asset != olbo_asset) return;
    const int percent = static_cast<int>(mod::final_tribal_requirement());
    if (percent == 100) return;
    const auto totals = mod::tribal::read_totals(rdram);
    const auto counted = totals ? mod::tribal::all_tribals(*totals) : std::nullopt;
    if (!counted) return;
    const int all = *counted;
    if (all <= 0 || percent * all <= 0) return;

    if (size < smallest_block || size > largest_block || !guest::valid(address, size, 4)) {
        fault("Invalid King Olbo dialogue allocation");
    }
    char replacement[64];
    const int length = std::snprintf(replacement, sizeof replacement, "when %d Tribals are free.",
                                     mod::required_tribal_count(all, mod::final_tribal_requirement()));
    // At most 3937 Tribals: the replacement's characters always take fewer bytes than the clause.
    if (length <= 0 || 2 * static_cast<uint32_t>(length) > clause_size) fault("Invalid King Olbo dialogue replacement");

    const Block block{rdram, address, size};
    std::vector<uint32_t> texts;
    const uint32_t commands_end = read_commands(block, texts);
    const auto& clause = dwg::native_data::get().tribal_dialogue;
    for (const uint32_t text : texts) {
        if (text <= commands_end) fault("King Olbo text overlaps commands");
        std::vector<uint32_t> characters;
        const uint32_t end = text_end(block, text, characters);
        for (const uint32_t position : characters) {
            if (end - position < clause_size || !holds_clause(block, position, clause)) continue;
            for (const uint32_t other : texts) {
                if (other > position && other <= end) fault("King Olbo dialogue has overlapping text owners");
            }
            rewrite_clause(block, position, end, std::string_view(replacement, static_cast<size_t>(length)));
            return;
        }
    }
    fault("King Olbo dialogue requirement clause was not found");
}
