#pragma once

// A frame state for the RSP benchmarks: its own zeroed RDRAM image, a workload queue whose write
// slot is always free (there is no render side) and the F3D table's constants in the RSP.

#include "re64/gbi/gbi.hpp"
#include "re64/gbi/rdram.hpp"
#include "re64/hle/rsp.hpp"
#include "re64/state/state.hpp"
#include "re64/frame/workload.hpp"
#include "re64/state/workload_queue.hpp"

#include <cstdint>
#include <memory>

namespace re64_bench {

class FreeQueue : public RE64::WorkloadQueue {
public:
    bool waitForWorkloadSlot(uint64_t) override { return true; }
    void waitForWorkloadId(uint64_t) override {}
};

struct BenchFrame {
    std::unique_ptr<uint8_t[]> image{new uint8_t[RE64::RDRAM::DefaultSize]()};
    FreeQueue queue;
    RE64::State state{image.get(), nullptr, nullptr};
    RE64::GBI gbi;

    BenchFrame() {
        state.external.workloadQueue = &queue;
        queue.workloads[0].reset();
        RE64::setF3DConstants(gbi);
        state.rsp->setGBI(&gbi);
    }
};

} // namespace re64_bench
