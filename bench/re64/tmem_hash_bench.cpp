// The TMEM replacement hash of a 32 x 32 16-bit load and of a 64 x 64 4-bit TLUT load (palette entries
// picked by the texels), each next to one XXH3-64 pass over the 4,096-byte image in the same run:
// the hash should cost little more than the hashing itself.

#include "re64/tmem_hasher.hpp"

#include <benchmark/benchmark.h>

#include <xxhash.h>

#include <array>
#include <random>

namespace {

const std::array<uint8_t, 4096>& image() {
    static const std::array<uint8_t, 4096> bytes = [] {
        std::array<uint8_t, 4096> made;
        std::mt19937 rng(138);
        for (uint8_t& b : made) {
            b = uint8_t(rng());
        }
        return made;
    }();
    return bytes;
}

void hashLoad(benchmark::State& state, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t width, uint16_t height,
              uint32_t tlut) {
    RE64::LoadTile tile;
    tile.fmt = fmt;
    tile.siz = siz;
    tile.line = line;
    tile.palette = 3;
    const uint8_t* tmem = image().data();
    for (auto _ : state) {
        benchmark::DoNotOptimize(RE64::TMEMHasher::hash(tmem, tile, width, height, tlut, RE64::TMEMHasher::CurrentVersion));
    }
}

void Hash16BitLoad32x32(benchmark::State& state) { hashLoad(state, 0, 2, 8, 32, 32, 0); }
BENCHMARK(Hash16BitLoad32x32);

void Hash4BitTLUTLoad64x64(benchmark::State& state) { hashLoad(state, 2, 0, 4, 64, 64, 2); }
BENCHMARK(Hash4BitTLUTLoad64x64);

// 8-bit indices, for comparison: every texel's byte is marked before the used entries are gathered.
void Hash8BitTLUTLoad32x64(benchmark::State& state) { hashLoad(state, 2, 1, 4, 32, 64, 2); }
BENCHMARK(Hash8BitTLUTLoad32x64);

void OneXXH3Over4096Bytes(benchmark::State& state) {
    const uint8_t* tmem = image().data();
    for (auto _ : state) {
        benchmark::DoNotOptimize(XXH3_64bits(tmem, 4096));
    }
}
BENCHMARK(OneXXH3Over4096Bytes);

} // namespace
