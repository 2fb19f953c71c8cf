// Commands per second through the microcode list walk (extent checks, length rule, budget, dispatch)
// with functions that do nothing, next to a plain loop calling the same functions on the same
// records. The ratio of the two rates is the walk's own cost.

#include "re64/hle/interpreter.hpp"
#include "re64/state/state.hpp"
#include "re64/state/workload_queue.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace RE64;

constexpr size_t CommandCount = 4096;

void noOpA(DisplayListSink*, DisplayList**) { benchmark::ClobberMemory(); }
void noOpB(DisplayListSink*, DisplayList**) { benchmark::ClobberMemory(); }

// The walk's RDRAM check stores into the write slot; a slot is always free.
class FreeWorkloadQueue : public WorkloadQueue {
public:
    bool waitForWorkloadSlot(uint64_t) override { return true; }
    void waitForWorkloadId(uint64_t) override {}
};

struct Walk {
    std::unique_ptr<uint8_t[]> image{new uint8_t[RDRAM::DefaultSize]()};
    FreeWorkloadQueue queue;
    State state{image.get(), nullptr, nullptr};
    GBIDatabase database;
    GBISetups setups;
    Interpreter interpreter{database, setups};
    GBI table;
    std::vector<DisplayList> records;

    Walk() {
        state.external.workloadQueue = &queue;
        table.map[0x01] = &noOpA;
        table.map[0x02] = &noOpB;
        for (size_t i = 0; i < CommandCount; ++i) {
            DisplayList c;
            c.w0 = uint32_t(1 + (i & 1)) << 24;
            c.w1 = uint32_t(i);
            records.push_back(c);
        }
        interpreter.setup(&state);
        interpreter.currentGBI = &table;
    }
};

void WalkNoOps(benchmark::State& run) {
    Walk walk;
    for (auto _ : run) {
        walk.interpreter.processDisplayLists(0, walk.records.data(), walk.records.data() + walk.records.size());
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(CommandCount));
}
BENCHMARK(WalkNoOps);

void PlainLoop(benchmark::State& run) {
    Walk walk;
    for (auto _ : run) {
        DisplayList* end = walk.records.data() + walk.records.size();
        for (DisplayList* p = walk.records.data(); p != end; ++p) {
            DisplayList* cursor = p;
            walk.table.map[p->opcode()](&walk.state, &cursor);
        }
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(CommandCount));
}
BENCHMARK(PlainLoop);

} // namespace
