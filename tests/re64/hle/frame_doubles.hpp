#pragma once

// What the RSP and RDP state did to the frame state, read back from the real frame state: the
// attributes marked in its draw status, the draw calls closed into its workload and the pairs
// submitted. A workload queue that always has a slot holds the current workload.

#include "re64/state/state.hpp"
#include "re64/frame/workload.hpp"
#include "re64/state/workload_queue.hpp"

#include <cstdint>
#include <vector>

namespace re64_test {

// Never blocks: the render side is not there.
class FreeWorkloadQueue : public RE64::WorkloadQueue {
public:
    bool waitForWorkloadSlot(uint64_t) override { return true; }
    void waitForWorkloadId(uint64_t) override {}
};

struct FrameLog {
    FreeWorkloadQueue queue;
    // The queue's write slot, the frame state's current workload.
    RE64::Workload& workload = queue.workloads[0];
};

FrameLog& frameLog();
// Empties the workload.
void resetFrameLog();

// Gives the state's pending draw call a triangle so that the next flush closes it into the current
// pair (a pair is added when the workload has none, and the current pair gets a projection).
void openDrawCall(RE64::State& state);
// Draw calls closed into the workload so far.
int flushCount();
// Pairs of the workload submitted so far.
uint32_t submittedPairs();
// The draw attributes marked in the state's draw status, in attribute order.
std::vector<uint32_t> markedAttributes(const RE64::State& state);

} // namespace re64_test
