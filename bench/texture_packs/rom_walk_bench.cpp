// Prints the median time of a full bank walk of the synthetic game image next to one XXH3-64 pass
// over its 32 MiB, and their ratio.

#include <cstdio>
#include <vector>

#include <xxhash.h>

#include "bench_support/median.hpp"
#include "game_profile/game_profile.hpp"
#include "test_support/files.hpp"
#include "texture_packs/rom_tiles.hpp"

int main() {
    const std::vector<uint8_t> rom = dwg::test::read_file_bytes(std::filesystem::path(DWG_NATIVE_ROM_DIR) / "native_rom.bin");
    dwg::profile::GameProfile game = dwg::profile::test_profile();
    uint64_t digest = 0;
    const double hash_ms = dwg::bench::median_ms(9, [&] {
        digest = XXH3_64bits(rom.data(), rom.size());
        return digest != 0;
    });
    game.rom_xxh3 = digest;
    std::size_t tiles = 0;
    const double walk_ms = dwg::bench::median_ms(9, [&] {
        tiles = 0;
        dwg::textures::visit_bank_tiles(game, rom, [&](dwg::textures::BankTile&&) { ++tiles; });
        return tiles > 0;
    });
    std::printf("bank walk (%zu tiles): %.3f ms   XXH3-64 of 32 MiB: %.3f ms   ratio %.2f\n", tiles, walk_ms, hash_ms,
                walk_ms / hash_ms);
    return 0;
}
