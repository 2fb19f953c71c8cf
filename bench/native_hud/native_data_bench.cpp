// Prints the median times of reading the game definitions from the synthetic 32 MiB game image,
// of reading that image's file and of hashing it with the project's SHA-256, and the ratios of the
// definitions' time to the other two.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support/median.hpp"
#include "native_hud/native_data.hpp"
#include "sha256/sha256.hpp"
#include "test_support/files.hpp"

int main() {
    const std::filesystem::path folder = DWG_NATIVE_ROM_DIR;
    std::string digest = dwg::test::read_file_text(folder / "native_rom.digest");
    digest.resize(digest.find('\n'));

    std::vector<uint8_t> image;
    const double read_ms = dwg::bench::median_ms(5, [&] {
        image = dwg::test::read_file_bytes(folder / "native_rom.bin");
        return image.size() == 0x2000000;
    });
    std::string hash;
    const double hash_ms = dwg::bench::median_ms(5, [&] {
        RE64::ProfilerDetail::Sha256 sha;
        sha.update(image);
        hash = sha.hex();
        return hash.size() == 64;
    });
    const double initialize_ms = dwg::bench::median_ms(9, [&] {
        dwg::native_data::initialize(image, digest);
        return dwg::native_data::get().actor_pickups.size() == 200;
    });

    std::printf("native definitions: %.3f ms\n", initialize_ms);
    std::printf("read 32 MiB image:  %.3f ms (definitions / read = %.3f)\n", read_ms, initialize_ms / read_ms);
    std::printf("SHA-256 of image:   %.3f ms (definitions / hash = %.3f)\n", hash_ms, initialize_ms / hash_ms);
    return 0;
}
