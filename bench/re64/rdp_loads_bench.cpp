// TMEM replay of the tallest tile load there is (16,384 rows: the 10.2 lower-right t ends at 65535)
// next to a load of only the C rows its row skipping keeps (ratio near 1: the skipped rows cost
// nothing), and that replay next to memcpy of the same bytes. 16-bit texels, 8 a row, a TMEM row of
// 2 words: C = 256 rows, 4 KiB written.
//
//   bench_re64_rdp_loads [rounds]

#include "bench_support/median.hpp"
#include "re64/hle/rdp.hpp"
#include "re64/state/state.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace RE64;

constexpr uint32_t Source = 0x100000;
constexpr uint32_t TallestRows = 16384;
constexpr uint32_t SkipBoundRows = 256;
constexpr uint32_t RowBytes = 16;
constexpr int Repeats = 2000;

LoadTile tileOf(uint32_t rows) {
    LoadTile tile;
    tile.siz = 2;
    tile.line = 2;
    tile.lrs = 7 << 2;
    tile.lrt = uint16_t((rows - 1) << 2);
    return tile;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    if (rounds <= 0) {
        std::fprintf(stderr, "usage: %s [rounds]\n", argv[0]);
        return 2;
    }
    std::unique_ptr<uint8_t[]> image(new uint8_t[RDRAM::DefaultSize]());
    for (uint32_t i = 0; i < TallestRows * RowBytes; ++i) {
        image[Source + i] = uint8_t(i * 31 + 7);
    }
    State state(image.get(), nullptr, nullptr);
    RDP& rdp = *state.rdp;
    const LoadTexture texture{Source, 0, 2, 8};
    const LoadTile tallest = tileOf(TallestRows);
    const LoadTile bound = tileOf(SkipBoundRows);
    // The bytes the bounded replay reads, as one run.
    std::vector<uint8_t> copied(SkipBoundRows * RowBytes);
    const uint8_t* sourceBytes = image.get() + Source + (TallestRows - SkipBoundRows) * RowBytes;

    const auto replay = [&](const LoadTile& tile) {
        return [&rdp, &texture, tile] {
            for (int r = 0; r < Repeats; ++r) {
                rdp.loadTileOperation(tile, texture, false);
            }
            return true;
        };
    };
    const auto copy = [&] {
        for (int r = 0; r < Repeats; ++r) {
            std::memcpy(copied.data(), sourceBytes, copied.size());
            asm volatile("" : : "r"(copied.data()) : "memory");
        }
        return true;
    };

    const double tallestMs = dwg::bench::median_ms(rounds, replay(tallest));
    const double boundMs = dwg::bench::median_ms(rounds, replay(bound));
    const double copyMs = dwg::bench::median_ms(rounds, copy);
    std::printf("replay of a %u-row tile load x %d: %.3f ms (median of %d)\n", TallestRows, Repeats, tallestMs, rounds);
    std::printf("replay of a %u-row tile load (the skip bound) x %d: %.3f ms\n", SkipBoundRows, Repeats, boundMs);
    std::printf("memcpy of the same %u bytes x %d: %.3f ms\n", SkipBoundRows * RowBytes, Repeats, copyMs);
    std::printf("ratio tallest / skip bound: %.2f\n", tallestMs / boundMs);
    std::printf("ratio replay / memcpy: %.1f\n", boundMs / copyMs);
    return 0;
}
