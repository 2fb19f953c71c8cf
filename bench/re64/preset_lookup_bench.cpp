// The presets' per-draw work over a frame of 20,000 draw calls of two tiles each, in one run next to
// XXH3-64 over the same 88-byte key images alone:
// - DrawCallKey::fromDrawCall and DrawCallKey::hash over the frame's calls and keys;
// - the draw-call library's lookup of the frame's keys (distinct keys, evaluated once and then
//   answered from the cache), with an empty library and with 50 presets naming 10 materials.

#include "re64/frame/draw_call_key.hpp"
#include "re64/tools/preset_draw_call_library.hpp"
#include "re64/state/state.hpp"

#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <string>
#include <vector>

namespace {

using namespace RE64;

constexpr uint32_t Draws = 20000;

struct Frame {
    DrawData data;
    std::vector<DrawCall> calls;
    std::vector<DrawCallKey> keys;

    Frame() {
        for (uint32_t i = 0; i < Draws; ++i) {
            DrawCall& call = calls.emplace_back();
            call.colorCombiner = {0x00FFFFFF, 0xFC121824u + (i & 0xFF)};
            call.otherMode = {0x0C184240u ^ (i & 0x30), 0xEF002CF0u};
            call.geometryMode = 0x00220405u;
            call.tileIndex = 2 * i;
            call.tileCount = 2;
            data.callTiles.emplace_back().textureHash = 0x9E3779B97F4A7C15ull * (i + 1);
            data.callTiles.emplace_back().textureHash = i % 3 == 0 ? 0 : 0xC2B2AE3D27D4EB4Full * (i + 1);
            keys.push_back(DrawCallKey::fromDrawCall(call, data));
        }
    }
};

const Frame& frame() {
    static const Frame made;
    return made;
}

void KeyFromDrawCall(benchmark::State& bench) {
    const Frame& f = frame();
    for (auto _ : bench) {
        uint64_t sum = 0;
        for (const DrawCall& call : f.calls) {
            sum += DrawCallKey::fromDrawCall(call, f.data).tmemHashes[1];
        }
        benchmark::DoNotOptimize(sum);
    }
    bench.SetItemsProcessed(bench.iterations() * Draws);
}
BENCHMARK(KeyFromDrawCall);

void KeyHash(benchmark::State& bench) {
    for (auto _ : bench) {
        uint64_t sum = 0;
        for (const DrawCallKey& key : frame().keys) {
            sum += key.hash();
        }
        benchmark::DoNotOptimize(sum);
    }
    bench.SetItemsProcessed(bench.iterations() * Draws);
}
BENCHMARK(KeyHash);

void lookups(benchmark::State& bench, uint32_t presets) {
    const std::vector<DrawCallKey>& keys = frame().keys;
    PresetMaterialLibrary materials;
    PresetDrawCallLibrary library;
    for (uint32_t p = 0; p < presets; ++p) {
        const std::string material = "material " + std::to_string(p % 10);
        materials.presetMap[material].description.enabledAttributes = 0x100;
        PresetDrawCall& preset = library.presetMap["preset " + std::to_string(p)];
        preset.key = keys[p * 97];
        preset.mask = DrawCallMask().defaultAll();
        preset.materialPresetName = material;
    }
    size_t found = 0;
    for (auto _ : bench) {
        for (const DrawCallKey& key : keys) {
            found += library.findMaterialsInCache(key, materials).size();
        }
        benchmark::DoNotOptimize(found);
    }
    bench.SetItemsProcessed(bench.iterations() * Draws);
    bench.counters["matched"] = double(found) / double(bench.iterations());
}

void LookupEmptyLibrary(benchmark::State& bench) { lookups(bench, 0); }
BENCHMARK(LookupEmptyLibrary);

void LookupFiftyPresets(benchmark::State& bench) { lookups(bench, 50); }
BENCHMARK(LookupFiftyPresets);

// The reference: XXH3 over the key images, made beforehand.
void XXH3OverKeyImages(benchmark::State& bench) {
    std::vector<DrawCallKey::Image> images;
    for (const DrawCallKey& key : frame().keys) {
        images.push_back(key.image());
    }
    for (auto _ : bench) {
        uint64_t sum = 0;
        for (const DrawCallKey::Image& image : images) {
            sum += XXH3_64bits(image.data(), image.size());
        }
        benchmark::DoNotOptimize(sum);
    }
    bench.SetItemsProcessed(bench.iterations() * Draws);
}
BENCHMARK(XXH3OverKeyImages);

} // namespace

BENCHMARK_MAIN();
