// The test cartridge carries the synthetic texture banks, number sheets and fonts at the game's ROM
// offsets: its image, checked against its own profile, walks clean with every walk; its profile's
// enhanced pack identity is the one of the pack the identity tool wrote from it at build time, and
// its font pack identity the one of the font pack built from it.

#include <gtest/gtest.h>

#include <xxhash.h>

#include "cart_profile.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"
#include "texture_packs/font_pack.hpp"
#include "texture_packs/rom_tiles.hpp"

namespace {

TEST(CartridgeTextures, TheCartridgeImageWalksClean) {
    const std::vector<uint8_t> rom = dwg::test::read_file_bytes(std::filesystem::path(DWG_TEST_CART_DIR) / "cart.z64");
    const dwg::profile::GameProfile& game = dwg::test_cartridge::cart_profile();
    int tiles = 0, sheets = 0, cells = 0;
    dwg::textures::visit_bank_tiles(game, rom, [&](dwg::textures::BankTile&&) { ++tiles; });
    dwg::textures::visit_number_tiles(game, rom, [&](dwg::textures::BankTile&&, uint32_t) { ++sheets; });
    dwg::textures::visit_font_tiles(game, rom, [&](dwg::textures::FontTile&&) { ++cells; });
    EXPECT_GT(tiles, 20);
    EXPECT_EQ(sheets, 2);
    EXPECT_EQ(cells, 4 * 256);
}

TEST(CartridgeTextures, TheProfilesPackIdentityIsThePackTheToolWrote) {
    const std::filesystem::path pack = std::filesystem::path(DWG_TEST_CART_DIR) / "texture_pack.rtz";
    const std::optional<dwg::profile::PackIdentity> identity = dwg::test_cartridge::cart_profile().enhanced_pack;
    ASSERT_TRUE(identity.has_value());
    const dwg::test::ProgramResult size = dwg::test::run_program({"stat", "-c", "%s", pack.string()});
    const dwg::test::ProgramResult digest = dwg::test::run_program({"xxhsum", "-H3", pack.string()});
    ASSERT_EQ(size.status, 0);
    ASSERT_EQ(digest.status, 0);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(identity->xxh3));
    EXPECT_EQ(size.out, std::to_string(identity->size) + "\n");
    EXPECT_EQ(digest.out, "XXH3 (" + pack.string() + ") = " + hex + "\n");
    const std::vector<uint8_t> rom = dwg::test::read_file_bytes(std::filesystem::path(DWG_TEST_CART_DIR) / "cart.z64");
    const std::vector<uint8_t> fonts = dwg::textures::make_font_pack(dwg::test_cartridge::cart_profile(), rom);
    const std::optional<dwg::profile::PackIdentity> font_identity = dwg::test_cartridge::cart_profile().font_pack;
    ASSERT_TRUE(font_identity.has_value());
    EXPECT_EQ(font_identity->size, fonts.size());
    EXPECT_EQ(font_identity->xxh3, XXH3_64bits(fonts.data(), fonts.size()));
    char font_hex[17];
    std::snprintf(font_hex, sizeof font_hex, "%016llx", static_cast<unsigned long long>(font_identity->xxh3));
    EXPECT_EQ(dwg::test::read_file_text(std::filesystem::path(DWG_TEST_CART_DIR) / "texture_pack.identity"),
              std::to_string(identity->size) + " " + hex + "\n" + std::to_string(fonts.size()) + " " + font_hex + "\n");
}

} // namespace
