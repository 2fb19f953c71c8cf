// Prints the native font pack's preparation on a good pack (a cached start: the ROM check, then one
// read and one hash of the pack) next to reading the same file and hashing it once, with and without
// one hash of the ROM, and the whole in-memory build from the synthetic game
// image next to its font walk alone, all in the same run.

#include <xxhash.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "bench_support/median.hpp"
#include "pack_images.hpp"
#include "test_support/files.hpp"
#include "texture_packs/font_pack.hpp"
#include "texture_packs/rom_tiles.hpp"

int main() {
    namespace fs = std::filesystem;
    const std::vector<uint8_t> rom = dwg::test::read_file_bytes(fs::path(DWG_NATIVE_ROM_DIR) / "native_rom.bin");
    dwg::profile::GameProfile game = texture_test::profile_for(rom);

    std::vector<uint8_t> pack;
    const double build_ms = dwg::bench::median_ms(3, [&] {
        pack = dwg::textures::make_font_pack(game, rom);
        return !pack.empty();
    });
    const double walk_ms = dwg::bench::median_ms(3, [&] {
        int cells = 0;
        dwg::textures::visit_font_tiles(game, rom, [&](dwg::textures::FontTile&&) { ++cells; });
        return cells == 4 * 256;
    });
    std::printf("make_font_pack: %.1f ms   its font walk alone: %.1f ms   ratio %.1f\n", build_ms, walk_ms,
                build_ms / walk_ms);

    game.font_pack = dwg::profile::PackIdentity{pack.size(), XXH3_64bits(pack.data(), pack.size())};
    dwg::test::TempFolder app("font-pack-bench");
    const fs::path path = dwg::textures::prepare_font_pack(game, rom, app.path());
    const double prepare_ms = dwg::bench::median_ms(15, [&] {
        return dwg::textures::prepare_font_pack(game, rom, app.path()) == path;
    });
    const double read_ms = dwg::bench::median_ms(15, [&] {
        const std::vector<uint8_t> bytes = dwg::test::read_file_bytes(path);
        return XXH3_64bits(bytes.data(), bytes.size()) == game.font_pack->xxh3;
    });
    // Preparation first checks the ROM: one XXH3-64 pass over the whole image.
    const double rom_ms = dwg::bench::median_ms(15, [&] { return XXH3_64bits(rom.data(), rom.size()) == *game.rom_xxh3; });
    std::printf("prepare_font_pack on a good %zu-byte pack: %.2f ms   reading and hashing it once: %.2f ms   plus "
                "hashing the %zu-byte ROM: %.2f ms   ratio %.2f\n",
                pack.size(), prepare_ms, read_ms, rom.size(), read_ms + rom_ms, prepare_ms / (read_ms + rom_ms));
    return 0;
}
