// One frame of the texture map as the renderer drives it: `use` of each of 2,000 slots and one
// `evict`, next to 2,000 std::unordered_map lookups of the same hashes in the same run. The ratio is
// the cost of the use marks and the eviction walk over a plain hash lookup.
// And one frame of texture-cache reads: a read epoch acquired and released around `useTexture` of the
// same 2,000 slots, next to as many lookups each under a std::mutex: the cost of the use marks and
// the epoch's collection over a plain locked hash lookup.

#include "texture_cache_rig.hpp"

#include "re64/textures/texture_cache.hpp"
#include "re64/textures/texture_map.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t Slots = 2000;

std::vector<uint64_t> slotHashes() {
    std::mt19937_64 random(167);
    std::vector<uint64_t> hashes(Slots);
    for (uint64_t& hash : hashes) {
        hash = random();
    }
    return hashes;
}

void UseAndEvictPerFrame(benchmark::State& state) {
    const std::vector<uint64_t> hashes = slotHashes();
    RE64::TextureMap map;
    for (const uint64_t hash : hashes) {
        auto* texture = new RE64::Texture;
        texture->width = 32;
        texture->height = 32;
        map.add(hash, 0, texture);
    }
    uint64_t frame = 1;
    std::vector<uint64_t> evicted;
    for (auto _ : state) {
        for (const uint64_t hash : hashes) {
            uint32_t index = 0;
            RE64::float2 scale;
            RE64::float3 dimensions;
            bool replaced = false, mipmaps = false, shifted = false;
            benchmark::DoNotOptimize(map.use(hash, frame, index, scale, dimensions, replaced, mipmaps, shifted));
            benchmark::DoNotOptimize(index);
        }
        benchmark::DoNotOptimize(map.evict(frame, evicted));
        frame++;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Slots);
}
BENCHMARK(UseAndEvictPerFrame);

void UnorderedMapLookupsPerFrame(benchmark::State& state) {
    const std::vector<uint64_t> hashes = slotHashes();
    std::unordered_map<uint64_t, uint32_t> slots;
    for (uint32_t i = 0; i < Slots; i++) {
        slots[hashes[i]] = i;
    }
    for (auto _ : state) {
        for (const uint64_t hash : hashes) {
            benchmark::DoNotOptimize(slots.find(hash)->second);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Slots);
}
BENCHMARK(UnorderedMapLookupsPerFrame);

void UseTexturesPerFrame(benchmark::State& state) {
    const std::vector<uint64_t> hashes = slotHashes();
    re64_bench::TextureCacheRig rig;
    RE64::TextureCache& cache = *rig.cache;
    for (const uint64_t hash : hashes) {
        auto texture = std::make_unique<RE64::Texture>();
        texture->width = 32;
        texture->height = 32;
        cache.publishTexture(hash, 0, std::move(texture));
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
