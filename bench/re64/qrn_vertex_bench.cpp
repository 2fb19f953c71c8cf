// Nanoseconds per vertex of 10-byte F3DQRN vertex loads (24 vertices a load, each load a new world
// transform under a multiplied slot with a retained camera), next to 16-byte standard loads of the
// same positions under unchanged state. Compare the two per-vertex times.

#include "bench_frame.hpp"

#include "re64/hle/interpreter.hpp"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace RE64;

constexpr uint32_t StandardAddress = 0x100000;
constexpr uint32_t QRNAddress = 0x110000;
constexpr uint32_t MatrixAddress = 0x120000;
constexpr uint32_t Count = 24;
// Draw data is emptied (outside the timing) once this many vertices were loaded.
constexpr size_t VertexBudget = 1 << 15;

struct Frame : re64_bench::BenchFrame {
    Interpreter interpreter;

    explicit Frame(GBIFamily family) {
        state.external.interpreter = &interpreter;
        interpreter.currentGBI = &gbi;
        gbi.family = uint32_t(family);
        state.rsp->setGBI(&gbi);
        const RDRAM rdram = state.checkedRDRAM();
        // The same positions in both layouts; colours differ only in where they sit.
        for (uint32_t i = 0; i < Count; ++i) {
            const uint32_t xy = 0x00010002u * (i + 1);
            const uint32_t z = (i + 3) << 16;
            rdram.writeWord(StandardAddress + 16 * i, xy);
            rdram.writeWord(StandardAddress + 16 * i + 4, z);
            rdram.writeWord(StandardAddress + 16 * i + 12, 0xFF8040FFu);
            const uint8_t record[10] = {0, uint8_t(i + 1), 0, uint8_t(2 * (i + 1)), 0, uint8_t(i + 3), 0xFF, 0x80, 0x40, 0xFF};
            for (uint32_t b = 0; b < 10; ++b) {
                image[(QRNAddress + 10 * i + b) ^ 3] = record[b];
            }
        }
        // An identity matrix in 16.16: integer halves 1 on the diagonal.
        for (uint32_t k = 0; k < 4; ++k) {
            image[(MatrixAddress + 2 * (5 * k)) ^ 2] = 1;
        }
        state.rsp->viewportStack[0] = interop::RSPViewport{float3(160, 120, 1), float3(160, 120, 0)};
    }
};

void reportPerVertex(benchmark::State& run) {
    run.counters["ns_per_vertex"] =
        benchmark::Counter(double(run.iterations()) * Count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void StandardLoad(benchmark::State& run) {
    Frame frame(GBIFamily::F3D);
    RSP& rsp = *frame.state.rsp;
    Workload& workload = frame.queue.workloads[0];
    rsp.modelViewStack[0] = float4x4::identity();
    rsp.viewProjMatrixStack[0] = float4x4::identity();
    rsp.modelViewProjMatrix = float4x4::identity();
    rsp.setVertex(StandardAddress, Count, 0); // records the projection once
    for (auto _ : run) {
        if (workload.drawData.vertexCount() > VertexBudget) {
            run.PauseTiming();
            workload.reset();
            run.ResumeTiming();
        }
        rsp.setVertex(StandardAddress, Count, 0);
    }
    reportPerVertex(run);
}
BENCHMARK(StandardLoad);

void QRNLoad(benchmark::State& run) {
    Frame frame(GBIFamily::F3DQRN);
    RSP& rsp = *frame.state.rsp;
    Workload& workload = frame.queue.workloads[0];
    rsp.resetQRN();
    rsp.setMatrixQRN(MatrixAddress, 0, false, 0);
    rsp.setMatrixQRN(MatrixAddress, 1, true, 0);
    rsp.setVertexQRN(QRNAddress, Count, 0);
    for (auto _ : run) {
        if (workload.drawData.vertexCount() > VertexBudget) {
            run.PauseTiming();
            workload.reset();
            // A new workload: the camera is recorded again on the next load.
            ++frame.state.lastWorkloadId;
            run.ResumeTiming();
        }
        rsp.setVertexQRN(QRNAddress, Count, 0);
    }
    reportPerVertex(run);
}
BENCHMARK(QRNLoad);

} // namespace

BENCHMARK_MAIN();
