// A game's microcode builds reaching the renderer's database: once per build however often a game
// is registered, refused whole when a family has no command table.

#include "game_profile/microcode.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using dwg::profile::GameProfile;
using dwg::profile::GraphicsMicrocode;

// The text-segment entry of that size and digest; null when the database has none.
const RE64::GBISegment* text_entry(uint32_t size, uint64_t hash) {
    for (const RE64::GBISegment& segment : RE64::productionGBIDatabase().textSegments) {
        if (segment.size == size && segment.hash == hash) return &segment;
    }
    return nullptr;
}

GameProfile with_builds(std::span<const GraphicsMicrocode> builds) {
    GameProfile profile;
    profile.id = "synthetic";
    profile.graphics_microcode = builds;
    return profile;
}

TEST(GraphicsMicrocode, ABuildIsAddedOnceHoweverOftenItsGameRegisters) {
    static constexpr GraphicsMicrocode builds[] = {
        {"synthetic F3DEX2", "F3DEX2", 0x1410, 0x0123456789ABCDEFull, 0x3F0, 0x0FEDCBA987654321ull}};
    const GameProfile profile = with_builds(builds);
    const size_t before = RE64::productionGBIDatabase().textSegments.size();

    dwg::profile::register_graphics_microcode(profile);
    dwg::profile::register_graphics_microcode(profile); // a second game start, or a second entry
    const RE64::GBISegment* entry = text_entry(0x1410, 0x0123456789ABCDEFull);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->instances.size(), 1u);
    EXPECT_EQ(entry->instances[0]->family, *RE64::gbiFamilyNamed("F3DEX2"));
    EXPECT_EQ(RE64::productionGBIDatabase().textSegments.size(), before + 1);
    EXPECT_NO_THROW(RE64::productionGBIDatabase().check());

    const auto rows = dwg::profile::microcode_rows(profile);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "synthetic F3DEX2");
    EXPECT_EQ(rows[0].dataSize, 0x3F0u);
    EXPECT_EQ(rows[0].dataHash, 0x0FEDCBA987654321ull);
}

TEST(GraphicsMicrocode, AnUnknownFamilyRefusesTheWholeProfile) {
    static constexpr GraphicsMicrocode builds[] = {
        {"known", "F3DEX2", 0x1420, 0x1111ull, 0x3F0, 0x2222ull},
        {"unknown", "F3DEX9", 0x1430, 0x3333ull, 0x3F0, 0x4444ull}};
    const size_t before = RE64::productionGBIDatabase().textSegments.size();
    try {
        dwg::profile::register_graphics_microcode(with_builds(builds));
        FAIL() << "no refusal";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
                     "Profile synthetic names graphics microcode family \"F3DEX9\", which has no command table");
    }
    EXPECT_EQ(RE64::productionGBIDatabase().textSegments.size(), before);
    EXPECT_EQ(text_entry(0x1420, 0x1111ull), nullptr);
}

} // namespace
