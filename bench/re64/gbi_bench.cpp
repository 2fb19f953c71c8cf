// Checked reads of vertices and matrices from the RDRAM image next to plain unchecked reads, and
// microcode identification over a full-size database (95 text sizes up to 6,352 bytes, 106 data
// sizes up to 4,032 bytes) next to one XXH3 pass over the same bytes. Compare the pairs' times.

#include "re64/gbi/gbi_manager.hpp"
#include "re64/gbi/rdram.hpp"

#include <benchmark/benchmark.h>

#include <xxhash.h>

#include <cstring>
#include <memory>
#include <random>

namespace {

using namespace RE64;

constexpr uint32_t VertexBase = 0x100000;
constexpr uint32_t VertexCount = 4096; // 16-byte console vertices
constexpr uint32_t MatrixBase = 0x200000;
constexpr uint32_t MatrixCount = 1024;
constexpr uint32_t TextBase = 0x300000;
constexpr uint32_t DataBase = 0x310000;
constexpr uint32_t TextSize = 6352;
constexpr uint32_t DataSize = 4032;

uint8_t* image() {
    static std::unique_ptr<uint8_t[]> bytes = [] {
        std::unique_ptr<uint8_t[]> made(new uint8_t[RDRAM::DefaultSize]());
        std::mt19937 rng(4200);
        for (uint64_t i = 0; i < RDRAM::DefaultSize; i += 4) {
            const uint32_t w = rng();
            std::memcpy(made.get() + i, &w, 4);
        }
        return made;
    }();
    return bytes.get();
}

struct Vertex {
    int16_t x, y, z;
    uint16_t flag;
    int16_t s, t;
    uint8_t r, g, b, a;
};

void CheckedVertexReads(benchmark::State& state) {
    const RDRAM rdram(image());
    for (auto _ : state) {
        for (uint32_t i = 0; i < VertexCount; ++i) {
            const uint64_t a = VertexBase + 16 * i;
            Vertex v{static_cast<int16_t>(rdram.readHalf(a)),      static_cast<int16_t>(rdram.readHalf(a + 2)),
                     static_cast<int16_t>(rdram.readHalf(a + 4)),  rdram.readHalf(a + 6),
                     static_cast<int16_t>(rdram.readHalf(a + 8)),  static_cast<int16_t>(rdram.readHalf(a + 10)),
                     rdram.readByte(a + 12), rdram.readByte(a + 13), rdram.readByte(a + 14), rdram.readByte(a + 15)};
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * VertexCount);
}

void PlainVertexReads(benchmark::State& state) {
    const uint8_t* base = image();
    const auto half = [base](uint64_t a) {
        uint16_t v;
        std::memcpy(&v, base + (a ^ 2), 2);
        return v;
    };
    for (auto _ : state) {
        for (uint32_t i = 0; i < VertexCount; ++i) {
            const uint64_t a = VertexBase + 16 * i;
            Vertex v{static_cast<int16_t>(half(a)),     static_cast<int16_t>(half(a + 2)),
                     static_cast<int16_t>(half(a + 4)), half(a + 6),
                     static_cast<int16_t>(half(a + 8)), static_cast<int16_t>(half(a + 10)),
                     base[(a + 12) ^ 3], base[(a + 13) ^ 3], base[(a + 14) ^ 3], base[(a + 15) ^ 3]};
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * VertexCount);
}

void CheckedMatrixReads(benchmark::State& state) {
    const RDRAM rdram(image());
    for (auto _ : state) {
        for (uint32_t i = 0; i < MatrixCount; ++i) {
            float4x4 m = rdram.readMatrix(MatrixBase + 64 * i).toMatrix4x4();
            benchmark::DoNotOptimize(m);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * MatrixCount);
}

void PlainMatrixReads(benchmark::State& state) {
    const uint8_t* base = image();
    for (auto _ : state) {
        for (uint32_t i = 0; i < MatrixCount; ++i) {
            FixedMatrix fixed;
            std::memcpy(&fixed, base + MatrixBase + 64 * i, sizeof(fixed));
            float4x4 m = fixed.toMatrix4x4();
            benchmark::DoNotOptimize(m);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * MatrixCount);
}

const GBIInstance benchRow{"bench row", static_cast<uint32_t>(GBIFamily::Unknown), 0, 0, 0, 0, 0};

// Sizes spread evenly (multiples of 8) up to the largest; only the largest entry matches.
std::vector<GBISegment> segments(uint32_t address, uint32_t smallest, uint32_t largest, uint32_t count) {
    std::vector<GBISegment> made;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t size = (smallest + (largest - smallest) * i / (count - 1)) & ~7u;
        made.push_back({size, 0x1234567800000000ull + i, {&benchRow}});
    }
    made.back().hash = XXH3_64bits(image() + address, largest);
    return made;
}

void rdpNothing(GBI*, bool) {}

void IdentifyMicrocode(benchmark::State& state) {
    static GBIDatabase database{segments(TextBase, 0xEA0, TextSize, 95), segments(DataBase, 0x390, DataSize, 106)};
    static const GBISetups setups{&rdpNothing, {}};
    GBIManager manager(database, setups);
    const RDRAM rdram(image());
    for (auto _ : state) {
        GBI* gbi = manager.getGBIForUCode(rdram, TextBase, DataBase);
        benchmark::DoNotOptimize(gbi);
    }
    if (manager.getGBIForUCode(rdram, TextBase, DataBase) == nullptr) {
        state.SkipWithError("identification failed");
    }
}

void OneHashPass(benchmark::State& state) {
    const uint8_t* base = image();
    for (auto _ : state) {
        uint64_t text = XXH3_64bits(base + TextBase, TextSize);
        uint64_t data = XXH3_64bits(base + DataBase, DataSize);
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(data);
    }
}

BENCHMARK(CheckedVertexReads);
BENCHMARK(PlainVertexReads);
BENCHMARK(CheckedMatrixReads);
BENCHMARK(PlainMatrixReads);
BENCHMARK(IdentifyMicrocode);
BENCHMARK(OneHashPass);

} // namespace
