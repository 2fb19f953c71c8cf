// The render debugger's colouring pass over a workload of 5,000 game calls (one pair of 50
// perspective projections, two tiles per call, matrix groups of every kind), in one run next to a
// bare loop writing the same colours into the same calls:
// - with the native-sampler colours;
// - with the transform-group colours;
// - the bare loop.

#include "re64/tools/debugger_inspector.hpp"
#include "re64/frame/workload.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace RE64;

constexpr uint32_t Projections = 50;
constexpr uint32_t CallsPerProjection = 100;
constexpr uint32_t Calls = Projections * CallsPerProjection;

struct Frame {
    Workload workload;

    Frame() {
        FramebufferPair& pair = growLiveList(workload.fbPairs, workload.fbPairCount);
        pair.reset();
        DrawData& data = workload.drawData;
        data.transformGroups.resize(3);
        data.transformGroups[0].matrixId = 0;
        data.transformGroups[1].matrixId = TransformGroup::NoGroup;
        data.transformGroups[2].matrixId = 0x1234;
        for (uint32_t j = 0; j < Projections; ++j) {
            pair.changeProjection(j, Projection::Type::Perspective);
            for (uint32_t k = 0; k < CallsPerProjection; ++k) {
                const uint32_t i = j * CallsPerProjection + k;
                GameCall call;
                call.callDesc.triangleCount = 2;
                call.callDesc.minWorldIndex = uint16_t(i % 1000);
                call.callDesc.tileIndex = uint32_t(data.rdpTiles.size());
                call.callDesc.tileCount = 2;
                data.rdpTiles.emplace_back().nativeSampler = i % 3;
                data.rdpTiles.emplace_back().nativeSampler = i % 5;
                pair.addGameCall(call);
                ++workload.drawCallCount;
            }
        }
        for (uint32_t m = 0; m < 1000; ++m) {
            data.transformGroupIndices.push_back(m % 3);
        }
    }
};

Frame& frame() {
    static Frame made;
    return made;
}

void coloring(benchmark::State& bench, bool nativeSamplers) {
    Frame& f = frame();
    DebuggerInspector debugger;
    debugger.viewNativeSamplers = nativeSamplers;
    debugger.viewTransformGroups = !nativeSamplers;
    for (auto _ : bench) {
        DebuggerInspector::FrameStats stats = debugger.colorDrawCalls(f.workload);
        benchmark::DoNotOptimize(stats);
    }
    bench.SetItemsProcessed(bench.iterations() * Calls);
}

void NativeSamplerColors(benchmark::State& bench) { coloring(bench, true); }
BENCHMARK(NativeSamplerColors);

void TransformGroupColors(benchmark::State& bench) { coloring(bench, false); }
BENCHMARK(TransformGroupColors);

// The floor: the same colours (taken once from the pass) written into the same calls.
void BareColorWrites(benchmark::State& bench) {
    Frame& f = frame();
    DebuggerInspector debugger;
    debugger.viewTransformGroups = true;
    debugger.colorDrawCalls(f.workload);
    std::vector<uint32_t> colors;
    FramebufferPair& pair = f.workload.fbPairs[0];
    for (uint32_t j = 0; j < pair.projectionCount; ++j) {
        for (uint32_t k = 0; k < pair.projections[j].gameCallCount; ++k) {
            colors.push_back(pair.projections[j].gameCalls[k].highlightColor);
        }
    }
    for (auto _ : bench) {
        size_t next = 0;
        for (uint32_t j = 0; j < pair.projectionCount; ++j) {
            Projection& projection = pair.projections[j];
            for (uint32_t k = 0; k < projection.gameCallCount; ++k) {
                projection.gameCalls[k].highlightColor = colors[next++];
            }
        }
        benchmark::ClobberMemory();
    }
    bench.SetItemsProcessed(bench.iterations() * Calls);
}
BENCHMARK(BareColorWrites);

} // namespace
