#include "texture_packs/font_tile_bounds.hpp"

#include <cstring>
#include <stdexcept>

namespace {

// Guest memory: the physical part of an address is its offset, each 32-bit word kept in host byte
// order, so a byte lies at its offset XOR 3.
constexpr uint32_t font_physical_mask = 0x1FFFFFFFu;
constexpr uint32_t font_last_definition = 0x7FFFF0u; // the word at +12 ends at 8 MiB
constexpr uint32_t font_list_commands = 16;
constexpr uint32_t font_last_list = 0x800000u - font_list_commands * 8; // 0x7FFF80

constexpr uint32_t font_end_f3d = 0xB8u;
constexpr uint32_t font_end_f3dex = 0xDFu;
constexpr uint32_t font_set_tile = 0xF5u;
constexpr uint32_t font_load_tile = 7;
// Both masks (S at bits 4..7, T at 14..17) and the clamp flags (S at bit 9, T at bit 19).
constexpr uint32_t font_tile_clear = 0x000BC2F0u;
constexpr uint32_t font_tile_clamp = 0x00080200u;

// KSEG0 or KSEG1 (top bits 10), word aligned, its offset at most `last`.
bool font_guest_pointer(uint32_t address, uint32_t last) {
    return (address >> 30) == 2u && address % 4 == 0 && (address & font_physical_mask) <= last;
}

uint32_t font_read_word(const uint8_t* rdram, uint32_t address) {
    uint32_t value;
    std::memcpy(&value, rdram + (address & font_physical_mask), sizeof value);
    return value;
}

void font_write_word(uint8_t* rdram, uint32_t address, uint32_t value) {
    std::memcpy(rdram + (address & font_physical_mask), &value, sizeof value);
}

uint8_t font_read_byte(const uint8_t* rdram, uint32_t address) {
    return rdram[(address & font_physical_mask) ^ 3u];
}

} // namespace

extern "C" void dwg_bound_font_tiles(uint8_t* rdram, uint32_t definition) {
    if (rdram == nullptr || !font_guest_pointer(definition, font_last_definition)) {
        throw std::runtime_error("Invalid native font definition address");
    }
    const uint32_t list = font_read_word(rdram, definition + 12);
    if (list == 0) {
        return;
    }
    if (!font_guest_pointer(list, font_last_list) || font_read_byte(rdram, definition) == 0 ||
        font_read_byte(rdram, definition + 1) == 0) {
        throw std::runtime_error("Invalid native font display list");
    }
    for (uint32_t i = 0; i < font_list_commands; ++i) {
        const uint32_t command = list + i * 8;
        const uint32_t opcode = font_read_word(rdram, command) >> 24;
        if (opcode == font_end_f3dex || opcode == font_end_f3d) {
            break;
        }
        if (opcode != font_set_tile) {
            continue;
        }
        const uint32_t w1 = font_read_word(rdram, command + 4);
        if (((w1 >> 24) & 7u) != font_load_tile) {
            font_write_word(rdram, command + 4, (w1 & ~font_tile_clear) | font_tile_clamp);
        }
    }
}
