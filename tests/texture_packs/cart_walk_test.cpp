// The test cartridge carries the synthetic texture banks, number sheets and fonts at the game's ROM
// offsets: its image, checked against its own profile, walks clean with every walk.

#include <gtest/gtest.h>

#include "cart_profile.hpp"
#include "test_support/files.hpp"
#include "texture_packs/rom_tiles.hpp"

namespace {

TEST(CartridgeTextures, TheCartridgeImageWalksClean) {
    const std::vector<uint8_t> rom = dwg::test::read_file_bytes(std::filesystem::path(DWG_TEST_CART_DIR) / "cart.z64");
    const dwg::profile::GameProfile& game = cart_test::cart_profile();
    int tiles = 0, sheets = 0, cells = 0;
    dwg::textures::visit_bank_tiles(game, rom, [&](dwg::textures::BankTile&&) { ++tiles; });
    dwg::textures::visit_number_tiles(game, rom, [&](dwg::textures::BankTile&&, uint32_t) { ++sheets; });
    dwg::textures::visit_font_tiles(game, rom, [&](dwg::textures::FontTile&&) { ++cells; });
    EXPECT_GT(tiles, 20);
    EXPECT_EQ(sheets, 2);
    EXPECT_EQ(cells, 4 * 256);
}

} // namespace
