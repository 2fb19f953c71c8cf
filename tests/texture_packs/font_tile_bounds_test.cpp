// The font-tile hook over 8 MiB of guest memory with hand-made font definitions and display lists:
// its refusals, the set-tile rewrite, which commands it passes over and where its walk ends.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "texture_packs/font_tile_bounds.hpp"

namespace font_tile_bounds_test {
namespace {

constexpr size_t guest_size = 0x800000;
constexpr uint32_t definition_address = 0x80100000u;
constexpr uint32_t list_address = 0x80200000u;

// Guest memory as the game module keeps it: words in host order, bytes at offset XOR 3.
class Guest {
public:
    Guest() : bytes_(new uint8_t[guest_size]()) {}

    uint8_t* rdram() { return bytes_.get(); }
    uint32_t word(uint32_t address) const {
        uint32_t value;
        std::memcpy(&value, bytes_.get() + (address & 0x1FFFFFFFu), 4);
        return value;
    }
    void set_word(uint32_t address, uint32_t value) { std::memcpy(bytes_.get() + (address & 0x1FFFFFFFu), &value, 4); }
    void set_byte(uint32_t address, uint8_t value) { bytes_[(address & 0x1FFFFFFFu) ^ 3u] = value; }

    // A 16 x 16 font whose list is at `list`.
    void set_definition(uint32_t at, uint32_t list, uint8_t width = 16, uint8_t height = 16) {
        set_byte(at, width);
        set_byte(at + 1, height);
        set_word(at + 12, list);
    }
    void set_commands(uint32_t at, const std::vector<std::pair<uint32_t, uint32_t>>& commands) {
        for (size_t i = 0; i < commands.size(); ++i) {
            set_word(at + uint32_t(i) * 8, commands[i].first);
            set_word(at + uint32_t(i) * 8 + 4, commands[i].second);
        }
    }
    // A copy of every byte, to show that a call changed nothing.
    std::vector<uint8_t> snapshot() const { return {bytes_.get(), bytes_.get() + guest_size}; }

private:
    std::unique_ptr<uint8_t[]> bytes_;
};

std::string failure_of(uint8_t* rdram, uint32_t definition) {
    try {
        dwg_bound_font_tiles(rdram, definition);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no failure";
}

constexpr uint32_t set_tile = 0xF5100000u;      // first word of a set-tile command
constexpr uint32_t wrapping_tile0 = 0x00014050u; // tile 0, S and T masks 5, wrap, shifts 0
constexpr uint32_t clamped_tile0 = 0x00080200u;

TEST(FontTileBounds, RefusesAddressesOutsideGuestMemory) {
    struct Case {
        const char* name;
        bool null_memory;
        uint32_t definition;
        uint32_t list;
        uint8_t width, height;
        const char* message;
    };
    const char* const bad_definition = "Invalid native font definition address";
    const char* const bad_list = "Invalid native font display list";
    const Case cases[] = {
        {"null memory", true, definition_address, list_address, 16, 16, bad_definition},
        {"definition 0", false, 0, list_address, 16, 16, bad_definition},
        {"unaligned definition", false, definition_address + 2, list_address, 16, 16, bad_definition},
        {"definition 0xC0000000", false, 0xC0000000u, list_address, 16, 16, bad_definition},
        {"definition in user space", false, 0x00100000u, list_address, 16, 16, bad_definition},
        {"definition offset 0x7FFFF4", false, 0x807FFFF4u, list_address, 16, 16, bad_definition},
        {"KSEG1 definition offset 0x7FFFF4", false, 0xA07FFFF4u, list_address, 16, 16, bad_definition},
        {"list 0xC0000000", false, definition_address, 0xC0000000u, 16, 16, bad_list},
        {"list in user space", false, definition_address, 0x00200000u, 16, 16, bad_list},
        {"unaligned list", false, definition_address, list_address + 2, 16, 16, bad_list},
        {"list offset 0x7FFF84", false, definition_address, 0x807FFF84u, 16, 16, bad_list},
        {"list beyond 8 MiB", false, definition_address, 0x80800000u, 16, 16, bad_list},
        {"cell width 0", false, definition_address, list_address, 0, 16, bad_list},
        {"cell height 0", false, definition_address, list_address, 16, 0, bad_list},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Guest guest;
        // The usual definition and list, with only the case's fault in them.
        guest.set_definition(definition_address, c.list, c.width, c.height);
        guest.set_commands(list_address, {{set_tile, wrapping_tile0}, {0xDF000000u, 0}});
        const auto before = guest.snapshot();
        EXPECT_EQ(failure_of(c.null_memory ? nullptr : guest.rdram(), c.definition), c.message);
        EXPECT_TRUE(guest.snapshot() == before) << "memory changed";
    }
}

TEST(FontTileBounds, AcceptsTheHighestPlacesThatFitIn8MiB) {
    struct Case {
        const char* name;
        uint32_t definition;
        uint32_t list;
    };
    const Case cases[] = {
        // The definition's list word is the last word of memory.
        {"definition at offset 0x7FFFF0", 0xA07FFFF0u, list_address},
        // The 16th command is the last 8 bytes of memory.
        {"list at offset 0x7FFF80", definition_address, 0x807FFF80u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Guest guest;
        guest.set_definition(c.definition, c.list);
        for (uint32_t i = 0; i < 16; ++i) {
            guest.set_word(c.list + i * 8, set_tile);
            guest.set_word(c.list + i * 8 + 4, wrapping_tile0);
        }
        dwg_bound_font_tiles(guest.rdram(), c.definition);
        for (uint32_t i = 0; i < 16; ++i) {
            EXPECT_EQ(guest.word(c.list + i * 8 + 4), clamped_tile0) << "command " << i;
        }
    }
}

TEST(FontTileBounds, AFontWithoutAListIsLeftAlone) {
    Guest guest;
    // No list: the cell sides are not even looked at.
    guest.set_definition(definition_address, 0, 0, 0);
    guest.set_commands(list_address, {{set_tile, wrapping_tile0}});
    const auto before = guest.snapshot();
    dwg_bound_font_tiles(guest.rdram(), definition_address);
    EXPECT_TRUE(guest.snapshot() == before);
}

TEST(FontTileBounds, ClampsTheRenderTilesUpToTheEndOfTheList) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> commands;
        std::vector<uint32_t> second_words; // every command's second word afterwards
    };
    const uint32_t load_tile = 0x07014050u;    // tile 7: the load tile keeps its masks
    // Tile 3, palette 1, mirrors, shifts 15 and both masks 15, no clamps: the masks go, the clamps
    // come, the shifts, mirrors, palette and tile number stay.
    const uint32_t mirrored = 0x0317FDFFu;
    const uint32_t mirrored_clamped = 0x031C3F0Fu;
    const Case cases[] = {
        {"tile 0 wrapping", {{set_tile, wrapping_tile0}, {0xDF000000u, 0}}, {clamped_tile0, 0}},
        {"every field", {{set_tile, mirrored}, {0xDF000000u, 0}}, {mirrored_clamped, 0}},
        {"already clamped", {{set_tile, clamped_tile0}, {0xB8000000u, 0}}, {clamped_tile0, 0}},
        {"the load tile", {{set_tile, load_tile}, {set_tile, wrapping_tile0}, {0xDF000000u, 0}},
         {load_tile, clamped_tile0, 0}},
        {"other commands passed over",
         {{0xFD100000u, wrapping_tile0}, {0xF4000000u, wrapping_tile0}, {0xE7000000u, wrapping_tile0},
          {set_tile, wrapping_tile0}, {0xDF000000u, 0}},
         {wrapping_tile0, wrapping_tile0, wrapping_tile0, clamped_tile0, 0}},
        {"0xDF ends the walk", {{set_tile, wrapping_tile0}, {0xDF000000u, 0}, {set_tile, wrapping_tile0}},
         {clamped_tile0, 0, wrapping_tile0}},
        {"0xB8 ends the walk", {{0xB8000000u, 0}, {set_tile, wrapping_tile0}}, {0, wrapping_tile0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Guest guest;
        guest.set_definition(definition_address, list_address);
        guest.set_commands(list_address, c.commands);
        dwg_bound_font_tiles(guest.rdram(), definition_address);
        for (size_t i = 0; i < c.commands.size(); ++i) {
            EXPECT_EQ(guest.word(list_address + uint32_t(i) * 8), c.commands[i].first) << "command " << i;
            EXPECT_EQ(guest.word(list_address + uint32_t(i) * 8 + 4), c.second_words[i]) << "command " << i;
        }
        // Called again, nothing changes: a clamped tile is written with the same value.
        const auto once = guest.snapshot();
        dwg_bound_font_tiles(guest.rdram(), definition_address);
        EXPECT_TRUE(guest.snapshot() == once);
    }
}

TEST(FontTileBounds, WalksSixteenCommandsAndNoMore) {
    Guest guest;
    guest.set_definition(definition_address, list_address);
    for (uint32_t i = 0; i < 17; ++i) {
        guest.set_word(list_address + i * 8, set_tile);
        guest.set_word(list_address + i * 8 + 4, wrapping_tile0);
    }
    dwg_bound_font_tiles(guest.rdram(), definition_address);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(guest.word(list_address + i * 8 + 4), clamped_tile0) << "command " << i;
    }
    EXPECT_EQ(guest.word(list_address + 16 * 8 + 4), wrapping_tile0) << "the 17th command was walked";
}

} // namespace
} // namespace font_tile_bounds_test
