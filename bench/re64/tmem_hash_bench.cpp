// The TMEM replacement hash of a 32 x 32 16-bit load and of a 64 x 64 4-bit TLUT load (palette entries
// picked by the texels), each next to one XXH3-64 pass over the 4,096-byte image in the same run:
// the hash should cost little more than the hashing itself. The texture manager's upload of a load
// it already uploaded (the hash and a look-up in its set) runs next to the hash of the same load:
// the set should add little.

#include "re64/state/state.hpp"
#include "re64/frame/texture_lookup.hpp"
#include "re64/textures/texture_manager.hpp"
#include "re64/tmem_hasher.hpp"
#include "re64/textures/tmem_upload_queue.hpp"

#include <benchmark/benchmark.h>

#include <xxhash.h>

#include <algorithm>
#include <array>
#include <random>
#include <stdexcept>
#include <vector>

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

// Takes the first upload; any later one would mean the manager queued a known hash.
class CountingQueue final : public RE64::TextureLookup, public RE64::TMEMUploadQueue {
public:
    bool useTexture(uint64_t, uint64_t, uint32_t&) override { return false; }
    rhi::RenderTexture* getTexture(uint32_t) override { return nullptr; }
    void queueGPUUploadTMEM(uint64_t, uint64_t, const uint8_t*, int32_t, int32_t, int32_t, uint32_t,
                            const RE64::LoadTile&, bool) override {
        ++queued;
    }
    uint64_t queued = 0;
};

// The 32 x 32 16-bit load of Hash16BitLoad32x32, uploaded once before the loop, among 1,000 other
// uploaded hashes.
void UploadTextureAlreadyUploaded32x32(benchmark::State& state) {
    std::vector<uint8_t> rdram(0x1000);
    uint32_t miInterrupt = 0;
    RE64::State frame(rdram.data(), &miInterrupt, nullptr);
    std::copy(image().begin(), image().end(), frame.rdp->tmem.begin());
    RE64::TextureManager& manager = frame.ownedTextureManager;
    CountingQueue queue;
    for (uint16_t other = 1; other <= 1000; ++other) {
        manager.uploadEmpty(frame, &queue, 1, 8, 8, other);
    }
    RE64::LoadTile tile;
    tile.siz = 2;
    tile.line = 8;
    tile.palette = 3;
    manager.uploadTexture(frame, tile, &queue, 1, 32, 32, 0);
    const uint64_t before = queue.queued;
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.uploadTexture(frame, tile, &queue, 2, 32, 32, 0));
    }
    if (queue.queued != before) {
        state.SkipWithError("a known hash was queued again");
    }
}
BENCHMARK(UploadTextureAlreadyUploaded32x32);

void OneXXH3Over4096Bytes(benchmark::State& state) {
    const uint8_t* tmem = image().data();
    for (auto _ : state) {
        benchmark::DoNotOptimize(XXH3_64bits(tmem, 4096));
    }
}
BENCHMARK(OneXXH3Over4096Bytes);

} // namespace
