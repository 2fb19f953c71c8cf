#pragma once

// What the present thread needs of the workload side: to wait until a workload was rendered. The
// renderer application's workload queue component implements it.

#include <cstdint>

namespace RE64 {

class WorkloadWaiter {
public:
    // Returns once the render thread finished this workload or the queue stopped.
    virtual void waitForWorkloadId(uint64_t workloadId) = 0;

protected:
    ~WorkloadWaiter() = default;
};

} // namespace RE64
