// Nanoseconds per vertex of 16-byte vertex loads under unchanged state (32 vertices a load), next to
// a plain loop that copies the same vertices into vectors and transforms them by one matrix.
// Compare the two per-vertex times.

#include "bench_frame.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace RE64;

constexpr uint32_t VertexAddress = 0x100000;
constexpr uint32_t Count = 32;
// Draw data is emptied (outside the timing) once this many vertices were loaded.
constexpr size_t VertexBudget = 1 << 16;

struct Frame : re64_bench::BenchFrame {
    Frame() {
        const RDRAM rdram = state.checkedRDRAM();
        for (uint32_t i = 0; i < Count * 4; ++i) {
            rdram.writeWord(VertexAddress + 4 * i, 0x00010002u * (i + 1));
        }
        state.rsp->modelViewStack[0] = float4x4::identity();
        state.rsp->viewProjMatrixStack[0] = float4x4::identity();
        state.rsp->modelViewProjMatrix = float4x4::identity();
        state.rsp->viewportStack[0] = interop::RSPViewport{float3(160, 120, 1), float3(160, 120, 0)};
    }
};

void VertexLoad(benchmark::State& run) {
    Frame frame;
    RSP& rsp = *frame.state.rsp;
    Workload& workload = frame.queue.workloads[0];
    rsp.setVertex(VertexAddress, Count, 0); // records the projection once
    for (auto _ : run) {
        if (workload.drawData.vertexCount() > VertexBudget) {
            run.PauseTiming();
            workload.reset();
            run.ResumeTiming();
        }
        rsp.setVertex(VertexAddress, Count, 0);
    }
    run.counters["ns_per_vertex"] =
        benchmark::Counter(double(run.iterations()) * Count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(VertexLoad);

void PlainCopyAndTransform(benchmark::State& run) {
    Frame frame;
    const RDRAM rdram = frame.state.checkedRDRAM();
    const float4x4 m = float4x4::identity();
    std::vector<float> positions;
    std::vector<float4> clips;
    for (auto _ : run) {
        if (clips.size() > VertexBudget) {
            run.PauseTiming();
            positions.clear();
            clips.clear();
            run.ResumeTiming();
        }
        for (uint32_t i = 0; i < Count; ++i) {
            const uint32_t a = VertexAddress + 16 * i;
            const float x = float(int16_t(rdram.readHalf(a))), y = float(int16_t(rdram.readHalf(a + 2))),
                        z = float(int16_t(rdram.readHalf(a + 4)));
            positions.insert(positions.end(), {x, y, z});
            clips.push_back(mul(float4(x, y, z, 1.0f), m));
        }
        benchmark::DoNotOptimize(clips.data());
    }
    run.counters["ns_per_vertex"] =
        benchmark::Counter(double(run.iterations()) * Count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(PlainCopyAndTransform);

} // namespace

BENCHMARK_MAIN();
