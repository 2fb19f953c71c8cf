#pragma once

// The ring of four workloads between the graphics thread (which fills the slot at the write cursor)
// and the render thread (which draws the slots handed over to it). This is the part the frame state
// relies on: the ring, the write cursor and the two waits. The render thread's side is not built yet;
// until it is, the waits are virtual and the one who owns the render side answers them.
//
// The write slot belongs to the graphics thread until the full sync advances the write cursor, and
// to the render thread afterwards; the cursors order the two, so the slots are not locked.

#include "re64/workload.hpp"

#include <array>
#include <cstdint>

namespace RE64 {

class WorkloadQueue {
public:
    static constexpr int32_t WorkloadCount = 4;

    virtual ~WorkloadQueue() = default;

    // Blocks while the ring has no free slot and the queue runs, then until the GPU work last
    // recorded for the write slot is done. False once the queue has stopped. The id names the
    // workload that will fill the slot, for traces.
    virtual bool waitForWorkloadSlot(uint64_t workloadId) = 0;
    // Returns once the render thread has finished the workload with this id, or the queue stopped.
    virtual void waitForWorkloadId(uint64_t workloadId) = 0;
    // Returns once the render thread is between workloads. The render side answers it; a queue
    // without one refuses with std::logic_error.
    virtual void waitForIdle();
    // Makes the render thread draw the previous write slot again (the debugger's paused frames); the
    // graphics thread calls it only once the render thread is idle. Refused like waitForIdle.
    virtual void repeatLastWorkload();

    // The slot before the write cursor.
    int32_t previousWriteCursor() const { return (writeCursor + WorkloadCount - 1) % WorkloadCount; }

    Workload& writeWorkload() { return workloads[static_cast<size_t>(writeCursor)]; }

    std::array<Workload, WorkloadCount> workloads;
    // Written by the graphics thread only (at the full sync); 0..3.
    int32_t writeCursor = 0;
};

} // namespace RE64
