// Prints the pack preparation's inspection of a 1 GiB pack (a genuine pack without a receipt:
// hashed once, then recorded) next to `xxhsum -H3` of the same file, and `installed_pack` on the
// installed pack next to one stat(2) of it, all in the same run.

#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_support/median.hpp"
#include "pack_images.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"
#include "texture_packs/pack_preparation.hpp"

int main() {
    namespace fs = std::filesystem;
    const std::vector<uint8_t>& rom = texture_test::many_tiles_rom();
    dwg::profile::GameProfile game = texture_test::profile_for(rom);
    dwg::test::TempFolder app("pack-preparation-bench");
    const fs::path pack = dwg::textures::pack_path(app.path());
    fs::create_directories(pack.parent_path());
    {
        std::FILE* file = std::fopen(pack.c_str(), "wb");
        std::vector<uint32_t> block(1 << 18);
        std::mt19937 random(7);
        for (int i = 0; i < 1024; ++i) {
            for (uint32_t& word : block) word = random();
            std::fwrite(block.data(), sizeof(uint32_t), block.size(), file);
        }
        if (file == nullptr || std::fclose(file) != 0) return 1;
    }
    std::string digest;
    const double xxhsum_ms = dwg::bench::median_ms(3, [&] {
        const dwg::test::ProgramResult r = dwg::test::run_program({"xxhsum", "-H3", pack.string()});
        digest = r.out.substr(r.out.rfind(' ') + 1, 16);
        return r.status == 0;
    });
    game.enhanced_pack = dwg::profile::PackIdentity{fs::file_size(pack), std::stoull(digest, nullptr, 16)};
    const double inspect_ms = dwg::bench::median_ms(3, [&] {
        fs::remove(pack.parent_path() / "coordinate-v7.installed");
        return dwg::textures::prepare_pack(game, rom, app.path(), {}, {}, {}) == pack;
    });
    std::printf("inspection of a 1 GiB pack: %.1f ms   xxhsum -H3 of it: %.1f ms   ratio %.2f\n", inspect_ms, xxhsum_ms,
                inspect_ms / xxhsum_ms);
    if (dwg::textures::installed_pack(game, app.path()) != pack) return 1;
    const double installed_ns = dwg::bench::median_ns_per_call(2000, [&] {
        if (dwg::textures::installed_pack(game, app.path()).empty()) std::abort();
    });
    const double stat_ns = dwg::bench::median_ns_per_call(2000, [&] {
        struct stat s {};
        if (::stat(pack.c_str(), &s) != 0) std::abort();
    });
    std::printf("installed_pack: %.0f ns   one stat of the pack: %.0f ns   ratio %.1f\n", installed_ns, stat_ns,
                installed_ns / stat_ns);
    return 0;
}
