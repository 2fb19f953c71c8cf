#pragma once

// A seam of the rendezvous probe, for tests: an observer told of each step as it happens.

#include <cstdint>
#include <span>

namespace dwg::app::probe_seams {

struct ProbeStep {
    // "video paused", "timers paused", "audio paused", "audio captured", "heap checked",
    // "save media paused", "sidecars prepared", "runtime preflight", "runtime preflight done",
    // "sidecars discarded", "save media released", "audio released", "timers released",
    // "video released", then "result printed" from the completion (no guest memory).
    const char* name;
    uint8_t* rdram;
    // For "audio captured": the section about to be prepared (the observer may change it).
    std::span<uint8_t> bytes;
};

// Called on the thread that takes the step; nullptr for none. Set while no probe runs.
using ProbeObserver = void (*)(const ProbeStep& step);
void set_probe_observer(ProbeObserver observer);

} // namespace dwg::app::probe_seams
