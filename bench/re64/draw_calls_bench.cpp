// Draw-call assembly: checkDrawState and flush over 10,000 draws with one attribute changed between
// each, next to appending as many plain game-call records to a vector (the floor of the copy).

#include "re64/state/state.hpp"
#include "re64/frame/workload.hpp"
#include "re64/state/workload_queue.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace RE64;

constexpr int Draws = 10000;

class FreeQueue : public WorkloadQueue {
public:
    bool waitForWorkloadSlot(uint64_t) override { return true; }
    void waitForWorkloadId(uint64_t) override {}
};

void AssembleDraws(benchmark::State& bench) {
    std::vector<uint8_t> rdram(RDRAM::DefaultSize);
    uint32_t mi = 0;
    FreeQueue queue;
    State state(rdram.data(), &mi, nullptr);
    state.external.workloadQueue = &queue;
    Workload& workload = queue.writeWorkload();
    for (auto _ : bench) {
        workload.fbPairCount = 0;
        workload.drawCallCount = 0;
        FramebufferPair& pair = growLiveList(workload.fbPairs, workload.fbPairCount);
        pair.reset();
        pair.changeProjection(0, Projection::Type::Perspective);
        for (int i = 0; i < Draws; ++i) {
            state.updateDrawStatusAttribute(DrawAttribute::PrimColor);
            state.checkDrawState();
            state.drawStatus.clearChanges();
            state.drawCall.triangleCount += 2;
        }
        state.flush();
        benchmark::DoNotOptimize(pair.gameCallCount);
    }
    bench.SetItemsProcessed(bench.iterations() * Draws);
}
BENCHMARK(AssembleDraws);

void AppendPlainRecords(benchmark::State& bench) {
    std::vector<GameCall> calls;
    DrawCall call;
    for (auto _ : bench) {
        calls.clear();
        for (int i = 0; i < Draws; ++i) {
            call.triangleCount = 2;
            calls.push_back(GameCall{call});
        }
        benchmark::DoNotOptimize(calls.data());
    }
    bench.SetItemsProcessed(bench.iterations() * Draws);
}
BENCHMARK(AppendPlainRecords);

} // namespace

BENCHMARK_MAIN();
