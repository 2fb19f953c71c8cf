// A regular screen update of an unchanged 640 x 480 16-bit CPU-drawn picture (its tracked
// framebuffer hashed, its RAM copy made and hashed, nothing published) next to one XXH3-64 pass
// over the picture's bytes; and the validation of a 640 x 480 effect packet next to one pass that
// sums its words. Compare each pair: the update should cost about two hashes and one copy, the
// validation a few passes over the words.

#include "re64/cpu_framebuffer_effects.hpp"
#include "re64/state/present_queue.hpp"
#include "re64/state/state.hpp"

#include <benchmark/benchmark.h>

#include <xxhash.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace RE64;

constexpr uint32_t Width = 640;
constexpr uint32_t Height = 480;
constexpr uint32_t PictureBytes = Width * Height * 2;
constexpr uint32_t Address = 0x100000;

uint8_t* image() {
    static std::unique_ptr<uint8_t[]> bytes = [] {
        std::unique_ptr<uint8_t[]> made(new uint8_t[RDRAM::DefaultSize]());
        std::mt19937 rng(108);
        for (uint64_t i = 0; i < RDRAM::DefaultSize; i += 4) {
            const uint32_t w = rng();
            std::memcpy(made.get() + i, &w, 4);
        }
        return made;
    }();
    return bytes.get();
}

// 640 x 480, 16-bit: 478 half-lines at a y scale of 2.0 (0x800) give 478 lines, 480 when rounded.
VI pictureVI() {
    VI vi;
    vi.status = 2;
    vi.width = Width;
    vi.origin = Address + Width * 2;
    vi.h_start = (108u << 16) | 748u;
    vi.v_start = (37u << 16) | 515u;
    vi.x_scale = 0x400;
    vi.y_scale = 0x800;
    return vi;
}

void UnchangedCpuPicture(benchmark::State& bench) {
    PresentQueue presents;
    presents.setupRing({});
    uint32_t mi = 0;
    State state(image(), &mi, nullptr);
    state.external.presentQueue = &presents;
    const VI vi = pictureVI();
    if (vi.fbSize().width != Width || vi.fbSize().height != Height) {
        bench.SkipWithError("the VI does not describe a 640 x 480 picture");
        return;
    }
    Framebuffer& fb = state.framebufferManager.get(Address, 2, Width, Height);
    fb.largestImageBytes = PictureBytes;
    fb.ramHash = XXH3_64bits(image() + Address, PictureBytes);
    state.updateScreen(vi, false, nullptr, 0); // the first one publishes
    const int32_t published = presents.writeCursor;
    for (auto _ : bench) {
        state.updateScreen(vi, false, nullptr, 0);
    }
    if (presents.writeCursor != published) {
        bench.SkipWithError("an unchanged picture was published");
    }
    bench.SetBytesProcessed(int64_t(bench.iterations()) * PictureBytes);
}
BENCHMARK(UnchangedCpuPicture);

void OneHashPass(benchmark::State& bench) {
    for (auto _ : bench) {
        benchmark::DoNotOptimize(XXH3_64bits(image() + Address, PictureBytes));
    }
    bench.SetBytesProcessed(int64_t(bench.iterations()) * PictureBytes);
}
BENCHMARK(OneHashPass);

// Every pixel active: a tint, both maps ordered, a source one row up; a rain chain on every 16th.
std::vector<uint32_t> packet() {
    const uint32_t pixels = Width * Height;
    const uint32_t rains = pixels / 16;
    std::vector<uint32_t> words = {CpuFramebufferEffects::Magic, 1, Width, Height, pixels, rains};
    for (uint32_t i = 0; i < pixels; ++i) {
        const uint32_t chain = i % 16 == 0 ? i / 16 : CpuFramebufferEffects::NoChain;
        words.insert(words.end(), {chain, i >= Width ? i - Width : i, 0x10021, 0xF840F840u, 0x1F840});
    }
    for (uint32_t i = 0; i < rains; ++i) {
        words.insert(words.end(), {0x0123456, i + 1 < rains ? i + 1 : CpuFramebufferEffects::NoChain});
    }
    return words;
}

void ValidatePacket(benchmark::State& bench) {
    const std::vector<uint32_t> words = packet();
    for (auto _ : bench) {
        CpuFramebufferEffects::validate(words.data(), words.size());
        benchmark::ClobberMemory();
    }
    bench.SetBytesProcessed(int64_t(bench.iterations()) * int64_t(words.size() * 4));
}
BENCHMARK(ValidatePacket);

void OneWordPass(benchmark::State& bench) {
    const std::vector<uint32_t> words = packet();
    for (auto _ : bench) {
        uint64_t sum = 0;
        for (uint32_t w : words) {
            sum += w;
        }
        benchmark::DoNotOptimize(sum);
    }
    bench.SetBytesProcessed(int64_t(bench.iterations()) * int64_t(words.size() * 4));
}
BENCHMARK(OneWordPass);

} // namespace
