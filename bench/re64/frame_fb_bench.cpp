// The framebuffer manager's CPU-write check over eight 640 x 480 16-bit framebuffers next to one
// XXH3-64 pass over the same bytes. Compare the two times: the check should cost little more than
// the hashing itself.

#include "re64/frame/framebuffer_manager.hpp"
#include "re64/gbi/rdram.hpp"

#include <benchmark/benchmark.h>

#include <xxhash.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace RE64;

constexpr uint32_t Count = 8;
constexpr uint32_t Width = 640;
constexpr uint32_t Height = 480;
constexpr uint32_t ImageBytes = Width * Height * 2;
constexpr uint32_t First = 0x100000;

uint8_t* image() {
    static std::unique_ptr<uint8_t[]> bytes = [] {
        std::unique_ptr<uint8_t[]> made(new uint8_t[RDRAM::DefaultSize]());
        std::mt19937 rng(56);
        for (uint64_t i = 0; i < RDRAM::DefaultSize; i += 4) {
            const uint32_t w = rng();
            std::memcpy(made.get() + i, &w, 4);
        }
        return made;
    }();
    return bytes.get();
}

void CheckRAM(benchmark::State& state) {
    const RDRAM rdram(image());
    FramebufferManager manager;
    for (uint32_t i = 0; i < Count; ++i) {
        Framebuffer& fb = manager.get(First + i * ImageBytes, 2, Width, Height);
        fb.largestImageBytes = ImageBytes;
    }
    manager.hashTracking(rdram);
    std::vector<Framebuffer*> changed;
    for (auto _ : state) {
        manager.checkRAM(rdram, changed, true);
        benchmark::DoNotOptimize(changed.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * Count * ImageBytes);
}
BENCHMARK(CheckRAM);

void OneHashPass(benchmark::State& state) {
    const uint8_t* bytes = image() + First;
    for (auto _ : state) {
        uint64_t h = 0;
        for (uint32_t i = 0; i < Count; ++i) {
            h ^= XXH3_64bits(bytes + i * ImageBytes, ImageBytes);
        }
        benchmark::DoNotOptimize(h);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * Count * ImageBytes);
}
BENCHMARK(OneHashPass);

} // namespace
