// Triangles per second through RSP::drawIndexedTri under unchanged state (one projection, one open
// draw call, a scissor that takes the bounds), next to a plain loop that appends the same three
// indices and widens one rectangle by a fixed box. Compare the two rates.

#include "bench_frame.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace RE64;

constexpr uint32_t VertexAddress = 0x100000;
constexpr uint32_t Count = 32;
// The face list is emptied (outside the timing) once it holds this many indices.
constexpr size_t IndexBudget = 1 << 18;

struct Frame : re64_bench::BenchFrame {
    Frame() {
        RSP& rsp = *state.rsp;
        // Vertices on a small grid in front of the camera, so every triangle has a box to merge.
        const RDRAM rdram = state.checkedRDRAM();
        for (uint32_t i = 0; i < Count; ++i) {
            const uint32_t a = VertexAddress + 16 * i;
            rdram.writeWord(a, (uint32_t(uint16_t(int16_t(i % 8) * 8)) << 16) | uint16_t(int16_t(i / 8) * 8));
        }
        const float4x4 scale(1.0f / 64, 0, 0, 0, 0, 1.0f / 64, 0, 0, 0, 0, 1.0f / 64, 0, 0, 0, 0, 1);
        rsp.modelViewStack[0] = scale;
        rsp.viewProjMatrixStack[0] = float4x4::identity();
        rsp.projMatrixStack[0] = float4x4::identity();
        rsp.modelViewProjChanged = 1;
        rsp.projectionChanged = 1;
        rsp.viewportStack[0] = interop::RSPViewport{float3(160, 120, 1), float3(160, 120, 0)};
        state.rdp->setColorImage(0, 2, 320, 0x200000);
        state.rdp->setScissor(0, 0, 0, 1280, 960);
        rsp.setVertex(VertexAddress, Count, 0);
    }
};

void DrawIndexedTri(benchmark::State& run) {
    Frame frame;
    RSP& rsp = *frame.state.rsp;
    DrawData& data = frame.queue.workloads[0].drawData;
    rsp.drawIndexedTri(0, 1, 8); // starts the pair, the projection and the call
    uint32_t i = 0;
    for (auto _ : run) {
        if (data.faceIndices.size() > IndexBudget) {
            run.PauseTiming();
            data.faceIndices.clear();
            run.ResumeTiming();
        }
        const uint32_t a = i & 15;
        rsp.drawIndexedTri(a, a + 1, a + 8);
        ++i;
    }
    // Every triangle must have been drawn into the one open call, or the rate means nothing.
    if (frame.state.drawCall.triangleCount != run.iterations() + 1 || frame.state.currentWorkload().drawCallCount != 0) {
        run.SkipWithError("triangles were dropped or the draw call was closed");
    }
    run.counters["triangles_per_s"] = benchmark::Counter(double(run.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(DrawIndexedTri);

void PlainAppendAndWiden(benchmark::State& run) {
    std::vector<uint32_t> indices;
    FixedRect area;
    uint32_t i = 0;
    for (auto _ : run) {
        if (indices.size() > IndexBudget) {
            run.PauseTiming();
            indices.clear();
            run.ResumeTiming();
        }
        const uint32_t a = i & 15;
        indices.insert(indices.end(), {a, a + 1, a + 8});
        area.merge(FixedRect(int32_t(a) * 4, 0, int32_t(a) * 4 + 64, 64));
        benchmark::DoNotOptimize(area);
        ++i;
    }
    benchmark::DoNotOptimize(indices.data());
    run.counters["triangles_per_s"] = benchmark::Counter(double(run.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(PlainAppendAndWiden);

} // namespace

BENCHMARK_MAIN();
