// The bank walk's keys are the renderer's: a few tiles of every format, their frames loaded again by
// the renderer's own block load (re64_test::TMEMLoads) and hashed by the renderer's hasher and by the
// independent Python model, give the walk's hash at every level.

#include <gtest/gtest.h>

#include <xxhash.h>

#include <set>
#include <string_view>

#include "game_profile/game_profile.hpp"
#include "re64/tmem_hasher.hpp"
#include "test_support/files.hpp"
#include "texture_packs/rom_tiles.hpp"
#include "tmem_hash_support.hpp"
#include "tmem_loads.hpp"

namespace {

namespace tex = dwg::textures;

constexpr uint8_t formats[7] = {0, 0, 4, 4, 3, 3, 3};
constexpr uint8_t sizes[7] = {3, 2, 1, 0, 2, 1, 0};

TEST(RomTilesRenderer, TheRenderersLoadsAndTheModelGiveTheWalksHashes) {
    const std::vector<uint8_t> rom =
        dwg::test::read_file_bytes(std::filesystem::path(DWG_NATIVE_ROM_DIR) / "native_rom.bin");
    dwg::profile::GameProfile game = dwg::profile::test_profile();
    game.rom_xxh3 = XXH3_64bits(rom.data(), rom.size());

    std::vector<tmem_hash_test::ModelCase> cases;
    std::vector<uint64_t> walked;
    std::set<uint32_t> codes;
    re64_test::TMEMLoads loads; // one frame state for every load: making one is the costly part
    tex::visit_bank_tiles(game, rom, [&](tex::BankTile&& tile) {
        if (tile.bank != 0 || tile.frame != 0 || tile.texture > 8) return;
        const uint32_t code = tile.header[2] & 0xF;
        const uint32_t width = tile.header[0], height = tile.header[1];
        const uint32_t levels = tile.header[27] == 0 ? 1 : tile.header[27];
        uint64_t texels = 0;
        for (uint32_t l = 0; l < levels; ++l) texels += uint64_t{width >> l} * (height >> l);
        const uint8_t siz = sizes[code];
        // The frame as one block load without row swaps: 32-bit texels, or 16-bit words.
        const uint64_t units = std::min<uint64_t>(siz == 3 ? texels : siz == 2 ? texels : siz == 1 ? (texels + 1) / 2
                                                                                              : (texels + 3) / 4,
                                                  2048);
        const uint64_t load = (units * (siz == 3 ? 4 : 2) + 7) / 8 * 8;
        constexpr uint32_t address = 0x100000;
        loads.fillTMEM(0);
        loads.image().storeBytes(address, std::string_view(reinterpret_cast<const char*>(tile.source.data()), load));
        const uint8_t load_siz = siz == 3 ? 3 : 2;
        RE64::LoadTile block = re64_test::TMEMLoads::tileLoad(formats[code], load_siz, 0, 0, 1, 1);
        block.lrs = uint16_t(load / (siz == 3 ? 4 : 2) - 1);
        block.lrt = 0;
        loads.loadBlock(block, {address, formats[code], load_siz, 1});

        // The level's tile, at the address the levels before it leave.
        const uint32_t row_bytes = siz == 3 ? width * 2 : (width << siz) >> 1;
        uint64_t at = 0;
        for (uint32_t l = 0; l < tile.level; ++l) at += uint64_t(((row_bytes >> l) + 7) >> 3) * (height >> l) * 8;
        const RE64::LoadTile level = tmem_hash_test::tileOf(formats[code], siz,
                                                            uint16_t(((row_bytes >> tile.level) + 7) >> 3), uint16_t(at / 8));
        const auto w = uint16_t(tile.image.width), h = uint16_t(tile.image.height);
        EXPECT_EQ(RE64::TMEMHasher::hash(loads.tmem().data(), level, w, h, 0, 6), tile.hash)
            << "texture " << tile.texture << " level " << tile.level;
        cases.push_back({{loads.tmem().begin(), loads.tmem().end()}, level, w, h, 0, 6});
        walked.push_back(tile.hash);
        codes.insert(code);
    });
    EXPECT_EQ(codes.size(), 7u); // every format
    EXPECT_EQ(tmem_hash_test::modelHashes(cases), walked);
}

} // namespace
