// Draw-call keys for the presets' per-draw lookup: hash() of 20,000 keys and fromDrawCall of 20,000
// calls of two tiles each, next to XXH3-64 over the same 88-byte key images alone.

#include "re64/draw_call_key.hpp"
#include "re64/state.hpp"

#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <vector>

namespace {

using namespace RE64;

constexpr uint32_t Keys = 20000;

struct Calls {
    DrawData data;
    std::vector<DrawCall> calls;

    Calls() {
        for (uint32_t i = 0; i < Keys; ++i) {
            DrawCall& call = calls.emplace_back();
            call.colorCombiner = {0x00FFFFFF, 0xFC121824u + i};
            call.otherMode = {0x0C184240u ^ i, 0xEF002CF0u};
            call.geometryMode = 0x00220405u;
            call.tileIndex = 2 * i;
            call.tileCount = 2;
            for (int t = 0; t < 2; ++t) {
                data.callTiles.emplace_back().textureHash = 0x9E3779B97F4A7C15ull * (2 * i + t + 1);
            }
        }
    }
};

const Calls& calls() {
    static const Calls made;
    return made;
}

std::vector<DrawCallKey> keys() {
    std::vector<DrawCallKey> out;
    for (const DrawCall& call : calls().calls) {
        out.push_back(DrawCallKey::fromDrawCall(call, calls().data));
    }
    return out;
}

void KeyHash(benchmark::State& bench) {
    const std::vector<DrawCallKey> all = keys();
    for (auto _ : bench) {
        uint64_t sum = 0;
        for (const DrawCallKey& key : all) {
            sum += key.hash();
        }
        benchmark::DoNotOptimize(sum);
    }
    bench.SetItemsProcessed(bench.iterations() * Keys);
}
BENCHMARK(KeyHash);

void KeyFromDrawCall(benchmark::State& bench) {
    const Calls& made = calls();
    for (auto _ : bench) {
        uint64_t sum = 0;
        for (const DrawCall& call : made.calls) {
            sum += DrawCallKey::fromDrawCall(call, made.data).tmemHashes[1];
        }
        benchmark::DoNotOptimize(sum);
    }
    bench.SetItemsProcessed(bench.iterations() * Keys);
}
BENCHMARK(KeyFromDrawCall);

// The reference: XXH3 over the images, made beforehand.
void XXH3OverKeyImages(benchmark::State& bench) {
    std::vector<DrawCallKey::Image> images;
    for (const DrawCallKey& key : keys()) {
        images.push_back(key.image());
    }
    for (auto _ : bench) {
        uint64_t sum = 0;
        for (const DrawCallKey::Image& image : images) {
            sum += XXH3_64bits(image.data(), image.size());
        }
        benchmark::DoNotOptimize(sum);
    }
    bench.SetItemsProcessed(bench.iterations() * Keys);
}
BENCHMARK(XXH3OverKeyImages);

} // namespace

BENCHMARK_MAIN();
