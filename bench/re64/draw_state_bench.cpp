// Draw-state loading: 10,000 loads with one attribute changed, next to 10,000 with all 28 changed
// (colours, scissor, modes and a two-tile combiner whose tiles are derived and appended each time).
// And the full sync's two walks over 10,000 closed calls of one tile each, next to appending their
// three parameter records alone.

#include "re64/state/draw_call_pass.hpp"
#include "re64/common/emulation_switches.hpp"
#include "re64/state/extra_params_pass.hpp"
#include "re64/state/state.hpp"
#include "re64/frame/workload.hpp"
#include "re64/state/workload_queue.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace RE64;

constexpr int Loads = 10000;
constexpr uint32_t AllAttributes = (1u << static_cast<uint32_t>(DrawAttribute::Count)) - 1u;

class FreeQueue : public WorkloadQueue {
public:
    bool waitForWorkloadSlot(uint64_t) override { return true; }
    void waitForWorkloadId(uint64_t) override {}
};

void runLoads(benchmark::State& bench, uint32_t changed) {
    std::vector<uint8_t> rdram(RDRAM::DefaultSize);
    uint32_t mi = 0;
    FreeQueue queue;
    EmulatorConfiguration emulator;
    State state(rdram.data(), &mi, nullptr);
    state.external.workloadQueue = &queue;
    state.external.emulatorConfig = &emulator;
    Workload& workload = queue.writeWorkload();
    workload.reset();
    workload.resetDrawData();
    FramebufferPair& pair = growLiveList(workload.fbPairs, workload.fbPairCount);
    pair.reset();
    // Two cycles sampling texel 0 in the second: two tiles per load.
    state.rdp->combineStack[0] = {1u << 5, 0};
    state.rdp->otherMode = {0, 1u << 20};
    for (LoadTile& tile : state.rdp->tiles) {
        tile.siz = 2;
        tile.line = 8;
        tile.lrs = 31 * 4;
        tile.lrt = 15 * 4;
    }
    state.drawCall.textureOn = 1;
    state.loadDrawState();
    const size_t tileBase = workload.drawData.rdpTiles.size();
    for (auto _ : bench) {
        workload.drawData.rdpTiles.resize(tileBase);
        workload.drawData.callTiles.resize(tileBase);
        for (int i = 0; i < Loads; ++i) {
            state.drawStatus.changed = changed;
            state.loadDrawState();
        }
        benchmark::DoNotOptimize(state.drawCall.tileIndex);
    }
    bench.SetItemsProcessed(bench.iterations() * Loads);
}

void LoadOneAttribute(benchmark::State& bench) {
    runLoads(bench, 1u << static_cast<uint32_t>(DrawAttribute::PrimColor));
}
BENCHMARK(LoadOneAttribute);

void LoadAllAttributes(benchmark::State& bench) { runLoads(bench, AllAttributes); }
BENCHMARK(LoadAllAttributes);

constexpr uint32_t Calls = 10000;
constexpr uint32_t CallsPerProjection = 100;

// One pair of perspective projections whose two-cycle calls each sample one tile.
void fillCalls(Workload& workload) {
    workload.reset();
    workload.resetDrawData();
    FramebufferPair& pair = growLiveList(workload.fbPairs, workload.fbPairCount);
    pair.reset();
    for (uint32_t i = 0; i < Calls; ++i) {
        if (i % CallsPerProjection == 0) {
            pair.changeProjection(i / CallsPerProjection, Projection::Type::Perspective);
        }
        GameCall call;
        DrawCall& c = call.callDesc;
        c.triangleCount = 4;
        c.colorCombiner = {0, 1u << 5};
        c.otherMode = {0x30 | (i & 0x0F00u), 1u << 20};
        c.tileIndex = i;
        c.tileCount = 1;
        DrawCallTile& tile = workload.drawData.callTiles.emplace_back();
        tile.valid = true;
        tile.tile.siz = 2;
        tile.tile.line = 8;
        workload.drawData.rdpTiles.emplace_back();
        pair.addGameCall(call);
    }
}

void clearParams(DrawData& data) {
    data.rdpParams.clear();
    data.renderParams.clear();
    data.extraParams.clear();
}

void WalkDrawCalls(benchmark::State& bench) {
    auto workload = std::make_unique<Workload>();
    fillCalls(*workload);
    for (auto _ : bench) {
        clearParams(workload->drawData);
        describeDrawCalls(*workload, DrawCallPassSettings(), nullptr);
        describeExtraParams(*workload, ExtraParamsPassSettings(), nullptr);
        benchmark::DoNotOptimize(workload->drawData.extraParams.data());
    }
    bench.SetItemsProcessed(bench.iterations() * Calls);
}
BENCHMARK(WalkDrawCalls);

void AppendParamsOnly(benchmark::State& bench) {
    auto workload = std::make_unique<Workload>();
    fillCalls(*workload);
    DrawData& data = workload->drawData;
    const Projection* projections = workload->fbPairs[0].projections.data();
    for (auto _ : bench) {
        clearParams(data);
        for (uint32_t i = 0; i < Calls; ++i) {
            const DrawCall& c = projections[i / CallsPerProjection].gameCalls[i % CallsPerProjection].callDesc;
            data.rdpParams.push_back(c.rdpParams);
            data.renderParams.push_back({c.colorCombiner.H, c.colorCombiner.L, c.otherMode.L, c.otherMode.H, 0, 0});
            data.extraParams.emplace_back();
        }
        benchmark::DoNotOptimize(data.extraParams.data());
    }
    bench.SetItemsProcessed(bench.iterations() * Calls);
}
BENCHMARK(AppendParamsOnly);

} // namespace

BENCHMARK_MAIN();
