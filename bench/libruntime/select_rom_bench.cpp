// Times recomp::select_rom on a 32 MiB little-endian image (read, byte-order conversion, digest,
// durable write) next to xxhsum and cp of the same file, measured in the same run.
// Usage: bench_select_rom [rounds]
#include "recomp/game.hpp"
#include "recomp/rom.hpp"

#include "bench_support/median.hpp"
#include "test_support/run_program.hpp"

#include <xxhash.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr size_t image_size = 32 * 1024 * 1024;

// Output is captured and dropped.
bool run(const std::vector<std::string>& argv) {
    const dwg::test::ProgramResult result = dwg::test::run_program(argv);
    return result.exited && result.status == 0;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    char folder_template[] = "/tmp/select-rom-bench.XXXXXX";
    if (mkdtemp(folder_template) == nullptr) {
        return 1;
    }
    fs::path folder = folder_template;

    std::vector<uint8_t> image(image_size);
    uint32_t state = 12345;
    for (auto& byte : image) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    const uint8_t mark[4] = {0x80, 0x37, 0x12, 0x40};
    std::copy(mark, mark + 4, image.begin());
    uint64_t digest = XXH3_64bits(image.data(), image.size());
    std::vector<uint8_t> little = image;
    recomp::byteswap_data(little, 3);
    fs::path source = folder / "rom.n64";
    std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(little.data()), little.size());

    recomp::GameEntry entry;
    entry.rom_digest = digest;
    entry.display_name = "Benchmark";
    entry.game_id = u8"bench";
    entry.rom_size = image_size;
    entry.accept_other_byte_orders = true;
    recomp::register_game(entry);
    recomp::register_config_path(folder);

    // Warm the page cache so every measurement starts from the same place.
    run({"cat", source.string()});

    double select = dwg::bench::median_ms(rounds, [&] { return recomp::select_rom(source, u8"bench") == recomp::RomCheck::accepted; });
    double xxhsum = dwg::bench::median_ms(rounds, [&] { return run({"xxhsum", "-H3", source.string()}); });
    double cp = dwg::bench::median_ms(rounds, [&] { return run({"cp", source.string(), (folder / "copy.n64").string()}); });
    double cp_sync = dwg::bench::median_ms(rounds, [&] {
        return run({"cp", source.string(), (folder / "copy.n64").string()}) && run({"sync", (folder / "copy.n64").string()});
    });

    std::printf("select_rom of a 32 MiB little-endian image, median of %d rounds\n", rounds);
    std::printf("  select_rom (read, swap, digest, durable write): %8.2f ms\n", select);
    std::printf("  xxhsum -H3                                    : %8.2f ms  (select_rom / xxhsum = %.2f)\n", xxhsum,
                select / xxhsum);
    std::printf("  cp                                            : %8.2f ms  (select_rom / cp = %.2f)\n", cp, select / cp);
    std::printf("  cp + sync of the copy                         : %8.2f ms  (select_rom / (cp + sync) = %.2f)\n",
                cp_sync, select / cp_sync);

    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
