// One frame of texture reads as the renderer makes them: a read epoch acquired and released around
// `useTexture` of each of 2,000 cached slots, next to 2,000 std::unordered_map lookups of the same
// hashes, each under a std::mutex, in the same run. The ratio is the cost of the use marks and the
// epoch's collection over a plain locked hash lookup.

#include "re64/texture_cache.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <mutex>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t Slots = 2000;

std::vector<uint64_t> slotHashes() {
    std::mt19937_64 random(171);
    std::vector<uint64_t> hashes(Slots);
    for (uint64_t& hash : hashes) {
        hash = random();
    }
    return hashes;
}

void UseTexturesPerFrame(benchmark::State& state) {
    const std::vector<uint64_t> hashes = slotHashes();
    RE64::TextureCache cache;
    {
        std::lock_guard lock(cache.textureMapMutex);
        for (const uint64_t hash : hashes) {
            auto* texture = new RE64::Texture;
            texture->width = 32;
            texture->height = 32;
            cache.textureMap.add(hash, 0, texture);
        }
    }
    uint64_t frame = 1;
    for (auto _ : state) {
        const uint64_t epoch = cache.acquireTextureRead();
        for (const uint64_t hash : hashes) {
            uint32_t index = 0;
            benchmark::DoNotOptimize(cache.useTexture(hash, frame, index));
            benchmark::DoNotOptimize(index);
        }
        cache.releaseTextureRead(epoch);
        frame++;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Slots);
}
BENCHMARK(UseTexturesPerFrame);

void LockedUnorderedMapLookupsPerFrame(benchmark::State& state) {
    const std::vector<uint64_t> hashes = slotHashes();
    std::unordered_map<uint64_t, uint32_t> slots;
    std::mutex mutex;
    for (uint32_t i = 0; i < Slots; i++) {
        slots[hashes[i]] = i;
    }
    for (auto _ : state) {
        for (const uint64_t hash : hashes) {
            std::lock_guard lock(mutex);
            benchmark::DoNotOptimize(slots.find(hash)->second);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Slots);
}
BENCHMARK(LockedUnorderedMapLookupsPerFrame);

} // namespace
