// A modelview matrix command (read and decode 64 bytes, multiply onto the top level) followed by the
// modelview-projection product, next to decoding the same 64 bytes alone and one plain 4x4 product.
// Compare the three times.

#include "re64/gbi/rdram.hpp"
#include "re64/hle/rsp.hpp"
#include "re64/state/state.hpp"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace RE64;

constexpr uint32_t MatrixAddress = 0x100000;

struct Frame {
    std::unique_ptr<uint8_t[]> image{new uint8_t[RDRAM::DefaultSize]()};
    State state{image.get(), nullptr, nullptr};

    Frame() {
        GBI gbi;
        setF3DConstants(gbi);
        state.rsp->setGBI(&gbi);
        // The fixed-point identity, so repeated products stay finite.
        const RDRAM rdram = state.checkedRDRAM();
        for (uint32_t word = 0; word < 16; ++word) {
            rdram.writeWord(MatrixAddress + 4 * word, 0);
        }
        // Integer halves 1 on the diagonal (console halfwords 0, 5, 10, 15).
        for (uint32_t d = 0; d < 4; ++d) {
            const uint32_t half = d * 5;
            const uint32_t wordAddress = MatrixAddress + (half / 2) * 4;
            const uint32_t shift = (half & 1) != 0 ? 0 : 16;
            rdram.writeWord(wordAddress, rdram.readWord(wordAddress) | (1u << shift));
        }
        state.rsp->viewProjMatrixStack[0] = float4x4::identity();
        state.rsp->modelViewStack[0] = float4x4::identity();
    }
};

void MatrixCommandAndProduct(benchmark::State& run) {
    Frame frame;
    RSP& rsp = *frame.state.rsp;
    for (auto _ : run) {
        rsp.matrix(MatrixAddress, 0);
        rsp.computeModelViewProj();
        benchmark::DoNotOptimize(rsp.modelViewProjMatrix);
    }
}
BENCHMARK(MatrixCommandAndProduct);

void DecodeOnly(benchmark::State& run) {
    Frame frame;
    const RDRAM rdram = frame.state.checkedRDRAM();
    for (auto _ : run) {
        float4x4 m = rdram.readMatrix(MatrixAddress).toMatrix4x4();
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(DecodeOnly);

void PlainProduct(benchmark::State& run) {
    float4x4 a = float4x4::identity();
    float4x4 b = float4x4::identity();
    for (auto _ : run) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        float4x4 c = mul(a, b);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(PlainProduct);

} // namespace
