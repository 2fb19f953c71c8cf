#pragma once

// The renderer's present composition: what the present thread does with one dequeued present once
// its workload is rendered. It chooses the image the present shows (a framebuffer's render target,
// the frames the render thread generated between two game frames, or the VI framebuffer's bytes
// uploaded from RDRAM), records one command list per output frame that draws it through the VI
// pass with the hooks and the inspector over it, submits it, paces and presents it, and waits for
// the GPU work of earlier outputs so that the render thread can reuse their frames.
//
// Locks, taken on the present thread inside the queue's presentMutex: the shared configuration
// mutex (settings copy), the shared recording-order and manager mutexes (both at once; held
// through every output of a real target, released after the choice otherwise; a generated output
// takes the recording-order mutex again around its recording and submission), the output mutex
// (slot lookup, waits and count updates, never held while recording) and the queue's
// inspectorMutex (recording only). The output counts only grow: this side raises consumedCount and
// queuedCount, each followed by a wake of the output condition.

#include "re64/frame/present_composition.hpp"
#include "re64/common/timer.hpp"

#include <cstdint>
#include <functional>

namespace RE64 {

// What the composition counts and sums for the present diagnostics, since the queue started.
// Microsecond sums are measured only while `timing` is on; otherwise they stay 0.
struct PresentSums {
    uint64_t events = 0;                 // presents composed
    uint64_t framesRequested = 0;        // outputs asked for
    uint64_t framesSubmitted = 0;        // successful acquires
    uint64_t interpolationDisabled = 0;  // shown framebuffers without the presented mark
    uint64_t interpolationShortfall = 0; // announced frames a batch never produced
    uint64_t acquireMicroseconds = 0;
    uint64_t targetWaitMicroseconds = 0;
    uint64_t successorWaitMicroseconds = 0;
    uint64_t gpuWaitMicroseconds = 0;      // "draw wait" in the profile report
    uint64_t manualPaceMicroseconds = 0;   // "software pace" in the profile report
    uint64_t frameLatencyMicroseconds = 0; // "swap wait" in the profile report
    uint64_t presentCallMicroseconds = 0;
};

class PresentCompositor final : public PresentComposition {
public:
    // The wall clock of pacing and of the measured waits; the real one unless a test replaces it.
    struct Clock {
        std::function<Timer::TimePoint()> now = &Timer::current;
        std::function<void(Timer::TimePoint)> sleepUntil = &Timer::preciseSleepUntil;
    };

    void threadPresent(PresentQueue& queue, const Present& present, bool& swapChainValid) override;

    Clock clock; // set before the present thread starts
    // Measure the wall-clock waits (the diagnostics' reports ask for them; the phase trace of the
    // queue also turns them on). Set before the present thread starts.
    bool timing = false;
    // Present thread only (the queue's presentMutex); read by others between presents.
    PresentSums sums;
};

} // namespace RE64
