// Draw-state loading: 10,000 loads with one attribute changed, next to 10,000 with all 28 changed
// (colours, scissor, modes and a two-tile combiner whose tiles are derived and appended each time).

#include "re64/emulation_switches.hpp"
#include "re64/state.hpp"
#include "re64/workload.hpp"
#include "re64/workload_queue.hpp"

#include <benchmark/benchmark.h>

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

} // namespace

BENCHMARK_MAIN();
