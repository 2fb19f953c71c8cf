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

    // Hands the write slot to the render thread and moves the write cursor to the next slot. The
    // render side wakes its thread in its own version, after moving the cursor here.
    virtual void advanceToNextWorkload() { writeCursor = (writeCursor + 1) % WorkloadCount; }
    // The workload-source trace of the render side: off, and its clock 0, without one.
    virtual bool sourceTraceEnabled() const { return false; }
    virtual uint64_t diagnosticSourceTimestampNanoseconds() const { return 0; }

    // The render side's share of a renderer state: its framebuffer renderer's frame counter, and
    // the resets a restore makes there (its GPU framebuffers destroyed before the render targets
    // they bind are replaced, the frame-interpolation history emptied, the framebuffer renderer's
    // per-frame lists forgotten). Without a render side the counter is kept here and there is
    // nothing to reset.
    virtual uint32_t framebufferRendererFrameCounter() const { return frameCounterWithoutRenderSide; }
    virtual void setFramebufferRendererFrameCounter(uint32_t value) noexcept { frameCounterWithoutRenderSide = value; }
    virtual void destroyRenderFramebuffers() noexcept {}
    virtual void resetInterpolationHistory() noexcept {}
    virtual void resetFramebufferRendererFrame() noexcept {}

    // The slot before the write cursor.
    int32_t previousWriteCursor() const { return (writeCursor + WorkloadCount - 1) % WorkloadCount; }

    Workload& writeWorkload() { return workloads[static_cast<size_t>(writeCursor)]; }

    std::array<Workload, WorkloadCount> workloads;
    // Written by the graphics thread only (at the full sync); 0..3.
    int32_t writeCursor = 0;

private:
    uint32_t frameCounterWithoutRenderSide = 0;
};

} // namespace RE64
